// The HTTP server of the request tests (http_server.py beside this file) in a process of its
// own on a free port of 127.0.0.1, plain or behind TLS with a certificate made for the run, and
// small writers of games that make requests and print their HTTP events.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

extern char** environ;

namespace http_test {

class HttpTestServer {
public:
    // tls: the server speaks TLS with a certificate for localhost and 127.0.0.1 made now.
    explicit HttpTestServer(bool tls = false) {
        const std::string dir = m_dir.Path();
        if (tls) {
            m_cert = dir + "/cert.pem";
            const std::string key = dir + "/key.pem";
            const std::string cmd =
                "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -addext "
                "subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
                key + " -out " + m_cert + " >/dev/null 2>&1";
            if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "openssl could not make the test certificate";
            Spawn({"python3", ServerScript(), Log(), "--tls", m_cert, key});
        } else {
            Spawn({"python3", ServerScript(), Log()});
        }
    }
    ~HttpTestServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_out != nullptr) std::fclose(m_out);
    }
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int Port() const { return m_port; }
    // The address of a behaviour ("/text", "/chunked?size=10"...).
    std::string Url(const std::string& path, const char* scheme = "http", const char* host = "127.0.0.1") const {
        return std::string(scheme) + "://" + host + ":" + std::to_string(m_port) + path;
    }
    const std::string& CertFile() const { return m_cert; }
    // The requests that arrived, one "arrive PATH" a line.
    std::string Arrivals() const { return runner_test::ReadText(Log()); }

private:
    static std::string ServerScript() { return std::string(KORVANE_SOURCE_DIR) + "/tests/net/http_server.py"; }
    std::string Log() const { return m_dir / "arrivals.log"; }

    void Spawn(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe(fds) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ) != 0) {
            ADD_FAILURE() << "python3 could not be started";
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_out = ::fdopen(fds[0], "r");
        char line[64] = "";
        if (m_out == nullptr || std::fgets(line, sizeof line, m_out) == nullptr) {
            ADD_FAILURE() << "the test server printed no port";
            return;
        }
        m_port = std::atoi(line);
    }

    runner_test::TempDir m_dir;
    std::string m_cert;
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
    int m_port = 0;
};

// A port of 127.0.0.1 on which nothing listens (bound for a moment, then closed).
inline int ClosedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) != 0)
        ADD_FAILURE() << "no free port";
    const int port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// The text of a value of async_load.
inline std::string Async(const std::string& key) {
    return e2e::Call("string", {e2e::Call("ds_map_find_value", {e2e::Var("self.$async_load"), e2e::Text(key)})});
}
// The text of a response header of the event.
inline std::string Header(const std::string& name) {
    return e2e::Call(
        "string",
        {e2e::Call("ds_map_find_value",
                   {e2e::Call("ds_map_find_value", {e2e::Var("self.$async_load"), e2e::Text("response_headers")}),
                    e2e::Text(name)})});
}
// Texts joined into one value: "a b c".
inline std::string Joined(const std::vector<std::string>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        out += e2e::Call("string", {values[i]});
        if (i > 0) out += "    add.v.v\n";
        if (i + 1 < values.size()) out += e2e::Text(" ") + "    add.v.v\n";
    }
    return out;
}

// A game whose one instance runs `start` in its create event, prints `line` for every finished
// HTTP event (and `progress` for every progress event, "status" 1), and ends when `events`
// finished events have arrived, or after `steps` steps ("timeout"). `more` adds code entries,
// `extraEvents` event lines of the instance (e.g. the image-loaded event).
struct HttpGameSpec {
    std::string start;
    std::string line;
    std::string progress;
    int events = 1;
    int steps = 600;
    std::string more;
    std::string extraEvents;
    std::string eachStep;
};

inline std::string HttpGame(const HttpGameSpec& g) {
    using namespace e2e;
    const std::string status =
        Call("ds_map_find_value", {Var("self.$async_load"), Text("status")}) + "    push.i 1\n    set.i.v eq\n";
    const std::string http = status + "    bf finished\n" + g.progress + "    b done\nfinished:\n" +
                             (g.line.empty() ? std::string() : Show(g.line)) + Increment("done") +
                             IfGlobal("done", g.events, Do("game_end"), "all_done") + "done:\n";
    const std::string create = Set("global.$done", Num(0)) + Set("global.$steps", Num(0)) + g.start;
    const std::string step =
        Increment("steps") + g.eachStep + IfGlobal("steps", g.steps, Say("timeout") + Do("game_end"), "late");
    return "format 16\nname \"HttpGame\"\nvariable global done slot=0\nvariable global steps slot=1\n"
           "variable global a slot=2\nvariable global b slot=3\nvariable global m slot=4\nvariable global c slot=5\n"
           "code\n" +
           Entry("ctl_create", create) + Entry("ctl_step", step) + Entry("ctl_http", http) + g.more +
           "end\nobjects\nobject obj_ctl\n  event create code=ctl_create\n  event step normal code=ctl_step\n"
           "  event other http code=ctl_http\n" +
           g.extraEvents + "end\nrooms\nroom first\n  instance obj_ctl 0 0\nend\nroom_order first\n";
}

}  // namespace http_test
