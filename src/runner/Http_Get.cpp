#include "runner/Http_Get.h"

int32_t Http_Get(const char* url, int32_t, AsyncCompletion completion, AsyncCleanup cleanup, void* userData) {
    HTTP_REQ_CONTEXT* c = new HTTP_REQ_CONTEXT(url, 0, completion, cleanup, userData, true);
    // No connection is made: the request is done with no response.
    c->status = 0;
    c->state = ASYNC_STATE_DONE;
    return c->id;
}
