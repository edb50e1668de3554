#include "runner/Async_Request.h"

#include <cstring>

#include "data/Buffer.h"
#include "data/DS_Functions.h"
#include "data/DS_Map.h"
#include "foundation/MemoryManager.h"
#include "host/Host_Files.h"
#include "runner/Event_Class.h"
#include "runner/Event_Dispatch.h"
#include "runner/Http_Get.h"
#include "runner/Object_Class.h"
#include "runner/Instance.h"
#include "runner/RunnerGameState.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Function.h"
#include "vm/RValue.h"

HTTP_REQ_CONTEXT* g_pHttpRequests = nullptr;
int32_t g_HttpRequestCounter = 0;

namespace {

struct PostedEvent {
    int32_t map;
    int32_t event;
    int32_t buffer;
};

int32_t PostedCompletion(HTTP_REQ_CONTEXT*, void* userData, int32_t* asyncLoad) {
    const PostedEvent* p = static_cast<const PostedEvent*>(userData);
    *asyncLoad = p->map;
    return p->event;
}

void PostedCleanup(HTTP_REQ_CONTEXT* context) {
    PostedEvent* p = static_cast<PostedEvent*>(context->userData);
    if (p == nullptr) return;
    // The map was the phase's to destroy (or, for a request never processed, the context's own
    // through its owned-map field): nothing to do for it here.
    if (p->buffer >= 0) Buffer_Delete(p->buffer);
    delete p;
    context->userData = nullptr;
}

void Post(int32_t mapId, int32_t bufferId, int32_t eventNumber) {
    PostedEvent* p = new PostedEvent{mapId, eventNumber, bufferId};
    HTTP_REQ_CONTEXT* c = new HTTP_REQ_CONTEXT(nullptr, 0, PostedCompletion, PostedCleanup, p, true);
    c->ownedMap = mapId;
    c->state = ASYNC_STATE_DONE;
}

// The map handed to the event being dispatched: its id and the serial of the map object the
// phase made. A script may destroy async_load and make a new map that takes over the same id;
// the serial tells the two apart, so the phase destroys only its own map.
int32_t s_phaseMap = -1;
uint64_t s_phaseMapSerial = 0;

void RememberPhaseMap() {
    s_phaseMap = g_RunnerGameState.asyncLoadMap;
    const CDS_Map* made = s_phaseMap >= 0 ? DsMap_Get(s_phaseMap) : nullptr;
    s_phaseMapSerial = made != nullptr ? made->Serial() : 0;
}

// Destroys the map the phase made for an event, unless the script already did.
void DestroyPhaseMap() {
    const CDS_Map* now = s_phaseMap >= 0 ? DsMap_Get(s_phaseMap) : nullptr;
    if (now != nullptr && now->Serial() == s_phaseMapSerial) DsMap_Destroy(s_phaseMap);
    s_phaseMap = -1;
    s_phaseMapSerial = 0;
    g_RunnerGameState.asyncLoadMap = -1;
}

void Unlink(HTTP_REQ_CONTEXT* c, HTTP_REQ_CONTEXT* prev) {
    if (prev != nullptr)
        prev->next = c->next;
    else
        g_pHttpRequests = c->next;
    c->next = nullptr;
}

}  // namespace

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* u, int32_t size, AsyncCompletion complete, AsyncCleanup clean,
                                   void* user, bool atTail)
    : completion(complete), cleanup(clean), userData(user), url(VM_StrDup(u)), id(g_HttpRequestCounter++) {
    if (size > 0) {
        buffer = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(size)));
        std::memset(buffer, 0xFF, static_cast<size_t>(size));
        bufferSize = size;
    }
    if (atTail && g_pHttpRequests != nullptr) {
        HTTP_REQ_CONTEXT* t = g_pHttpRequests;
        while (t->next != nullptr) t = t->next;
        t->next = this;
    } else {
        next = g_pHttpRequests;
        g_pHttpRequests = this;
    }
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    MEM_FREE(buffer);
    MEM_FREE(url);
    if (!bodyFile.empty()) Host_File_Delete(bodyFile.c_str());
    if (ownedMap >= 0 && DsMap_Get(ownedMap) != nullptr) DsMap_Destroy(ownedMap);
}

void Async_PostEvent(int32_t mapId, int32_t eventNumber) { Post(mapId, -1, eventNumber); }

void Async_PostEventWithBuffer(int32_t mapId, int32_t bufferId, int32_t eventNumber) {
    Post(mapId, bufferId, eventNumber);
}

int32_t Async_HttpProgressMap(HTTP_REQ_CONTEXT* c, void*, int32_t* asyncLoad) {
    *asyncLoad = CreateDsMap(5, "id", static_cast<double>(c->id), nullptr, "status", 1.0, nullptr, "url", 0.0,
                             c->url != nullptr ? c->url : "", "contentLength", static_cast<double>(c->contentLength),
                             nullptr, "sizeDownloaded", static_cast<double>(c->sizeDownloaded), nullptr);
    return 62;
}

void Async_PerformEvent(int32_t n) {
    const bool known = (n >= 60 && n <= 64) || n == 67 || (n >= 69 && n <= 75);
    if (!known) return;
    Event_Dispatch(EVENT_OTHER, n);
}

void (*g_AsyncStagedEvents)() = nullptr;

void Async_Process() {
    // Events native libraries raised from their own threads are posted first.
    if (g_AsyncStagedEvents != nullptr) g_AsyncStagedEvents();
    // Finished transfers are marked done and running ones report their progress.
    Http_Poll();
    if (g_pHttpRequests == nullptr) return;
    HTTP_REQ_CONTEXT* prev = nullptr;
    HTTP_REQ_CONTEXT* c = g_pHttpRequests;
    while (c != nullptr) {
        HTTP_REQ_CONTEXT* next = c->next;
        if (!c->active) {
            prev = c;
            c = next;
            continue;
        }
        if (c->poll != nullptr) c->poll(c);
        if (c->state == ASYNC_STATE_PROGRESS) {
            g_RunnerGameState.asyncLoadMap = -1;
            if (c->completion != nullptr) {
                const int32_t n = Async_HttpProgressMap(c, c->userData, &g_RunnerGameState.asyncLoadMap);
                RememberPhaseMap();
                Async_PerformEvent(n);
            }
            DestroyPhaseMap();
            prev = c;
            c = c->next;
            continue;
        }
        if (c->state == ASYNC_STATE_DONE) {
            Unlink(c, prev);
            g_RunnerGameState.asyncLoadMap = -1;
            if (c->completion != nullptr) {
                const int32_t n = c->completion(c, c->userData, &g_RunnerGameState.asyncLoadMap);
                RememberPhaseMap();
                // The request's cleanup must not destroy that map again: the phase owns it now.
                if (c->ownedMap == s_phaseMap) c->ownedMap = -1;
                if (n >= 60) Async_PerformEvent(n);
            }
            DestroyPhaseMap();
            if (c->cleanup != nullptr) c->cleanup(c);
            delete c;
            // Events may have posted or completed other requests: start again from the head.
            prev = nullptr;
            c = g_pHttpRequests;
            continue;
        }
        prev = c;
        c = next;
    }
}

void Async_FreeAll() {
    // No transfer may still write into a context that goes.
    Http_StopAll();
    while (g_pHttpRequests != nullptr) {
        HTTP_REQ_CONTEXT* c = g_pHttpRequests;
        g_pHttpRequests = c->next;
        c->next = nullptr;
        if (c->cleanup != nullptr) c->cleanup(c);
        delete c;
    }
}
