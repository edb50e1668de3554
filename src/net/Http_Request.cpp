/*
 * Turns GET, POST and free-form requests into contexts whose bytes are moved by worker transfers,
 * and brings the results back on the polling thread. The request functions fill in a context, and
 * Launch starts its transfer and lists it in s_running. Http_NetPoll then mirrors progress into
 * the context, and Collect moves headers, body and error across once the transfer has finished.
 * s_running has no lock, so launching, polling, stopping and destroying contexts must stay on one
 * thread. Success and failure both end in ASYNC_STATE_DONE; the failed field tells them apart.
 */
#include "net/Http_Request.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "data/DS_Functions.h"
#include "data/DS_Map.h"
#include "foundation/Console.h"
#include "foundation/MemoryBudget.h"
#include "foundation/MemoryManager.h"
#include "host/Host_Files.h"

namespace {

// Contexts with a live transfer, in launch order. Polling, stopping and counting use the transfer
// without a null check, so a context must leave this list before its transfer is reset for good.
std::vector<HTTP_REQ_CONTEXT_WIN32*> s_running;

// Gives the operation part of the error text: a Send failure with the text "timed out" becomes
// "HttpSendRequest: timed out" and a line end.
const char* OperationName(HostHttpFailure f) {
    switch (f) {
        case HostHttpFailure::Address: return "InternetCanonicalizeUrl";
        case HostHttpFailure::Open: return "HttpOpenRequest";
        case HostHttpFailure::Send: return "HttpSendRequest";
        case HostHttpFailure::Read: return "InternetReadFile";
        case HostHttpFailure::None: break;
    }
    return "";
}

// The first error wins; a later one is dropped, so the log names the original cause.
void KeepError(HTTP_REQ_CONTEXT_WIN32* c, const char* operation, const std::string& text) {
    if (!c->errorText.empty()) return;
    c->errorText = std::string(operation) + ": " + text + "\n";
}

// Ends a request that never ran or was collected: done, failed, its error logged.
void FinishFailed(HTTP_REQ_CONTEXT_WIN32* c) {
    c->failed = 1;
    if (!c->errorText.empty()) g_pRunnerLog->Output("HttpError:%s\n", c->errorText.c_str());
    c->state = ASYNC_STATE_DONE;
}

// The request is moved into the transfer, so c->request must not be read afterwards. If the start
// fails, the context is done at once and does not enter s_running.
void StartThread(HTTP_REQ_CONTEXT_WIN32* c) {
    c->state = c->waitState;
    c->transfer = std::make_unique<CHostHttpTransfer>(std::move(c->request), c->maxBody);
    std::string why;
    if (!c->transfer->Start(&why)) {
        c->transfer.reset();
        KeepError(c, "Create Http Thread", why);
        FinishFailed(c);
        return;
    }
    s_running.push_back(c);
}

// Every request goes to the transfer threads at once: they run eight at a time and take the
// waiting ones oldest first as they end, without waiting for a step.
int32_t Launch(HTTP_REQ_CONTEXT_WIN32* c) {
    const int32_t id = c->id;
    StartThread(c);
    // The id is answered even when the transfer could not start; the caller learns of that through
    // the context.
    return id;
}

// Gives back the body a context holds, and what it was charged.
void ReleaseBody(HTTP_REQ_CONTEXT_WIN32* c) {
    // A positive capacity marks a buffer that came from a transfer and must be freed by the host
    // layer with that same capacity; any other buffer goes back to the memory manager.
    if (c->bodyCapacity > 0) {
        Host_Http_FreeBody(c->buffer, c->bodyCapacity);
    } else {
        MEM_FREE(c->buffer);
    }
    c->buffer = nullptr;
    c->bodyCapacity = 0;
    // The charge is zeroed as it is given back, so a second release, such as the destructor's,
    // does not credit the budget twice.
    MemoryBudget_Give(std::exchange(c->bodyCharge, 0));
}

// The results of an ended transfer move into its context.
void Collect(HTTP_REQ_CONTEXT_WIN32* c) {
    CHostHttpTransfer* t = c->transfer.get();
    // The worker must be over before its results are read.
    t->Join();
    c->status = t->Status();
    if (!t->RawHeaders().empty()) c->ParseResponseHeaders(t->RawHeaders());
    int64_t size = 0;
    int64_t capacity = 0;
    int64_t charged = 0;
    uint8_t* body = t->TakeBody(&size, &capacity, &charged);
    // The old body is released while bodyCapacity and bodyCharge still describe it; only then are
    // the new values stored.
    ReleaseBody(c);
    c->bodyCharge = charged;
    c->bodyCapacity = capacity;
    c->buffer = body;
    // bufferSize is the capacity held to 32 bits, not the length of the body: a 3 GiB capacity is
    // stored as 2147483647.
    c->bufferSize = static_cast<int32_t>(std::min<int64_t>(capacity, INT32_MAX));
    c->sizeDownloaded = size;
    // A body written into a file: the finished file and its size.
    int64_t fileSize = 0;
    std::string file = t->TakeBodyFile(&fileSize);
    if (!file.empty()) {
        // An earlier finished file is deleted when a new one takes its place, since its name would
        // be lost.
        if (!c->bodyFile.empty()) Host_File_Delete(c->bodyFile.c_str());
        c->bodyFile = std::move(file);
        c->sizeDownloaded = fileSize;
    }
    c->contentLength = t->ContentLength();
    const HostHttpFailure failure = t->Failure();
    if (failure != HostHttpFailure::None) {
        // The error text is copied before the transfer that supplies it is reset. Status, headers
        // and body gathered so far stay in the context.
        KeepError(c, OperationName(failure), t->ErrorText());
        c->transfer.reset();
        FinishFailed(c);
        return;
    }
    c->transfer.reset();
    c->state = ASYNC_STATE_DONE;
}

// Header lines of the request as one list entry each.
void AddHeaderLines(HostHttpRequest* r, const char* text) {
    if (text == nullptr) return;
    std::string_view rest(text);
    while (!rest.empty()) {
        // "A: 1\r\n\r\nB: 2" gives two entries: the blank line is skipped, and the last line needs
        // no line end.
        const size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        if (!line.empty()) r->headers.emplace_back(line);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 2);
    }
}

}  // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* url, AsyncCompletion completion, AsyncCleanup cleanup,
                                               void* userData)
    : HTTP_REQ_CONTEXT(url, 0, completion, cleanup, userData, false) {
    request.url = url != nullptr ? url : "";
    // A body held in memory counts against the memory budget as it arrives.
    request.takeMemory = MemoryBudget_Take;
    request.giveMemory = MemoryBudget_Give;
}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
    // A context goes only after its transfer was collected or stopped; a transfer still held
    // here is stopped and waited for before the context's memory goes.
    if (transfer != nullptr) {
        // Leaves the list first, or the next poll would follow a pointer to a destroyed context.
        s_running.erase(std::remove(s_running.begin(), s_running.end(), this), s_running.end());
        transfer.reset();
    }
    // The body goes with the context.
    ReleaseBody(this);
}

void HTTP_REQ_CONTEXT_WIN32::ParseResponseHeaders(std::string_view raw) {
    // The old map may already have been destroyed elsewhere, so its id is looked up first.
    if (ownedMap >= 0 && DsMap_Get(ownedMap) != nullptr) DsMap_Destroy(ownedMap);
    ownedMap = Http_HeaderMap(raw);
}

int32_t Http_HeaderMap(std::string_view raw) {
    const int32_t id = DsMap_Create();
    CDS_Map* map = DsMap_Get(id);
    std::string key;
    std::string value;
    while (!raw.empty()) {
        const size_t end = raw.find("\r\n");
        const std::string_view line = raw.substr(0, end);
        // The first ": " splits the line, so "X: a: b" gives key "X" and value "a: b", while a
        // status line such as "HTTP/1.1 200 OK" is skipped.
        const size_t sep = line.find(": ");
        if (sep != std::string_view::npos) {
            key.assign(line.substr(0, sep));
            value.assign(line.substr(sep + 2));
            // A key already there keeps its first value.
            map->AddEntry(key.c_str(), 0.0, value.c_str());
        }
        if (end == std::string_view::npos) break;
        raw.remove_prefix(end + 2);
    }
    return id;
}

int32_t Http_NetGet(const char* url, AsyncCompletion completion, AsyncCleanup cleanup, void* userData) {
    // A null path keeps the body in memory, and -1 leaves the default size limit.
    return Http_NetGetFile(url, nullptr, -1, completion, cleanup, userData);
}

int32_t Http_NetGetFile(const char* url, const char* path, int64_t maxBody, AsyncCompletion completion,
                        AsyncCleanup cleanup, void* userData) {
    Host_Http_Init();
    auto* c = new HTTP_REQ_CONTEXT_WIN32(url, completion, cleanup, userData);
    c->request.method = "GET";
    c->request.bodyFile = path != nullptr ? path : "";
    // A caller can lower the limit but not raise it above kHostHttpMaxBody.
    if (maxBody >= 0) c->maxBody = std::min(maxBody, kHostHttpMaxBody);
    c->waitState = HTTP_STATE_WAIT_GET;
    return Launch(c);
}

int32_t Http_NetPost(const char* url, const char* body, AsyncCompletion completion, AsyncCleanup cleanup,
                     void* userData) {
    Host_Http_Init();
    auto* c = new HTTP_REQ_CONTEXT_WIN32(url, completion, cleanup, userData);
    c->request.method = "POST";
    c->request.headers.emplace_back("Content-Type: application/x-www-form-urlencoded");
    // Set even for a null body, so the POST then carries an empty one. A body given as text ends
    // at its first NUL.
    c->request.hasBody = true;
    if (body != nullptr) c->request.body.assign(body, body + std::strlen(body));
    c->waitState = HTTP_STATE_WAIT_POST;
    return Launch(c);
}

int32_t Http_NetRequest(const char* url, const char* method, const char* headerText, const void* body,
                        int64_t bodyLength, AsyncCompletion completion, AsyncCleanup cleanup, void* userData) {
    Host_Http_Init();
    auto* c = new HTTP_REQ_CONTEXT_FULL(url, completion, cleanup, userData);
    c->request.method = method != nullptr && *method != '\0' ? method : "GET";
    AddHeaderLines(&c->request, headerText);
    if (body != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(body);
        // A negative length means NUL-terminated text; otherwise exactly bodyLength bytes are
        // copied, NULs included.
        const size_t n = bodyLength < 0 ? std::strlen(static_cast<const char*>(body)) : static_cast<size_t>(bodyLength);
        c->request.hasBody = true;
        c->request.body.assign(bytes, bytes + n);
    }
    return Launch(c);
}

void Http_NetPoll() {
    for (size_t i = 0; i < s_running.size();) {
        HTTP_REQ_CONTEXT_WIN32* c = s_running[i];
        CHostHttpTransfer* t = c->transfer.get();
        if (t->Finished()) {
            // The next context slides into slot i, so i is not advanced. The erase comes before
            // Collect because Collect resets the transfer.
            s_running.erase(s_running.begin() + static_cast<std::ptrdiff_t>(i));
            Collect(c);
            continue;
        }
        // Moves on from the waiting state once a thread has taken the transfer; reading then
        // overrides this with progress.
        if (c->state == c->waitState && !t->Waiting()) c->state = ASYNC_STATE_RUNNING;
        if (t->Phase() == HOST_HTTP_READING) {
            c->state = ASYNC_STATE_PROGRESS;
            c->sizeDownloaded = t->BytesRead();
            c->contentLength = t->ContentLength();
        }
        ++i;
    }
}

void Http_NetStopAll() {
    // Every transfer is told to abort before the first is reset, so they wind down together
    // instead of one after another. The contexts are not marked done here.
    for (HTTP_REQ_CONTEXT_WIN32* c : s_running) c->transfer->Abort();
    for (HTTP_REQ_CONTEXT_WIN32* c : s_running) c->transfer.reset();
    s_running.clear();
    Host_Http_EndSetUp();
}

HttpHooks Http_Hooks() {
    // The entries are matched by position, so their order must follow the fields of HttpHooks.
    return {Http_NetGet, Http_NetPost, Http_NetRequest, Http_NetPoll, Http_NetStopAll, Http_NetGetFile, Host_Http_Init};
}

// Whatever is listed and not waiting counts as running, until a poll collects it.
int32_t Http_RunningCount() { return static_cast<int32_t>(s_running.size()) - Http_WaitingCount(); }
int32_t Http_WaitingCount() {
    int32_t n = 0;
    for (const HTTP_REQ_CONTEXT_WIN32* c : s_running)
        if (c->transfer->Waiting()) ++n;
    return n;
}
