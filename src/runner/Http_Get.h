// Downloads for the runner core (sprites and backgrounds from addresses). The request joins the
// asynchronous request list; its completion runs in the asynchronous phase of a later step with
// the context's address, HTTP status and response bytes, then its cleanup. Until the runner has
// an HTTP layer every request finishes in the next asynchronous phase with status 0 and no data.
#pragma once

#include <cstdint>

#include "runner/Async_Request.h"

// Starts a GET of url; `reserved` is ignored (callers pass -1). Answers the request's id.
int32_t Http_Get(const char* url, int32_t reserved, AsyncCompletion completion, AsyncCleanup cleanup, void* userData);
