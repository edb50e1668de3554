// Games of the network tests: one object whose create, step and networking events run the test's
// code, a networking event that prints every event's values on one line (and a data event's
// payload as a text), free ports, and runs of a server and a client runner side by side.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

namespace net_test {

using namespace e2e;

// Ports for the games of the tests, which bind them themselves some time after they are chosen.
// A port the system handed out and took back may go to any other process in the meantime (its
// next outgoing connection, another test's FreePort): so the ports come from outside the system's
// range for such ports, and each is claimed for the life of this test process with a lock on a
// file named after it, which every test process of the machine honours. A port some process
// holds already (TCP or UDP) is passed over. The search starts at a place drawn from the process
// id, so that test processes run side by side seldom meet.
inline int FreePort() {
    static std::mutex guard;
    static std::vector<int> heldLocks;  // kept open until the process ends
    static int next = -1;
    const std::lock_guard<std::mutex> lock(guard);
    int ephemeralLow = 32768, ephemeralHigh = 60999;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d %d", &ephemeralLow, &ephemeralHigh) != 2) ephemeralLow = 32768, ephemeralHigh = 60999;
        std::fclose(f);
    }
    // The ports below the system's range, from 10000, or above it when that leaves too few.
    int low = 10000, high = ephemeralLow - 1;
    if (high - low < 2000) low = ephemeralHigh + 1, high = 65535;
    if (high - low < 100) return 0;
    const int span = high - low + 1;
    if (next < 0) next = static_cast<int>((static_cast<unsigned>(::getpid()) * 97u) % static_cast<unsigned>(span));
    const std::string folder = std::filesystem::temp_directory_path().string() + "/korvane-test-ports";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    auto bindable = [](int type, int port) {
        const int s = ::socket(AF_INET, type, 0);
        if (s < 0) return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons(static_cast<uint16_t>(port));
        const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    };
    for (int tried = 0; tried < span; ++tried) {
        const int port = low + next;
        next = (next + 1) % span;
        const std::string path = folder + "/" + std::to_string(port);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        if (!bindable(SOCK_STREAM, port) || !bindable(SOCK_DGRAM, port)) {
            ::close(fd);
            continue;
        }
        heldLocks.push_back(fd);
        return port;
    }
    return 0;
}

inline std::string Global(const std::string& name) { return Var("global.$" + name); }
inline std::string SetGlobal(const std::string& name, const std::string& value) {
    return value + Store("global.$" + name);
}
// The value of key in async_load.
inline std::string Key(const std::string& key) {
    return Call("ds_map_find_value", {Var("self.$async_load"), Text(key)});
}
// value == n (a number) as a bool on the stack, and a branch past body when it is not.
inline std::string IfNumber(const std::string& value, int n, const std::string& body, const std::string& label) {
    return value + "    push.i " + std::to_string(n) + "\n    set.i.v eq\n    bf " + label + "\n" + body + label +
           ":\n";
}
inline std::string IfText(const std::string& value, const std::string& text, const std::string& body,
                          const std::string& label) {
    return value + Text(text) + "    set.v.v eq\n    bf " + label + "\n" + body + label + ":\n";
}
inline std::string Concat(std::initializer_list<std::string> parts) {
    std::string out;
    bool first = true;
    for (const std::string& p : parts) {
        out += p;
        if (!first) out += "    add.v.v\n";
        first = false;
    }
    return out;
}
inline std::string Str(const std::string& value) { return Call("string", {value}); }

// Writes a text (with its NUL) at the start of global.buf, then sends it with the built-in
// (network_send_packet or network_send_raw) on the socket value.
inline std::string SendText(const std::string& builtin, const std::string& socket, const std::string& text) {
    return Do("buffer_seek", {Global("buf"), Num(0), Num(0)}) +
           Do("buffer_write", {Global("buf"), "    push.i buffer_string\n    conv.i.v\n", Text(text)}) +
           Do(builtin, {socket, Global("buf"), Call("buffer_tell", {Global("buf")})});
}
inline std::string SendUdpTo(const std::string& builtin, const std::string& socket, const std::string& host,
                             const std::string& port, const std::string& text) {
    return Do("buffer_seek", {Global("buf"), Num(0), Num(0)}) +
           Do("buffer_write", {Global("buf"), "    push.i buffer_string\n    conv.i.v\n", Text(text)}) +
           Show(Concat({Text("sent "), Str(Call(builtin, {socket, host, port, Global("buf"),
                                                          Call("buffer_tell", {Global("buf")})}))}));
}

// The line every networking event prints, then its payload for a data event.
inline std::string PrintEvent() {
    std::string line = Text("net");
    for (const char* k : {"type", "id", "socket", "port", "ip", "size", "succeeded"})
        line += Text(std::string(" ") + k + "=") + "    add.v.v\n" + Str(Key(k)) + "    add.v.v\n";
    return Show(line) + IfNumber(Key("type"), 3,
                                 SetGlobal("other", Call("buffer_read",
                                                         {Key("buffer"), "    push.i buffer_string\n    conv.i.v\n"})) +
                                     Show(Concat({Text("data "), Global("other")})),
                                 "print_data");
}

// A game of one object: `create` and `step` run in its events (the step counts global.steps and
// ends the game after `limit` steps), `async` after the event line in its networking event.
// Globals sock, srv, buf, steps, state, n, other, sock2, t0 and longest are declared; buf is a grow
// buffer from the start.
inline std::string NetGame(const std::string& create, const std::string& step, const std::string& async,
                           int limit = 600) {
    const std::string header =
        "format 16\nname \"NetTest\"\nvariable global sock\nvariable global srv\nvariable global buf\n"
        "variable global steps\nvariable global state\nvariable global n\nvariable global other\nvariable global "
        "sock2\nvariable global t0\nvariable global longest\n";
    const std::string createCode = SetGlobal("steps", Num(0)) + SetGlobal("state", Num(0)) + SetGlobal("n", Num(0)) +
                                   SetGlobal("other", Text("")) +
                                   SetGlobal("buf", CallInts("buffer_create", {256, 1, 1})) + create;
    const std::string stepCode = Increment("steps") + Global("steps") + "    push.i " + std::to_string(limit) +
                                 "\n    set.i.v gt\n    bf not_over\n" + Say("time over") + Do("game_end") +
                                 "not_over:\n" + step;
    return header + "code\n" + Entry("net_create", createCode) + Entry("net_step", stepCode) +
           Entry("net_async", PrintEvent() + async) +
           "end\nobjects\nobject obj_net\n  event create code=net_create\n  event step code=net_step\n"
           "  event other networking code=net_async\nend\nrooms\nroom first speed=60\n  instance obj_net 0 0\n"
           "end\nroom_order first\n";
}

// The output with each run-time error report cut to one line "ERROR: message".
inline std::string ShortErrors(const std::string& out) {
    std::string s;
    const std::vector<std::string> lines = Lines(out);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("ERROR!!! ::", 0) != 0) {
            s += lines[i] + "\n";
            continue;
        }
        std::string message;
        size_t j = i + 1;
        for (; j < lines.size() && lines[j].rfind("####", 0) != 0; ++j)
            if (j + 1 < lines.size() && lines[j + 1].rfind("at ", 0) == 0) message = lines[j];
        s += "ERROR: " + message + "\n";
        i = j;
        if (i + 1 < lines.size() && lines[i + 1].empty()) ++i;
    }
    return s;
}

// A run of a game: its -output log, exit code and runner log.
struct NetRun {
    int exitCode = -1;
    std::string out;
    std::string log;
};
inline NetRun RunGame(const std::string& description, const std::vector<std::string>& args = {},
                      const std::vector<std::string>& env = {}) {
    runner_test::GameFolder folder;
    if (!folder.Describe(description)) return {};
    const runner_test::GameRun r = folder.Play({args, env, {}, true});
    return {r.exitCode, r.out, folder.RunnerLog()};
}

// Waits until something has bound the port (TCP or UDP), at most thirty seconds (a sanitizer
// build on a busy machine can take over ten to start): a game server that has started.
inline bool WaitForPortTaken(int port) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const int type : {SOCK_STREAM, SOCK_DGRAM}) {
            const int s = ::socket(AF_INET, type, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_ANY);
            a.sin_port = htons(static_cast<uint16_t>(port));
            const bool taken = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
            ::close(s);
            if (taken) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Runs the server game, then the client game once the server's port is taken; both end
// themselves.
struct PairRun {
    NetRun server, client;
};
inline PairRun RunPair(int port, const std::string& serverGame, const std::string& clientGame,
                       const std::vector<std::string>& serverArgs = {},
                       const std::vector<std::string>& clientArgs = {}) {
    PairRun r;
    auto server = std::async(std::launch::async, [&] { return RunGame(serverGame, serverArgs); });
    EXPECT_TRUE(WaitForPortTaken(port)) << "the server did not start";
    r.client = RunGame(clientGame, clientArgs);
    r.server = server.get();
    return r;
}

}  // namespace net_test
