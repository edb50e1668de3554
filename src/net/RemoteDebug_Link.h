// The remote debugger's link: a TCP server on the debugger port, listening on the loopback
// address only, that takes one debugger client of this user at a time; the discovery ping while
// nobody is connected; the requests of a connected debugger (pause, resume, step, breakpoints,
// restart, status and the dumps of the game). Polled by the main loop once a frame, by the
// interpreter's debug loop, by the paused loop, and by a poll thread while a modal dialog runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class qvSocket;
class qvServer;
struct VMContext;

// The reader of a request: every count, length and offset is checked against the bytes left;
// a read past the end fails the whole request.
class DebugReader {
public:
    DebugReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    bool U8(uint8_t* out);
    bool U32(uint32_t* out);
    bool S32(int32_t* out);
    bool U64(uint64_t* out);
    bool F64(double* out);
    // A u32 length and that many bytes (at most the byte limit).
    bool String(std::string* out);
    // Whether n items of at least itemSize bytes each could still follow.
    bool CanHold(uint32_t n, size_t itemSize) const;
    size_t Left() const { return m_size - m_pos; }
    bool Failed() const { return m_failed; }
    // Marks the request as cut short (a count or length it cannot hold).
    void Fail() { m_failed = true; }

private:
    bool Take(void* out, size_t n);
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_pos = 0;
    bool m_failed = false;
};

// The reply being built: written at its end, with counts patched in later.
class DebugWriter {
public:
    explicit DebugWriter(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U32(uint32_t v);
    void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v);
    void F64(double v);
    void U64(uint64_t v);
    // u32 length with the NUL, the characters and the NUL; null is "<null>".
    void String(const char* text);
    // The bytes as they are.
    void Raw(const void* bytes, size_t n);
    // u32 length, the bytes, zero bytes up to a multiple of 4.
    void Bytes(const void* bytes, size_t n);
    size_t Position() const { return m_bytes.size(); }
    // The profiler's block of a status reply.
    void Profile();
    void PatchU32(size_t position, uint32_t v);

private:
    std::vector<uint8_t>& m_bytes;
};

// The largest string or block of code a request may carry.
constexpr uint32_t kDebugMaxRequestString = 1u << 20;

class DebugServer {
public:
    DebugServer() = default;
    ~DebugServer();
    DebugServer(const DebugServer&) = delete;
    DebugServer& operator=(const DebugServer&) = delete;
    bool Start(int port);
    void Close();
    qvServer* Server() const { return m_server; }

private:
    qvServer* m_server = nullptr;
};

// The runner's entries (filled into its debugger hooks by the wiring).
bool Debug_StartServer(int port);
void Debug_CloseServer();
void Debug_Tick();
// 1 when a step was requested, 0 when resumed.
int Debug_PausedLoop();
void Debug_BeginModal();
void Debug_EndModal();

void Debug_OnConnect(bool connected);
bool Debug_IsConnected();
// Adds one unpaused frame's frames-per-second value to the status average.
void Debug_CountFrame(float framesPerSecond);
void Debug_SetPaused(bool paused);
void Debug_SetStepMode(int32_t kind);
// The interpreter stopped at a breakpoint or at the end of a step: the paused loop runs.
void Debug_OnBreak(VMContext* context);
// The error text the run-time error report leaves for the debugger (sent with the next status).
void Debug_SetPendingError(const char* text);
// A run-time error while a debugger is connected: its text waits for the debugger, and the game
// stays paused until the debugger resumes it.
void Debug_ShowError(const char* text);

// The memory in use that the status and the paused views report: the C heap's blocks the game
// holds, the debugger's own buffers (its client's receive buffer, the reply buffer and the log)
// left out.
uint32_t Debug_MemoryInUse();

// The instance picker (the paused loops run it): a press of the left button in the game window
// picks the first live instance of the room's active list whose collision area holds the point
// under the mouse, through the views; a press over none picks none (-1). Only a change of the
// button counts: a button held down picks once.
void Debug_PickInstance();

// The log text since the last status (then emptied), and the pending error text (then cleared;
// empty when none), as reply strings.
void Debug_WriteLog(DebugWriter& out);
void Debug_WriteErrorText(DebugWriter& out);

// The link's server calls these for its one debugger client.
void Debug_ClientDisconnected();
void ProcessDebugPacket(qvSocket* client, std::vector<uint8_t>& reply, const uint8_t* packet, int size);

// The discovery ping.
void DebuggerCreateIPSocket();
void DebuggerDestroyIPSocket();

// The link's state other threads read.
struct DebugLinkState {
    std::atomic<bool> connected{false};
    std::atomic<int32_t> pickedInstance{-1};
    bool pickerButtonDown = false;  // the left button as the picker last saw it
    int pingSocket = -1;
    bool pingActive = false;
    int64_t lastPing = 0;
    int64_t lastPoll = 0;
    float frameRateSum = 0;
    int32_t frameCount = 0;
};
extern DebugLinkState g_DebugLink;
// The debugger's server while it runs (null otherwise).
extern DebugServer* g_pDebugServer;
