// HTTP transfers over libcurl: one easy handle per transfer, run on a thread of its own (threads
// of ended transfers wait for the next ones instead of ending). At most kHostHttpMaxThreads run
// at once; transfers handed over beyond them wait, oldest first, and each starts as soon as a
// thread is free. The thread writes only the
// transfer's own fields; the progress counters are atomics the main
// thread may read at any time, everything else it reads after Join.
//
// Settings from the environment, read once by Host_Http_Init:
//   KORVANE_HTTP_CA_FILE          a PEM bundle of certificate authorities used instead of the
//                                 system's (verification always stays on);
//   KORVANE_HTTP_CONNECT_TIMEOUT  seconds to connect (60);
//   KORVANE_HTTP_STALL_TIMEOUT    seconds without a byte before a transfer fails (30).
// Loopback addresses never go through a proxy; the system's proxy variables apply otherwise.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a transfer asks for; fixed before it starts.
struct HostHttpRequest {
    std::string url;
    std::string method = "GET";
    // One header a line, "Key: Value", without line breaks.
    std::vector<std::string> headers;
    bool hasBody = false;
    std::vector<uint8_t> body;
    // When set, the response body is not held in memory: it is written as it arrives into a new
    // temporary file in this path's folder (see Host_File_OpenTemp), flushed to disk when the
    // transfer succeeds and removed when it fails. When no file can be made there, the body is
    // held in memory after all.
    std::string bodyFile;
    // Charges the memory a body held in memory takes, as it grows (null: nothing is charged).
    // take answers false when the bytes would not fit: the transfer then fails and keeps none of
    // the body. give hands bytes back; both may be called on the transfer's thread.
    bool (*takeMemory)(int64_t bytes) = nullptr;
    void (*giveMemory)(int64_t bytes) = nullptr;
};

// Where a transfer is: the phases the main thread shows as progress.
enum HostHttpPhase : int32_t {
    HOST_HTTP_STARTING = 1,
    HOST_HTTP_SENT = 5,
    HOST_HTTP_READING = 3,
    HOST_HTTP_FINISHED = 7,
};

// Which step a failed transfer stopped in.
enum class HostHttpFailure : int32_t {
    None = 0,
    Address,  // the address was refused
    Open,     // the method is not an HTTP token
    Send,     // resolving, connecting, TLS, sending, or a time-out before the body
    Read,     // while the body arrived
};

// The longest body a transfer takes: one byte more fails it.
constexpr int64_t kHostHttpMaxBody = 0x7FFFFFFF;
// The most a transfer reserves in advance from a peer's Content-Length.
constexpr int64_t kHostHttpMaxPresize = 64ll << 20;
// The most transfers that run at once.
constexpr size_t kHostHttpMaxThreads = 8;
// The longest address taken.
constexpr size_t kHostHttpMaxAddress = 2048;

// Once, on the main thread, before the first transfer: reads the settings from the environment
// and starts binding the library and its global set-up on a thread of its own, without waiting
// for it (transfers do). Later calls do nothing.
void Host_Http_Init();
// At shutdown, on the main thread: waits for the library's set-up begun by Host_Http_Init, so
// that the process never ends in the middle of it.
void Host_Http_EndSetUp();

// The address as it will be asked for: "http://" or "https://" (an "http://" address on port
// 443 becomes "https://"). False, with a reason in *error, for an address refused.
bool Host_Http_CheckAddress(const std::string& url, std::string* canonical, std::string* error);

// Releases a body handed over by CHostHttpTransfer::TakeBody, with the capacity it came with.
// (A large body is mapped on its own rather than taken from the C heap: it grows without being
// copied, and its memory goes back to the system as soon as it is released.)
void Host_Http_FreeBody(uint8_t* body, int64_t capacity);

class CHostHttpTransfer {
public:
    // maxBody: the longest body taken (one byte more fails the transfer).
    explicit CHostHttpTransfer(HostHttpRequest request, int64_t maxBody = kHostHttpMaxBody);
    // Aborts a running transfer and waits for its thread.
    ~CHostHttpTransfer();
    CHostHttpTransfer(const CHostHttpTransfer&) = delete;
    CHostHttpTransfer& operator=(const CHostHttpTransfer&) = delete;

    // Hands the transfer to a thread: an idle one, else a new one, else (all of them busy) it
    // waits for the first free; false (with the reason) when no thread could be made.
    bool Start(std::string* error);
    // Handed over and still waiting for a thread.
    bool Waiting() const { return m_waiting.load(std::memory_order_acquire); }
    // Asks a running transfer to stop at once; it then finishes as failed.
    void Abort();
    // Waits until the thread is done with the transfer (nothing when it was never started).
    void Join();

    int32_t Phase() const { return m_phase.load(std::memory_order_acquire); }
    bool Finished() const { return Phase() == HOST_HTTP_FINISHED; }
    int64_t BytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }
    // -1 until the response announces it.
    int64_t ContentLength() const { return m_contentLength.load(std::memory_order_relaxed); }

    // After Join. The status of the last response (0 when none arrived), its raw header lines,
    // and the failure with libcurl's text.
    int32_t Status() const { return m_status; }
    const std::string& RawHeaders() const { return m_headers; }
    HostHttpFailure Failure() const { return m_failure; }
    const std::string& ErrorText() const { return m_errorText; }
    // Hands over the body: a block of *capacity bytes (Host_Http_FreeBody releases it), *size
    // of them used; null when nothing arrived. With charged, the caller takes over the bytes charged
    // through the request's takeMemory for it (and gives them back when it frees the block);
    // without, they are given back now.
    uint8_t* TakeBody(int64_t* size, int64_t* capacity, int64_t* charged = nullptr);
    // With a body file: hands over the finished temporary file's name (the caller then owns the
    // file) and its size; empty when the transfer failed.
    std::string TakeBodyFile(int64_t* size);

private:
    void Run();
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, int64_t, int64_t, int64_t, int64_t);
    bool Reserve(int64_t needed);
    // Frees the body held in memory and gives back what it was charged.
    void DropBody();
    bool OpenBodyFile();
    bool WriteBodyFile(const char* data, size_t size);
    bool WriteOutBodyFile(const void* data, size_t size);
    void EndBodyFile(bool keep);

    HostHttpRequest m_request;
    int64_t m_maxBody;
    friend struct HttpWorkers;
    bool m_started = false;
    std::atomic<bool> m_waiting{false};
    bool m_done = false;  // the thread is done with the transfer (guarded by the workers' lock)
    std::atomic<int32_t> m_phase{HOST_HTTP_STARTING};
    std::atomic<int64_t> m_bytesRead{0};
    std::atomic<int64_t> m_contentLength{-1};
    std::atomic<bool> m_abort{false};
    // The multi handle the thread waits on, while it waits (so Abort can wake it).
    std::atomic<void*> m_multi{nullptr};

    void* m_easy = nullptr;  // the thread's easy handle, while it runs
    int32_t m_status = 0;
    std::string m_headers;
    bool m_headersDone = false;  // the final response's header block ended
    bool m_tooLarge = false;
    bool m_overBudget = false;  // the body would have passed the memory budget
    HostHttpFailure m_failure = HostHttpFailure::None;
    std::string m_errorText;
    uint8_t* m_body = nullptr;
    int64_t m_bodySize = 0;
    int64_t m_bodyCapacity = 0;
    int64_t m_bodyCharged = 0;  // the bytes of m_body charged through takeMemory
    // The body file while it is written (descriptor) and once it is finished (name).
    int m_fileFd = -1;
    // Bytes gathered for the next write (in the thread's own block), so that the file takes the
    // body in a few large writes rather than one for each piece the network hands over.
    uint8_t* m_filePending = nullptr;
    size_t m_filePendingSize = 0;
    int64_t m_fileWritten = 0;      // the bytes written into the file
    int64_t m_fileWrittenBack = 0;  // the bytes the disk was asked to take
    bool m_fileFailed = false;
    std::string m_fileTemp;
};
