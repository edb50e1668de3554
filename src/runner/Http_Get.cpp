/*
 * Routes HTTP requests to the entries the network layer puts in g_HttpHooks and returns the id
 * those entries give. Where the needed entry is null, a request still gets a context and an id,
 * already marked as failed, so a caller handles both cases in its completion. Poll, stop and
 * prepare do nothing without their entry.
 */
#include "runner/Http_Get.h"

#include <cstring>

HttpHooks g_HttpHooks = {};

namespace {

// Without the network layer: the request is done with no response, as a failure.
int32_t Unanswered(const char* url, AsyncCompletion completion, AsyncCleanup cleanup, void* userData) {
    HTTP_REQ_CONTEXT* c = new HTTP_REQ_CONTEXT(url, 0, completion, cleanup, userData, true);
    c->status = 0;
    c->failed = 1;
    // The request is done from the start, but the completion is not called here: the caller has
    // its id before the asynchronous phase reports the failure.
    c->state = ASYNC_STATE_DONE;
    return c->id;
}

}  // namespace

int32_t Http_Get(const char* url, int32_t, AsyncCompletion completion, AsyncCleanup cleanup, void* userData) {
    if (g_HttpHooks.get != nullptr) return g_HttpHooks.get(url, completion, cleanup, userData);
    return Unanswered(url, completion, cleanup, userData);
}

int32_t Http_GetFile(const char* url, const char* path, int64_t maxBody, AsyncCompletion completion,
                     AsyncCleanup cleanup, void* userData) {
    if (g_HttpHooks.getFile != nullptr && path != nullptr && path[0] != '\0')
        return g_HttpHooks.getFile(url, path, maxBody, completion, cleanup, userData);
    // Without a getFile entry, or with a null or empty path, this becomes a plain GET, which ends
    // in Unanswered when get is null too.
    return Http_Get(url, -1, completion, cleanup, userData);
}

int32_t Http_Post(const char* url, const char* body, AsyncCompletion completion, AsyncCleanup cleanup, void* userData) {
    if (g_HttpHooks.post != nullptr) return g_HttpHooks.post(url, body, completion, cleanup, userData);
    return Unanswered(url, completion, cleanup, userData);
}

int32_t Http_Request(const char* url, const char* method, const char* headerText, const void* body, int64_t bodyLength,
                     AsyncCompletion completion, AsyncCleanup cleanup, void* userData) {
    if (g_HttpHooks.request != nullptr)
        return g_HttpHooks.request(url, method, headerText, body, bodyLength, completion, cleanup, userData);
    return Unanswered(url, completion, cleanup, userData);
}

void Http_Poll() {
    if (g_HttpHooks.poll != nullptr) g_HttpHooks.poll();
}

void Http_StopAll() {
    if (g_HttpHooks.stopAll != nullptr) g_HttpHooks.stopAll();
}

bool Http_IsRequestFunction(const char* name) {
    if (name == nullptr) return false;
    for (const char* f : {"http_get", "http_get_file", "http_post_string", "http_request"})
        if (std::strcmp(name, f) == 0) return true;
    return false;
}

void Http_Prepare() {
    if (g_HttpHooks.prepare != nullptr) g_HttpHooks.prepare();
}
