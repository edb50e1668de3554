/*
 * Serves one remote debugger over a socket, polled from Debug_Tick, from the loop that holds a
 * paused game, or from a helper thread while a modal dialog blocks the main thread.
 * ProcessDebugPacket checks a request's header, then either changes the link's state at once or
 * has an answer built through DebugWriter and sent. Pause and step requests set shared flags that
 * the paused loop looks at on its next pass. s_pollLock keeps two polls from overlapping;
 * s_logLock guards the log, the error text and the frame-rate sums. Shutdown has to end the helper
 * thread before the server is deleted.
 */
#include "net/RemoteDebug_Link.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "foundation/Console.h"
#include "foundation/Message_Pump.h"
#include "foundation/Timing.h"
#include "graphics/Graphics_Views.h"
#include "host/Host_Memory.h"
#include "net/RemoteDebug_Dump.h"
#include "net/RemoteDebug_Inspect.h"
#include "net/Debug_Log.h"
#include "net/Network_Functions.h"
#include "net/Network_Protocol.h"
#include "net/Network_Server.h"
#include "net/Network_Socket.h"
#include "runner/IO_Input.h"
#include "runner/Instance.h"
#include "runner/Instance_Collision.h"
#include "runner/Room.h"
#include "runner/RunnerGameState.h"
#include "runner/Room_Run.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Window_Main.h"
#include "vm/Debug_Breakpoints.h"
#include "vm/Debug_Handles.h"
#include "vm/Profiler.h"
#include "vm/VM_Context.h"

using namespace net_protocol;

DebugLinkState g_DebugLink;
// Null while no server runs; the polls and the paused loop test it before they use the server.
DebugServer* g_pDebugServer = nullptr;

namespace {

constexpr int kDebuggerClientLimit = 1;
constexpr int64_t kPingIntervalUs = 500000;
constexpr size_t kLogLimit = 32766;
constexpr int kPausedWaitMs = 16;

// The console lines since the last status request, and an error text the next status carries.
// Kept for the whole process (console lines may come while it ends).
std::mutex s_logLock;
std::string& s_log = *new std::string();
std::string& s_pendingError = *new std::string();

// The poll thread that serves the debugger while the main thread sits in a modal dialog.
std::mutex s_modalLock;  // guards only the stop flag
// Non-null from Debug_BeginModal to Debug_EndModal, which is how both tell whether the poll thread
// exists.
std::thread* s_modalThread = nullptr;
bool s_modalStop = false;
// A step was asked for since the paused loop began.
std::atomic<bool> s_stepAsked{false};

// One thread at a time serves the debugger: the main thread, or the poll thread while the main
// thread waits in a modal dialog.
std::mutex s_pollLock;

void PollServer() {
    // A watch's run does not serve the link it came from.
    if (Debug_InWatch()) return;
    // Taken after the watch check above, because std::mutex is not recursive: a nested poll on a
    // thread that already holds it would hang.
    std::lock_guard<std::mutex> lock(s_pollLock);
    if (g_pDebugServer == nullptr || g_pDebugServer->Server() == nullptr) return;
    NetworkPollScope scope;
    g_pDebugServer->Server()->Tick();
}

void PingIP() {
    const int64_t now = Timing_Time();
    // A lastPing of 0 means none was sent yet, so the first ping goes out at once. After a ping at
    // 1000000, a call at 1400000 returns here, since 400000 is below the interval.
    if (g_DebugLink.lastPing != 0 && now - g_DebugLink.lastPing < kPingIntervalUs) return;
    const int id = g_DebugLink.pingSocket;
    if (id < 0 || id >= kSocketTableSize || !g_SocketTable[id].inUse || g_SocketTable[id].socket == nullptr) return;
    // Set after the socket check, so a call that finds no usable socket does not use up the
    // interval.
    g_DebugLink.lastPing = now;
    const std::string& host = g_RunnerOptions.debugIPHost;
    const int port = g_RunnerOptions.debugIPPort;
    g_pUserConsole->Output("PingIP %s Port:%d\n", host.c_str(), port);
    static const char kPing[] = "ZTT:Ping";
    // 8 is the length of the text without its terminating zero.
    const int r = g_SocketTable[id].socket->SendTo(host.c_str(), port, kPing, 8, true);
    g_pRunnerLog->Output("---sent= %d\n", r);
}

void ClearStep() { VM_DebugEndStep(); }

// Request 9: n times {u64 address, u32 set}; set registers a breakpoint there, 0 clears it.
void CmdBreakpoints(DebugReader& in) {
    uint32_t n = 0;
    // An item is 8 + 4 = 12 bytes, so a count of 3 needs 36 bytes left. Checking up front refuses
    // an oversized count before a single breakpoint has changed.
    if (!in.U32(&n) || !in.CanHold(n, 12)) {
        g_pRunnerLog->Output("Debugger: request 9 dropped, its count runs past its end\n");
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t address = 0;
        uint32_t set = 0;
        if (!in.U64(&address) || !in.U32(&set)) return;
        if (set != 0)
            Breakpoint_Set(address);
        else
            Breakpoint_Clear(address);
    }
}

// Status: paused, the echo, the average frame rate, memory in use, the log, then the profiler.
void CmdStatus(DebugReader& in, DebugWriter& out) {
    uint32_t echo = 0;
    int32_t flags = 0;
    // Nothing is written on a short request; the reader stays failed, and ReplyCommands then drops
    // the whole reply.
    if (!in.U32(&echo) || !in.S32(&flags)) return;
    out.U32(g_bDebuggerPaused ? 1u : 0u);
    out.U32(echo);
    int32_t average = 0;
    {
        // The sums are shared with Debug_CountFrame. The lock must be released at the end of this
        // block, because Debug_MemoryInUse and Debug_WriteLog below take the same non-recursive
        // mutex.
        std::lock_guard<std::mutex> lock(s_logLock);
        if (g_DebugLink.frameCount > 0)
            average = static_cast<int32_t>(g_DebugLink.frameRateSum / static_cast<float>(g_DebugLink.frameCount));
        // Starting again from zero makes the average cover just the frames since the last status:
        // rates adding up to 177 over 3 frames give 59, and no frames give 0.
        g_DebugLink.frameRateSum = 0;
        g_DebugLink.frameCount = 0;
    }
    out.S32(average);
    out.U32(Debug_MemoryInUse());
    out.U64(0);
    Debug_WriteLog(out);
    // Bit 0 switches profiling on or off; bit 1 stops pacing the frames to the room speed.
    Profiler::SetEnabled((flags & 1) != 0);
    g_bFramePacing = (flags & 2) == 0;
    out.Profile();
}

void ReadCommand(int32_t sub, DebugReader& in, DebugWriter& out) {
    switch (sub) {
        case 1: CmdStatus(in, out); break;
        default:
            if (!Debug_ReadInspection(sub, in, out))
                g_pRunnerLog->Output("Debug_ReadCommand: unknown command %d\n", sub);
            break;
    }
}

void Send(qvSocket* client, const std::vector<uint8_t>& reply) {
    if (client != nullptr && !reply.empty()) client->Send(reply.data(), static_cast<int>(reply.size()));
}

// Builds a reply as magic, total size, command and body. Command 19 is a batch: a count, then that
// many sub-commands, which read their arguments one after another from the same reader, so a
// sub-command must consume exactly its own.
void ReplyCommands(qvSocket* client, std::vector<uint8_t>& reply, uint32_t command, DebugReader& in) {
    reply.clear();
    DebugWriter out(reply);
    out.U32(kDebugMagic);
    // Placeholder for the size at byte offset 4, patched once the body is complete.
    out.U32(0);
    out.U32(command);
    if (command == 19) {
        int32_t n = 0;
        // 4 bytes is the least a sub-command takes, its number alone, so this bounds the loop by
        // the bytes really received.
        if (!in.S32(&n) || n < 0 || !in.CanHold(static_cast<uint32_t>(n), 4)) {
            g_pRunnerLog->Output("Debugger: request %u dropped, its count runs past its end\n", command);
            return;
        }
        out.U32(static_cast<uint32_t>(n));
        for (int32_t i = 0; i < n && !in.Failed(); ++i) {
            int32_t sub = 0;
            if (!in.S32(&sub)) break;
            out.U32(static_cast<uint32_t>(sub));
            // A batch inside a batch has its number echoed but is not run, which rules out
            // recursion.
            if (sub != 19) ReadCommand(sub, in, out);
        }
    } else {
        ReadCommand(static_cast<int32_t>(command), in, out);
    }
    // One failed read discards the reply of the whole batch, though the sub-commands before it
    // have already taken effect.
    if (in.Failed()) {
        g_pRunnerLog->Output("Debugger: request %u dropped, it is shorter than its arguments\n", command);
        return;
    }
    // The size counts the 12 header bytes too: a 20-byte body gives 32.
    out.PatchU32(4, static_cast<uint32_t>(reply.size()));
    Send(client, reply);
}

}  // namespace

// Reader and writer.

bool DebugReader::Take(void* out, size_t n) {
    // Failure is sticky: after one short read the later ones fail as well and yield zeros, so
    // callers may read several values and test Failed() once at the end. The position does not
    // move on a failure.
    if (m_failed || n > Left()) {
        m_failed = true;
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, m_bytes + m_pos, n);
    m_pos += n;
    return true;
}

bool DebugReader::U8(uint8_t* out) { return Take(out, 1); }

// Assembles the value low byte first whatever the host's byte order: 10 27 00 00 gives 0x2710, or
// 10000.
bool DebugReader::U32(uint32_t* out) {
    uint8_t b[4];
    if (!Take(b, 4)) {
        *out = 0;
        return false;
    }
    *out = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool DebugReader::S32(int32_t* out) {
    uint32_t v = 0;
    const bool ok = U32(&v);
    *out = static_cast<int32_t>(v);
    return ok;
}

// The low word comes first. If just the low word can be read, the result is 0 and not half a
// value.
bool DebugReader::U64(uint64_t* out) {
    uint32_t lo = 0, hi = 0;
    const bool ok = U32(&lo) && U32(&hi);
    *out = ok ? (static_cast<uint64_t>(hi) << 32) | lo : 0;
    return ok;
}

bool DebugReader::F64(double* out) {
    uint64_t bits = 0;
    const bool ok = U64(&bits);
    std::memcpy(out, &bits, sizeof bits);
    return ok;
}

// Reads a length and then that many bytes, with no terminator expected. A length over the limit or
// past the end fails the reader, and with it the rest of the request.
bool DebugReader::String(std::string* out) {
    uint32_t n = 0;
    out->clear();
    if (!U32(&n)) return false;
    if (n > kDebugMaxRequestString || n > Left()) {
        m_failed = true;
        return false;
    }
    out->assign(reinterpret_cast<const char*>(m_bytes + m_pos), n);
    m_pos += n;
    return true;
}

bool DebugReader::CanHold(uint32_t n, size_t itemSize) const {
    // Multiplied in 64 bits: 0x40000000 items of 4 bytes would wrap to 0 in 32 bits and pass.
    return !m_failed && static_cast<uint64_t>(n) * itemSize <= Left();
}

void DebugWriter::Profile() { Profiler::Serialise(m_bytes); }

void DebugWriter::U32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    m_bytes.insert(m_bytes.end(), b, b + 4);
}

void DebugWriter::F32(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void DebugWriter::F64(double v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    U64(bits);
}

void DebugWriter::U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}

// The length sent includes the terminating zero, unlike the one DebugReader::String takes: "abc"
// goes out as 4 followed by four bytes, an empty text as 1 and a single zero.
void DebugWriter::String(const char* text) {
    if (text == nullptr) text = "<null>";
    const size_t n = std::strlen(text);
    U32(static_cast<uint32_t>(n + 1));
    m_bytes.insert(m_bytes.end(), text, text + n + 1);
}

// The length is the unpadded one, while the data is filled with zeros to a multiple of 4: 5 bytes
// go out as the length 5, the 5 bytes and 3 zeros.
void DebugWriter::Bytes(const void* bytes, size_t n) {
    U32(static_cast<uint32_t>(n));
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (n > 0) m_bytes.insert(m_bytes.end(), p, p + n);
    while (n % 4 != 0) {
        m_bytes.push_back(0);
        ++n;
    }
}

void DebugWriter::Raw(const void* bytes, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (n > 0) m_bytes.insert(m_bytes.end(), p, p + n);
}

void DebugWriter::PatchU32(size_t position, uint32_t v) {
    // A position whose four bytes are not all written yet is ignored; patching never grows the
    // reply.
    if (position + 4 > m_bytes.size()) return;
    for (int i = 0; i < 4; ++i) m_bytes[position + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// The server.

DebugServer::~DebugServer() { Close(); }

// On failure m_server is null again, so Close and the destructor find nothing to do.
bool DebugServer::Start(int port) {
    g_pRunnerLog->Output("Creating Debugger server port:%d\n", port);
    m_server = new qvServer(false);
    if (m_server->Listen(0, port, kDebuggerClientLimit, true) != 0) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    return true;
}

void DebugServer::Close() {
    if (m_server == nullptr) return;
    // The debugger's clients have no socket-table entry: they go with their server.
    for (int i = 1; i < qvServer::kSlots; ++i) {
        qvSocket* c = m_server->m_slots[i];
        if (c == nullptr || !c->m_debugger) continue;
        // Taken out of the server before it is deleted, so that the server is not left holding a
        // dangling pointer.
        m_server->RemoveClient(c);
        c->Close();
        delete c;
    }
    delete m_server;
    m_server = nullptr;
}

// Calling it with a server already up changes nothing. When listening fails the global goes back
// to null, so a later call can try again. The ping socket's outcome does not affect the result.
bool Debug_StartServer(int port) {
    if (g_pDebugServer != nullptr) return true;
    g_pDebugServer = new DebugServer();
    if (!g_pDebugServer->Start(port)) {
        delete g_pDebugServer;
        g_pDebugServer = nullptr;
        return false;
    }
    DebuggerCreateIPSocket();
    return true;
}

void Debug_CloseServer() {
    // Must come first: the poll thread uses g_pDebugServer, and this joins it before the server is
    // deleted.
    Debug_EndModal();
    delete g_pDebugServer;
    g_pDebugServer = nullptr;
    g_DebugLink.connected = false;
    g_VMDebuggerAttached = false;
    DebuggerDestroyIPSocket();
    // The consoles stop mirroring lines to the debugger; a game started later in this process
    // starts its own server.
    g_bDebuggerListening = false;
    g_RunnerEntry.waitingForDebugger = false;
}

void DebuggerCreateIPSocket() {
    if (g_RunnerOptions.debugIPHost.empty()) return;
    g_pUserConsole->Output("DebuggerCreateIPSocket\n");
    g_DebugLink.pingSocket = Network_CreateDatagramSocket();
    // A negative id means no socket could be made; the server then runs without pings.
    g_DebugLink.pingActive = g_DebugLink.pingSocket >= 0;
    g_DebugLink.lastPing = 0;
}

void DebuggerDestroyIPSocket() {
    if (g_DebugLink.pingSocket < 0) return;
    g_pUserConsole->Output("DebuggerDestroyIPSocket %d\n", g_DebugLink.pingSocket);
    Network_DestroySocket(g_DebugLink.pingSocket);
    g_DebugLink.pingSocket = -1;
    g_DebugLink.pingActive = false;
}

// The link's state.

void Debug_OnConnect(bool connected) {
    g_DebugLink.connected = connected;
    // While a debugger is connected the interpreter runs its debug loop, which stops at
    // breakpoints and steps; none is left from an earlier debugger.
    Breakpoint_Reset();
    VM_DebugEndStep();
    DebugHandle_Reset();
    // Set after breakpoints, steps and handles are reset, so the interpreter's debug loop does not
    // start on leftovers.
    g_VMDebuggerAttached = connected;
    if (connected) {
        g_pUserConsole->Output("Debugger connected\n");
    } else {
        g_pUserConsole->Output("Debugger disconnected\n");
        // A status request may have switched pacing off or profiling on; without a debugger nobody
        // would switch them back.
        g_bFramePacing = true;
        Profiler::SetEnabled(false);
    }
}

bool Debug_IsConnected() { return g_DebugLink.connected; }

void Debug_CountFrame(float framesPerSecond) {
    std::lock_guard<std::mutex> lock(s_logLock);
    g_DebugLink.frameRateSum += framesPerSecond;
    ++g_DebugLink.frameCount;
}

// Clearing g_bDebuggerPaused is what lets Debug_PausedLoop return. Either direction also cancels a
// step in progress.
void Debug_SetPaused(bool paused) {
    Profiler::Suspend(paused);
    g_bDebuggerPaused = paused;
    ClearStep();
    if (!paused && !Debug_OnModalThread()) Window_BringToFront();
}

// Resumes without Debug_SetPaused, which would end the step just started. s_stepAsked tells the
// paused loop that this was a step and not a plain resume.
void Debug_SetStepMode(int32_t kind) {
    VM_DebugStartStep(kind);
    g_bDebuggerPaused = false;
    s_stepAsked = true;
}

void Debug_OnBreak(VMContext*) {
    // With no debugger connected there would be nobody to resume the game, so the break is passed
    // over.
    if (!g_DebugLink.connected) return;
    Debug_PausedLoop();
}

void Debug_SetPendingError(const char* text) {
    std::lock_guard<std::mutex> lock(s_logLock);
    s_pendingError = text != nullptr ? text : "";
}

void Debug_ShowError(const char* text) {
    Debug_SetPendingError(text);
    Debug_PausedLoop();
    // Drops the text if it was not collected during the pause, so it does not turn up in a later
    // one.
    Debug_SetPendingError(nullptr);
}

void Debug_ClientDisconnected() {
    // Resuming releases a main thread waiting in the paused loop for a debugger that is gone.
    Debug_SetPaused(false);
    Debug_OnConnect(false);
}

void Debug_WriteLog(DebugWriter& out) {
    std::lock_guard<std::mutex> lock(s_logLock);
    out.String(s_log.c_str());
    // Cleared under the same lock as the copy, so a line added by another thread cannot be lost
    // between the two.
    s_log.clear();
}

void Debug_WriteErrorText(DebugWriter& out) {
    std::lock_guard<std::mutex> lock(s_logLock);
    out.String(s_pendingError.c_str());
    s_pendingError.clear();
}

// Estimates the game's own memory by taking the link's log, reply and receive buffers off the heap
// total. The result is held to 32 bits: 5000000000 bytes are reported as 4294967295, and a heap
// smaller than the buffers as 0. The caller must not hold s_logLock.
uint32_t Debug_MemoryInUse() {
    size_t own = 0;
    {
        std::lock_guard<std::mutex> lock(s_logLock);
        own += s_log.capacity();
    }
    if (g_pDebugServer != nullptr && g_pDebugServer->Server() != nullptr) {
        const qvServer* server = g_pDebugServer->Server();
        own += server->DebugReplyBytes();
        for (int i = 1; i < qvServer::kSlots; ++i) {
            const qvSocket* c = server->m_slots[i];
            if (c != nullptr && c->m_debugger) own += c->m_receive.capacity();
        }
    }
    const size_t heap = Host_HeapBytesInUse();
    const size_t game = heap > own ? heap - own : 0;
    return game > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(game);
}

void Debug_PickInstance() {
    const MouseDevice& mouse = g_Input.pendingMouse;
    const bool down = mouse.down[0] != 0;
    // Acts on changes of the button alone, so holding it down picks once. A release keeps the last
    // pick.
    if (down == g_DebugLink.pickerButtonDown) return;
    g_DebugLink.pickerButtonDown = down;
    if (!down) return;
    // Stays -1 when the press hits nothing or there is no room, which replaces an earlier pick.
    // Where instances overlap, the first hit in the active list wins.
    int32_t picked = -1;
    if (Run_Room != nullptr) {
        int32_t x = 0, y = 0;
        Window_ToRoomThroughViews(mouse.x, mouse.y, &x, &y);
        for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next) {
            if (Instance_MarkedOrDeactivated(i)) continue;
            if (Instance_CollisionPoint(i, static_cast<float>(x), static_cast<float>(y), true)) {
                picked = i->id;
                break;
            }
        }
    }
    g_DebugLink.pickedInstance = picked;
}

void Debug_AppendLog(const char* text) {
    if (text == nullptr) return;
    std::lock_guard<std::mutex> lock(s_logLock);
    const size_t n = std::strlen(text);
    // Also keeps the subtraction below from wrapping. With 32760 bytes held, a 20-byte line is cut
    // to 6; later lines are dropped until Debug_WriteLog empties the log.
    if (s_log.size() >= kLogLimit) return;
    s_log.append(text, std::min(n, kLogLimit - s_log.size()));
}

// The polls.

void Debug_Tick() {
    // Inside a watch the interpreter's tick only keeps its time.
    if (Debug_InWatch()) {
        Debug_WatchTick();
        return;
    }
    if (g_pDebugServer == nullptr) return;
    g_DebugLink.lastPoll = Timing_Time();
    PollServer();
    if (g_RunnerEntry.waitingForDebugger && !g_bDebuggerPaused) {
        // Cleared before the room starts, so a tick made during that start cannot start it a
        // second time.
        g_RunnerEntry.waitingForDebugger = false;
        Run_StartFirstRoom();
        g_bDebuggerPaused = false;
    }
    if (g_DebugLink.pingActive) PingIP();
    // Paused ticks return before the frame is counted, which keeps them out of the average rate.
    if (g_bDebuggerPaused) {
        Debug_PickInstance();
        return;
    }
    Debug_CountFrame(static_cast<float>(g_RunnerGameState.fps));
}

// Holds the calling thread until the debugger lets go: returns 1 for a step, and 0 for a resume, a
// closed server or the end of the game.
int Debug_PausedLoop() {
    g_bDebuggerPaused = true;
    s_stepAsked = false;
    for (;;) {
        Debug_PickInstance();
        g_DebugLink.lastPoll = Timing_Time();
        ProcessMessages();
        PollServer();
        // Tested before the paused flag, because a step clears that flag too and would otherwise
        // be returned as a resume.
        if (s_stepAsked) {
            s_stepAsked = false;
            return 1;
        }
        if (!g_bDebuggerPaused || g_pDebugServer == nullptr || !g_bRunning) return 0;
        // Nothing to do until the debugger speaks: wait on the server's sockets, waking at least
        // every 16 ms for the window's messages.
        if (qvServer* server = g_pDebugServer->Server()) server->WaitForInput(kPausedWaitMs);
    }
}

void Debug_BeginModal() {
    Profiler::Suspend(true);
    if (s_modalThread != nullptr) return;
    s_stepAsked = false;
    {
        std::lock_guard<std::mutex> lock(s_modalLock);
        // Reset before the thread starts; a stop left from the previous dialog would end it after
        // one poll.
        s_modalStop = false;
    }
    s_modalThread = new std::thread([] {
        // Has to run on the new thread itself, since the mark is asked for by the thread serving a
        // request.
        Debug_SetOnModalThread(true);
        for (;;) {
            PollServer();
            {
                std::lock_guard<std::mutex> lock(s_modalLock);
                if (s_modalStop) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });
}

void Debug_EndModal() {
    if (s_modalThread == nullptr) return;
    // A request served during the dialog may have paused or resumed the game, so the profiler
    // follows the current flag.
    Profiler::Suspend(g_bDebuggerPaused);
    {
        std::lock_guard<std::mutex> lock(s_modalLock);
        s_modalStop = true;
    }
    // Joined with s_modalLock released: the thread needs that lock to see the stop flag, and
    // holding it here would deadlock.
    s_modalThread->join();
    delete s_modalThread;
    s_modalThread = nullptr;
}

// The requests.

void ProcessDebugPacket(qvSocket* client, std::vector<uint8_t>& reply, const uint8_t* packet, int size) {
    if (packet == nullptr || size < static_cast<int>(kDebugHeaderSize)) return;
    DebugReader in(packet, static_cast<size_t>(size));
    uint32_t magic = 0, tag = 0, total = 0, command = 0;
    in.U32(&magic);
    in.U32(&tag);
    in.U32(&total);
    in.U32(&command);
    if (magic != kDebugMagic || tag != kDebugHeaderTag) return;
    // The header's size bounds the request: bytes past it are not the request's.
    if (total < kDebugHeaderSize || total > static_cast<uint32_t>(size)) {
        g_pRunnerLog->Output("Debugger: request %u dropped, its size %u does not match the %d bytes read\n", command,
                             total, size);
        return;
    }
    // Covers the arguments alone. The size check above keeps this subtraction from wrapping to a
    // huge length.
    DebugReader args(packet + kDebugHeaderSize, total - kDebugHeaderSize);
    switch (command) {
        case 1:
        case 7:
        case 8:
        case 10:
        case 11:
        case 12:
        case 13:
        case 16:
        case 17:
        case 18:
        case 19: ReplyCommands(client, reply, command, args); break;
        case 2: Debug_SendGameStructure(client, reply); break;
        case 3: Debug_SetPaused(true); break;
        case 4: Debug_SetPaused(false); break;
        case 6: {
            uint32_t kind = 0;
            // Too short a request leaves both the pause and the step state as they were.
            if (!args.U32(&kind)) {
                g_pRunnerLog->Output("Debugger: request %u dropped, it is shorter than its arguments\n", command);
                break;
            }
            Debug_SetStepMode(static_cast<int32_t>(kind));
            break;
        }
        case 9: CmdBreakpoints(args); break;
        // Just records the change; the room is not restarted while the packet is being handled.
        case 14: RoomChangeCode = kRoomChangeRestart; break;
        case 15: {
            reply.clear();
            DebugWriter out(reply);
            out.U32(kDebugMagic);
            // The reply has a fixed size, four words of 4 bytes, so nothing needs patching. With
            // nothing picked, the -1 goes out as 0xFFFFFFFF.
            out.U32(16);
            out.U32(15);
            out.U32(static_cast<uint32_t>(g_DebugLink.pickedInstance));
            Send(client, reply);
            break;
        }
        default:
            g_pUserConsole->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int>(command));
            break;
    }
}
