// HTTP requests on worker threads: every request is a context on the asynchronous request list
// whose transfer runs on a thread of its own (host/Host_Http.h). At most eight run at once; the
// others wait, oldest first, and start as threads come free. Once per step the main thread collects ended transfers,
// logs their failure ("HttpError:%s\n") and marks their contexts done; while a transfer reads its body the context
// reports progress.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/Host_Http.h"
#include "runner/Async_Request.h"
#include "runner/Http_Get.h"

// The most transfers that run at once.
constexpr int32_t kHttpMaxThreads = static_cast<int32_t>(kHostHttpMaxThreads);

// States of a request waiting for a thread.
constexpr int32_t HTTP_STATE_WAIT_POST = 8;
constexpr int32_t HTTP_STATE_WAIT_GET = 9;
constexpr int32_t HTTP_STATE_WAIT_REQUEST = 10;

class HTTP_REQ_CONTEXT_WIN32 : public HTTP_REQ_CONTEXT {
public:
    HTTP_REQ_CONTEXT_WIN32(const char* url, AsyncCompletion completion, AsyncCleanup cleanup, void* userData);
    ~HTTP_REQ_CONTEXT_WIN32() override;

    HostHttpRequest request;                      // given to the transfer when it starts
    std::unique_ptr<CHostHttpTransfer> transfer;  // while it runs
    int32_t waitState = HTTP_STATE_WAIT_GET;      // the state while it waits for a thread
    int64_t maxBody = kHostHttpMaxBody;           // the longest body taken
    std::string errorText;                        // the first failure, "operation: text\n"
    int64_t bodyCapacity = 0;                     // the transfer's body in buffer (0: none)
    int64_t bodyCharge = 0;                       // the memory budget that body holds

    // The response's raw header text made into a new map (owned by the context): one entry a
    // line "key: value" (lines split at CR LF), the first of a repeated key kept.
    void ParseResponseHeaders(std::string_view raw);
};

class HTTP_REQ_CONTEXT_FULL : public HTTP_REQ_CONTEXT_WIN32 {
public:
    HTTP_REQ_CONTEXT_FULL(const char* url, AsyncCompletion completion, AsyncCleanup cleanup, void* userData)
        : HTTP_REQ_CONTEXT_WIN32(url, completion, cleanup, userData) {
        waitState = HTTP_STATE_WAIT_REQUEST;
    }
};

// A new map of raw response header text: every line (split at CR LF, read within the text's
// bytes) holding ": " gives its key and value as strings, the first of a repeated key kept;
// other lines are skipped. Answers the map's id.
int32_t Http_HeaderMap(std::string_view raw);

int32_t Http_NetGet(const char* url, AsyncCompletion completion, AsyncCleanup cleanup, void* userData);
// A GET whose body is written as it arrives into a temporary file beside path (a full path);
// the finished context names it in bodyFile. A body past maxBody bytes (when not negative) fails
// the request.
int32_t Http_NetGetFile(const char* url, const char* path, int64_t maxBody, AsyncCompletion completion,
                        AsyncCleanup cleanup, void* userData);
int32_t Http_NetPost(const char* url, const char* body, AsyncCompletion completion, AsyncCleanup cleanup,
                     void* userData);
int32_t Http_NetRequest(const char* url, const char* method, const char* headerText, const void* body,
                        int64_t bodyLength, AsyncCompletion completion, AsyncCleanup cleanup, void* userData);
void Http_NetPoll();
void Http_NetStopAll();
// The entries the runner calls the network layer's requests through.
HttpHooks Http_Hooks();

// Transfers running and waiting (tests).
int32_t Http_RunningCount();
int32_t Http_WaitingCount();
