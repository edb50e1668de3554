// The asynchronous request list: work that finishes outside a step (HTTP requests, dialogs,
// buffer loads and saves, audio recording, ...) is a request context on one list; in the
// asynchronous phase of every step each completed context becomes an asynchronous event whose
// data scripts read from the ds_map named by async_load.
#pragma once

#include <cstdint>
#include <string>

class HTTP_REQ_CONTEXT;

// Builds the event's map, stores its id through asyncLoad and answers the "other" event number
// to perform (60 to 75).
typedef int32_t (*AsyncCompletion)(HTTP_REQ_CONTEXT* context, void* userData, int32_t* asyncLoad);
typedef void (*AsyncCleanup)(HTTP_REQ_CONTEXT* context);
typedef void (*AsyncPoll)(HTTP_REQ_CONTEXT* context);

constexpr int32_t ASYNC_STATE_RUNNING = 1;
constexpr int32_t ASYNC_STATE_PROGRESS = 3;
constexpr int32_t ASYNC_STATE_DONE = 7;

class HTTP_REQ_CONTEXT {
public:
    HTTP_REQ_CONTEXT* next = nullptr;
    uint8_t active = 1;
    int32_t state = ASYNC_STATE_RUNNING;
    AsyncCompletion completion = nullptr;
    AsyncCleanup cleanup = nullptr;
    AsyncPoll poll = nullptr;
    void* userData = nullptr;
    char* url = nullptr;  // owned copy, may be null
    int32_t id = 0;
    int32_t status = 200;
    int32_t ownedMap = -1;
    int32_t reserved = 0;
    uint8_t* buffer = nullptr;  // filled with 0xFF; null for size 0
    int32_t bufferSize = 0;
    // Bytes of the response so far, and its announced length (-1: not known); 64 bits, as a
    // peer may announce any size.
    int64_t sizeDownloaded = 0;
    int64_t contentLength = -1;
    // Set when the transfer failed at any point: its maps give "status" -1.
    uint8_t failed = 0;
    // A download made straight into a file: the finished temporary file holding the body
    // (sizeDownloaded bytes; buffer stays null), empty when there is none. Whoever renames it
    // into place clears this; a file still named here goes with the context.
    std::string bodyFile;

    // Links the context: at the tail when atTail and the list is not empty, else at the head.
    HTTP_REQ_CONTEXT(const char* url, int32_t bufferSize, AsyncCompletion completion, AsyncCleanup cleanup,
                     void* userData, bool atTail);
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;
};

extern HTTP_REQ_CONTEXT* g_pHttpRequests;
// The next request id.
extern int32_t g_HttpRequestCounter;

// Posts a completed request whose event n sees the map m as async_load; the map is destroyed
// after the event.
void Async_PostEvent(int32_t mapId, int32_t eventNumber);
// The same, and the buffer is deleted when the request is cleaned up.
void Async_PostEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t eventNumber);
// The asynchronous phase of the step. It first calls g_AsyncStagedEvents when set: events that
// other threads raised are posted there (the wiring fills it).
void Async_Process();
extern void (*g_AsyncStagedEvents)();
// Performs asynchronous event n (60-64, 67, 69-75) on every eligible instance.
void Async_PerformEvent(int32_t eventNumber);
int32_t Async_HttpProgressMap(HTTP_REQ_CONTEXT* context, void* userData, int32_t* asyncLoad);
// Deletes every context (game end).
void Async_FreeAll();
