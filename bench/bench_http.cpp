// HTTP through the whole runner against curl on the same addresses of a local Python server
// (tests/net/http_server.py): http_get_file of chunked bodies of 1, 16 and 128 MiB beside
// `curl -o`, and 1,000 small GETs made at once (eight run at a time) beside
// `curl --parallel --parallel-max 8`. Each figure is the median of BENCH_RUNS runs (3) of CPU
// seconds (user and system, of the runner or curl process alone) and wall seconds. The runner's
// own start and end are measured on the same game without requests and taken off. The aims:
// downloads within 1.3x curl's CPU and wall time, growing linearly with size; small GETs within
// 2x curl's CPU a request.
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRunner.h"
#include "GameBuilder.h"
#include "GameDesc.h"

extern char** environ;

namespace {

struct Cost {
    double cpu = 0;
    double wall = 0;
};

// Runs a program to its end: its CPU seconds and the wall seconds.
Cost Run(std::vector<std::string> args, const std::vector<std::string>& env) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = env;
    std::vector<char*> envp;
    envp.reserve(envStore.size() + 1);
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto began = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return {-1, -1};
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "%s failed (%d)\n", argv[0], status);
    return {cpu, wall};
}

Cost Median(const std::vector<Cost>& runs) {
    std::vector<double> cpu, wall;
    for (const Cost& c : runs) {
        cpu.push_back(c.cpu);
        wall.push_back(c.wall);
    }
    return {bench_runner::Median(cpu), bench_runner::Median(wall)};
}

int Runs() {
    const char* s = std::getenv("BENCH_RUNS");
    const int n = s != nullptr ? std::atoi(s) : 3;
    return n > 0 ? n : 3;
}

// A game whose create code runs `start` and which ends when `events` HTTP events have finished.
std::string Game(const std::string& start, int events) {
    return "format 16\nname \"BenchHttp\"\nvariable global done slot=0\ncode\n.code ctl_create\n"
           "    push.i 0\n    conv.i.v\n    pop.v.v global.$done\n" +
           start +
           "    exit.i\n.code ctl_http\n"
           "    push.s \"status\"\n    conv.s.v\n    push.v self.$async_load\n    call.i ds_map_find_value 2\n"
           "    push.i 1\n    set.i.v eq\n    bt progress\n"
           "    push.v global.$done\n    push.i 1\n    add.i.v\n    pop.v.v global.$done\n"
           "    push.v global.$done\n    push.i " +
           std::to_string(events) +
           "\n    set.i.v lt\n    bt progress\n    call.i game_end 0\n    popz.v\nprogress:\n    exit.i\nend\n"
           "objects\nobject obj_ctl\n  event create code=ctl_create\n  event other http code=ctl_http\nend\n"
           "rooms\nroom bench_room speed=60\n  instance obj_ctl 0 0\nend\nroom_order bench_room\n";
}

std::string Call(const std::string& name, const std::vector<std::string>& texts) {
    std::string out;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) out += "    push.s \"" + *it + "\"\n    conv.s.v\n";
    return out + "    call.i " + name + " " + std::to_string(texts.size()) + "\n    popz.v\n";
}

bool Write(const std::string& dir, const std::string& description) {
    CGameBuilder b;
    std::string error;
    if (!GameDesc_Parse(description, b, &error) || !b.WriteFile(dir + "/data.win", &error)) {
        std::fprintf(stderr, "bench game: %s\n", error.c_str());
        return false;
    }
    return true;
}

Cost RunGame(const std::string& dir) {
    return Run({bench_runner::RunnerPath(), "-game", dir + "/data.win", "-headless", "-output", dir + "/out.log",
                "-debugoutput", dir + "/runner.log"},
               {"ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + dir, "HOME=" + dir, "PATH=/usr/bin:/bin"});
}

}  // namespace

int main() {
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("bench-http-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    const std::string script = std::string(KORVANE_SOURCE_DIR) + "/tests/net/http_server.py";

    // The server on a free port.
    int fds[2];
    if (pipe(fds) != 0) return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::string log = dir + "/arrivals.log";
    std::vector<std::string> sargs = {"python3", script, log};
    std::vector<char*> sargv;
    sargv.reserve(sargs.size() + 1);
    for (std::string& a : sargs) sargv.push_back(a.data());
    sargv.push_back(nullptr);
    pid_t server = 0;
    if (posix_spawnp(&server, "python3", &actions, nullptr, sargv.data(), environ) != 0) return 1;
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[32] = "";
    if (out == nullptr || std::fgets(line, sizeof line, out) == nullptr) return 1;
    const std::string base = "http://127.0.0.1:" + std::to_string(std::atoi(line));
    const std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + dir};
    const int runs = Runs();

    // The runner's start and end alone, and what its steps cost while it waits (the headless
    // runner still draws each frame): both are taken off the runner's figures below.
    Write(dir, Game("    call.i game_end 0\n    popz.v\n", 1));
    std::vector<Cost> empty;
    empty.reserve(runs);
    for (int i = 0; i < runs; ++i) empty.push_back(RunGame(dir));
    const Cost idle = Median(empty);
    Write(dir, Game(Call("http_get", {base + "/silent?for=2"}), 1));
    std::vector<Cost> waiting;
    waiting.reserve(runs);
    for (int i = 0; i < runs; ++i) waiting.push_back(RunGame(dir));
    const Cost wait = Median(waiting);
    const double stepCpuPerSecond = std::max(0.0, (wait.cpu - idle.cpu) / std::max(0.1, wait.wall - idle.wall));
    std::printf(
        "runner start and end alone: cpu %.3f s, wall %.3f s; steps while waiting: cpu %.3f s a second\n"
        "(both taken off the runner's figures below)\n\n",
        idle.cpu, idle.wall, stepCpuPerSecond);
    auto net = [&](Cost c) {
        c.wall -= idle.wall;
        c.cpu -= idle.cpu + stepCpuPerSecond * c.wall;
        return c;
    };

    std::printf("%-34s %10s %10s %10s %10s %8s %8s\n", "case", "run cpu", "run wall", "curl cpu", "curl wall", "cpu x",
                "wall x");
    for (const int mib : {1, 16, 128}) {
        const std::string url = base + "/chunked?size=" + std::to_string(mib << 20) + "&piece=65536";
        Write(dir, Game(Call("http_get_file", {url, "dl.bin"}), 1));
        std::vector<Cost> ours, theirs;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(net(RunGame(dir)));
            theirs.push_back(Run({"curl", "-s", "-o", dir + "/curl.bin", url}, env));
        }
        const Cost a = Median(ours), b = Median(theirs);
        const std::string name = "http_get_file " + std::to_string(mib) + " MiB chunked";
        std::printf("%-34s %10.3f %10.3f %10.3f %10.3f %8.2f %8.2f\n", name.c_str(), a.cpu, a.wall, b.cpu, b.wall,
                    a.cpu / b.cpu, a.wall / b.wall);
        const auto got = std::filesystem::file_size(dir + "/korvane/BenchHttp/dl.bin");
        if (got != static_cast<uintmax_t>(mib) << 20) std::fprintf(stderr, "the file holds %ju bytes\n", got);
    }

    // 1,000 small GETs made at once: the runner runs eight at a time.
    constexpr int kSmall = 1000;
    std::string start;
    std::string config;
    for (int i = 0; i < kSmall; ++i) {
        start += Call("http_get", {base + "/text"});
        config += "url = \"" + base + "/text\"\noutput = \"/dev/null\"\n";
    }
    Write(dir, Game(start, kSmall));
    const std::string configFile = bench_runner::WriteTemp(dir, "curl.cfg", config);
    std::vector<Cost> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        ours.push_back(net(RunGame(dir)));
        theirs.push_back(
            Run({"curl", "-s", "--no-progress-meter", "--parallel", "--parallel-max", "8", "-K", configFile}, env));
    }
    const Cost a = Median(ours), b = Median(theirs);
    std::printf("%-34s %10.3f %10.3f %10.3f %10.3f %8.2f %8.2f\n", "1000 GETs, 8 at a time", a.cpu, a.wall, b.cpu,
                b.wall, a.cpu / b.cpu, a.wall / b.wall);
    std::printf("%-34s %10.1f %10s %10.1f\n", "  cpu a request (us)", a.cpu / kSmall * 1e6, "", b.cpu / kSmall * 1e6);

    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::filesystem::remove_all(dir);
    return 0;
}
