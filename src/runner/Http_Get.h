// HTTP requests for the floors below the network layer: the built-ins' requests and the
// downloads of sprites and backgrounds. Each request joins the asynchronous request list; its
// completion runs in the asynchronous phase of a later step with the context's address, HTTP
// status, response bytes and size, then its cleanup. The network layer answers through
// g_HttpHooks; without it every request finishes in the next asynchronous phase as a failure
// with status 0 and no data.
#pragma once

#include <cstdint>

#include "runner/Async_Request.h"

// The network layer's entries. A null entry: requests fail at once (get, post, request); the
// asynchronous phase collects nothing (poll); nothing runs to stop (stopAll).
struct HttpHooks {
    int32_t (*get)(const char* url, AsyncCompletion completion, AsyncCleanup cleanup, void* userData);
    int32_t (*post)(const char* url, const char* body, AsyncCompletion completion, AsyncCleanup cleanup,
                    void* userData);
    // headerText: "Key: Value" lines each ending in CR LF (null: none); body: bodyLength bytes
    // (null: no body; a negative length: the body's text length).
    int32_t (*request)(const char* url, const char* method, const char* headerText, const void* body,
                       int64_t bodyLength, AsyncCompletion completion, AsyncCleanup cleanup, void* userData);
    void (*poll)();
    void (*stopAll)();
    // A GET whose body goes as it arrives into a temporary file beside path (a full path whose
    // folder exists), named by the finished context's bodyFile; a body past maxBody bytes (when
    // not negative) fails it. Null: get is used.
    int32_t (*getFile)(const char* url, const char* path, int64_t maxBody, AsyncCompletion completion,
                       AsyncCleanup cleanup, void* userData);
    // Readies the layer for requests to come without waiting for it (null: nothing to ready).
    void (*prepare)();
};
extern HttpHooks g_HttpHooks;

// Starts a GET of url; `reserved` is ignored (callers pass -1). Answers the request's id.
int32_t Http_Get(const char* url, int32_t reserved, AsyncCompletion completion, AsyncCleanup cleanup, void* userData);
// A GET whose body the network layer may write straight into a temporary file beside path (see
// HTTP_REQ_CONTEXT::bodyFile) instead of holding it in the context's buffer; a body past maxBody
// bytes (when not negative) fails the request.
int32_t Http_GetFile(const char* url, const char* path, int64_t maxBody, AsyncCompletion completion,
                     AsyncCleanup cleanup, void* userData);
// A POST of the body text as a form.
int32_t Http_Post(const char* url, const char* body, AsyncCompletion completion, AsyncCleanup cleanup, void* userData);
// A request of any method with the given header lines and body.
int32_t Http_Request(const char* url, const char* method, const char* headerText, const void* body, int64_t bodyLength,
                     AsyncCompletion completion, AsyncCleanup cleanup, void* userData);
// The start of the asynchronous phase: finished requests are marked done, running ones report
// their progress.
void Http_Poll();
// Stops every running request and waits for it (before the request list is freed).
void Http_StopAll();
// True for the built-ins that make HTTP requests (the web images of sprite_add and the like are
// not among them: most of their calls load local files).
bool Http_IsRequestFunction(const char* name);
// The game's code makes requests: the network layer sets itself up now, beside the start, so that
// the first request finds it ready.
void Http_Prepare();
