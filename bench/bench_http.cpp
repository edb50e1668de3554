// HTTP through the whole runner against curl on the same addresses of a local Python server
// (tests/net/http_server.py): http_get_file of chunked bodies of 1, 16 and 128 MiB beside
// `curl -o`, and 1,000 small GETs made at once (eight run at a time) beside
// `curl --parallel --parallel-max 8`. Each figure is the median of BENCH_RUNS runs (3), the two
// sides taking turns.
//
// Like is compared with like: each side's start and end are taken off its figures.
// - Runner CPU: the run's CPU seconds (user and system, all threads) less those of the same game
//   making no request (whose start readies the HTTP library as every game calling the HTTP
//   built-ins does), less what the game's steps cost meanwhile (measured on a game waiting two
//   seconds for a silent server).
// - Runner wall: what the game sees, from the request to its HTTP event, timed by the game
//   itself (get_timer). The game sees the event in its first step after the transfer has ended:
//   at 60 steps a second no request made in one step is seen before the next one, 16.7 ms later;
//   that floor is printed. The wall at 1,000 steps a second shows the transfer without it.
// - curl: the run less curl's own start and end (its reading of file:///dev/null).
// The aims: downloads within 1.3x curl's CPU and wall time, growing linearly with size; small
// GETs within 2x curl's CPU a request.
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

// A game whose create code notes the time and runs `start`, and which ends when `events` HTTP
// events have finished (or, with `endAtStep`, in its first step), printing the microseconds since.
std::string Game(const std::string& start, int events, int speed = 60, bool endAtStep = false) {
    const std::string report =
        "    call.i get_timer 0\n    push.v global.$t0\n    sub.v.v\n"
        "    call.i show_debug_message 1\n    popz.v\n    call.i game_end 0\n    popz.v\n";
    return "format 16\nname \"BenchHttp\"\nvariable global done slot=0\nvariable global t0 slot=1\ncode\n"
           ".code ctl_create\n    push.i 0\n    conv.i.v\n    pop.v.v global.$done\n"
           "    call.i get_timer 0\n    pop.v.v global.$t0\n" +
           start +
           "    exit.i\n.code ctl_http\n"
           "    push.s \"status\"\n    conv.s.v\n    push.v self.$async_load\n    call.i ds_map_find_value 2\n"
           "    push.i 1\n    set.i.v eq\n    bt progress\n"
           "    push.v global.$done\n    push.i 1\n    add.i.v\n    pop.v.v global.$done\n"
           "    push.v global.$done\n    push.i " +
           std::to_string(events) + "\n    set.i.v lt\n    bt progress\n" + report +
           "progress:\n    exit.i\n.code ctl_step\n" + (endAtStep ? report : std::string()) +
           "    exit.i\nend\n"
           "objects\nobject obj_ctl\n  event create code=ctl_create\n  event other http code=ctl_http\n"
           "  event step code=ctl_step\nend\n"
           "rooms\nroom bench_room speed=" +
           std::to_string(speed) + "\n  instance obj_ctl 0 0\nend\nroom_order bench_room\n";
}

std::string Call(const std::string& name, const std::vector<std::string>& texts) {
    std::string out;
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) out += "    push.s \"" + *it + "\"\n    conv.s.v\n";
    return out + "    call.i " + name + " " + std::to_string(texts.size()) + "\n    popz.v\n";
}

// Builds the game into its own folder (which is also its save area's home).
bool Write(const std::string& dir, const std::string& description) {
    std::filesystem::create_directories(dir);
    CGameBuilder b;
    std::string error;
    if (!GameDesc_Parse(description, b, &error) || !b.WriteFile(dir + "/data.win", &error)) {
        std::fprintf(stderr, "bench game: %s\n", error.c_str());
        return false;
    }
    return true;
}

// A run of the runner: its process's cost and the seconds the game timed itself.
struct GameCost {
    double cpu = 0;
    double wall = 0;
    double seen = 0;
};

GameCost RunGame(const std::string& dir) {
    std::filesystem::remove(dir + "/out.log");
    const Cost c = Run({bench_runner::RunnerPath(), "-game", dir + "/data.win", "-headless", "-output",
                        dir + "/out.log", "-debugoutput", dir + "/runner.log"},
                       {"ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + dir, "HOME=" + dir, "PATH=/usr/bin:/bin"});
    // The game's last line: the microseconds from its request to its event.
    const std::string out = bench_runner::ReadAll(dir + "/out.log");
    const size_t end = out.find_last_not_of("\r\n");
    const size_t begin = end == std::string::npos ? std::string::npos : out.find_last_of('\n', end);
    const double us =
        end == std::string::npos ? -1e6 : std::atof(out.c_str() + (begin == std::string::npos ? 0 : begin + 1));
    if (us < 0) std::fprintf(stderr, "the game printed no time\n");
    return {c.cpu, c.wall, us * 1e-6};
}

GameCost Median(const std::vector<GameCost>& runs) {
    std::vector<double> cpu, wall, seen;
    for (const GameCost& c : runs) {
        cpu.push_back(c.cpu);
        wall.push_back(c.wall);
        seen.push_back(c.seen);
    }
    return {bench_runner::Median(cpu), bench_runner::Median(wall), bench_runner::Median(seen)};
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

    // The start and end of each side alone, and what the runner's steps cost while a game waits.
    // Every runner game below calls http_get_file or http_get, so its start readies the library;
    // the game making no request ("idle") ends in its first step. Each run of a case is paired
    // with a run of its side's start and end, taken in turns, and the medians are of the pairs'
    // differences.
    const std::string none = Call("http_get_file", {"ftp://none", "dl.bin"});
    const std::string idleDir = dir + "/idle";
    Write(idleDir, Game(none, 1, 60, true));
    auto measure = [&](const std::string& name, const std::string& description) {
        std::vector<GameCost> v;
        v.reserve(runs);
        const std::string where = (std::filesystem::path(dir) / name).string();
        Write(where, description);
        for (int i = 0; i < runs; ++i) v.push_back(RunGame(where));
        return Median(v);
    };
    const GameCost plain = measure("plain", Game("", 1, 60, true));
    const GameCost idle = measure("idle", Game(none, 1, 60, true));
    const GameCost fast = measure("fast", Game(none, 1, 1000, true));
    const GameCost wait = measure("wait", Game(Call("http_get", {base + "/silent?for=2"}), 1));
    const double stepCpuPerSecond = std::max(0.0, (wait.cpu - idle.cpu) / std::max(0.1, wait.seen - idle.seen));
    auto curlStart = [&] { return Run({"curl", "-s", "-o", dir + "/curl.bin", "file:///dev/null"}, env); };
    std::vector<Cost> curlStarts;
    curlStarts.reserve(static_cast<size_t>(runs));
    for (int i = 0; i < runs; ++i) curlStarts.push_back(curlStart());
    const Cost curl0 = Median(curlStarts);
    std::printf(
        "runner start and end: cpu %.3f s, wall %.3f s (%.3f s and %.3f s more than a game without HTTP built-ins:\n"
        "  the HTTP library readied beside the start)\n"
        "runner steps while a game waits: cpu %.3f s a second\n"
        "the step floor, from a request to the game's next step: %.1f ms at 60 steps a second, %.1f ms at 1000\n"
        "curl start and end (file:///dev/null): cpu %.3f s, wall %.3f s\n"
        "(each side's start and end and the runner's steps are taken off its figures below; wall x @1000\n"
        " compares the runner's wall at 1000 steps a second)\n\n",
        idle.cpu, idle.wall, idle.cpu - plain.cpu, idle.wall - plain.wall, stepCpuPerSecond, idle.seen * 1e3,
        fast.seen * 1e3, curl0.cpu, curl0.wall);
    // A run less its paired start: the runner's wall is what its game saw.
    auto netRunner = [&](const GameCost& g, const GameCost& base) {
        return Cost{g.cpu - base.cpu - stepCpuPerSecond * std::max(0.0, g.seen - base.seen), g.seen};
    };
    auto netCurl = [&](const Cost& c, const Cost& base) { return Cost{c.cpu - base.cpu, c.wall - base.wall}; };

    std::printf("%-30s %9s %9s %9s %9s %9s %7s %7s %7s\n", "case", "run cpu", "run wall", "wall@1000", "curl cpu",
                "curl wall", "cpu x", "wall x", "@1000 x");
    for (const int mib : {1, 16, 128}) {
        const std::string url = base + "/chunked?size=" + std::to_string(mib << 20) + "&piece=65536";
        Write(dir + "/at60", Game(Call("http_get_file", {url, "dl.bin"}), 1));
        Write(dir + "/at1000", Game(Call("http_get_file", {url, "dl.bin"}), 1, 1000));
        std::vector<Cost> ours, theirs;
        std::vector<double> quick;
        for (int i = 0; i < runs; ++i) {
            const GameCost base0 = RunGame(idleDir);
            ours.push_back(netRunner(RunGame(dir + "/at60"), base0));
            const Cost start0 = curlStart();
            theirs.push_back(netCurl(Run({"curl", "-s", "-o", dir + "/curl.bin", url}, env), start0));
            quick.push_back(RunGame(dir + "/at1000").seen);
        }
        const Cost a = Median(ours), b = Median(theirs);
        const double q = bench_runner::Median(quick);
        const std::string name = "http_get_file " + std::to_string(mib) + " MiB chunked";
        std::printf("%-30s %9.4f %9.4f %9.4f %9.4f %9.4f %7.2f %7.2f %7.2f\n", name.c_str(), a.cpu, a.wall, q, b.cpu,
                    b.wall, a.cpu / b.cpu, a.wall / b.wall, q / b.wall);
        for (const char* where : {"/at60", "/at1000"}) {
            const auto got = std::filesystem::file_size(dir + where + "/korvane/BenchHttp/dl.bin");
            if (got != static_cast<uintmax_t>(mib) << 20) std::fprintf(stderr, "the file holds %ju bytes\n", got);
        }
    }

    // 1,000 small GETs made at once: the runner runs eight at a time.
    constexpr int kSmall = 1000;
    std::string start;
    std::string config;
    for (int i = 0; i < kSmall; ++i) {
        start += Call("http_get", {base + "/text"});
        config += "url = \"" + base + "/text\"\noutput = \"/dev/null\"\n";
    }
    Write(dir + "/small", Game(start, kSmall));
    const std::string configFile = bench_runner::WriteTemp(dir, "curl.cfg", config);
    std::vector<Cost> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        const GameCost base0 = RunGame(idleDir);
        ours.push_back(netRunner(RunGame(dir + "/small"), base0));
        const Cost start0 = curlStart();
        theirs.push_back(netCurl(
            Run({"curl", "-s", "--no-progress-meter", "--parallel", "--parallel-max", "8", "-K", configFile}, env),
            start0));
    }
    const Cost a = Median(ours), b = Median(theirs);
    std::printf("%-30s %9.4f %9.4f %9s %9.4f %9.4f %7.2f %7.2f\n", "1000 GETs, 8 at a time", a.cpu, a.wall, "", b.cpu,
                b.wall, a.cpu / b.cpu, a.wall / b.wall);
    std::printf("%-30s %9.1f %9s %9s %9.1f\n", "  cpu a request (us)", a.cpu / kSmall * 1e6, "", "",
                b.cpu / kSmall * 1e6);

    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::filesystem::remove_all(dir);
    return 0;
}
