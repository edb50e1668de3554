// HTTP through the whole runner against curl on the same addresses of a local Python server
// (tests/net/http_server.py): http_get_file of chunked bodies of 1, 16 and 128 MiB beside
// `curl -o`, and 1,000 small GETs made at once (eight run at a time) beside
// `curl --parallel --parallel-max 8`. Each figure is the median of BENCH_RUNS runs (5), the
// sides taking turns.
//
// Like is compared with like: each side's start and end are taken off its figures.
// - Runner CPU: the run's CPU seconds (user and system, all threads) less those of a game that
//   runs as many steps and calls http_get_file with an address it refuses, making no request
//   (so its start readies the HTTP library, as every game calling the HTTP built-ins does). Both games end at the same
//   step, chosen from a first run so that the transfer has ended by then: the difference is the request's own cost, the
//   game's steps meanwhile taken off whole. The games make their requests a quarter of a second after their start, when
//   the library is ready (a request made at once would wait for it: a cost of the start).
// - Runner wall: what the game sees, from its request to its HTTP event, timed by the game itself
//   (get_timer). A game sees the event in its first step after the transfer has ended, and its
//   step rate is its own: at 60 steps a second that step comes up to 16.7 ms later ("wall@60",
//   the figure a 60-step game sees). "wall@1000" is the same game at 1,000 steps a second, where
//   the wait for the step is at most 1 ms: the transfer's own wall time, which the aim compares
//   with curl's.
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
#include <functional>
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
    const int n = s != nullptr ? std::atoi(s) : 5;
    return n > 0 ? n : 5;
}

// The step in which a game makes its requests: a quarter of a second after its start, when the
// HTTP library its start readies is ready (a game making a request at once would wait for that,
// a cost of its start).
int StartStep(int speed) { return std::max(1, speed / 4); }

// A game that runs `start` in its step StartStep, noting the time. Its HTTP event notes the time
// when `events` events have finished; the game ends in the first step from step `steps` on in
// which they all have, printing the steps it ran and the microseconds from its requests to the
// last event.
std::string Game(const std::string& start, int events, int steps, int speed = 60) {
    const std::string zero = "    push.i 0\n    conv.i.v\n";
    return "format 16\nname \"BenchHttp\"\nvariable global done slot=0\nvariable global t0 slot=1\n"
           "variable global seen slot=2\nvariable global steps slot=3\ncode\n"
           ".code ctl_create\n" +
           zero + "    pop.v.v global.$done\n" + zero + "    pop.v.v global.$steps\n" + zero +
           "    pop.v.v global.$seen\n" + zero + "    pop.v.v global.$t0\n    exit.i\n.code ctl_http\n" +
           "    push.s \"status\"\n    conv.s.v\n    push.v self.$async_load\n    call.i ds_map_find_value 2\n"
           "    push.i 1\n    set.i.v eq\n    bt progress\n"
           "    push.v global.$done\n    push.i 1\n    add.i.v\n    pop.v.v global.$done\n"
           "    push.v global.$done\n    push.i " +
           std::to_string(events) +
           "\n    set.i.v lt\n    bt progress\n"
           "    call.i get_timer 0\n    push.v global.$t0\n    sub.v.v\n    pop.v.v global.$seen\n"
           "progress:\n    exit.i\n.code ctl_step\n"
           "    push.v global.$steps\n    push.i 1\n    add.i.v\n    pop.v.v global.$steps\n"
           "    push.v global.$steps\n    push.i " +
           std::to_string(StartStep(speed)) +
           "\n    set.i.v lt\n    bt going\n"
           "    push.v global.$steps\n    push.i " +
           std::to_string(StartStep(speed)) +
           "\n    set.i.v gt\n    bt started\n"
           "    call.i get_timer 0\n    pop.v.v global.$t0\n" +
           start +
           "    exit.i\n"
           "started:\n    push.v global.$done\n    push.i " +
           std::to_string(events) +
           "\n    set.i.v lt\n    bt going\n"
           "    push.v global.$steps\n    push.i " +
           std::to_string(steps) +
           "\n    set.i.v lt\n    bt going\n"
           "    push.v global.$steps\n    call.i show_debug_message 1\n    popz.v\n"
           "    push.v global.$seen\n    call.i show_debug_message 1\n    popz.v\n"
           "    call.i game_end 0\n    popz.v\n"
           "going:\n    exit.i\nend\n"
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

// A run of the runner: its process's cost, the seconds the game timed itself and the steps it
// ran.
struct GameCost {
    double cpu = 0;
    double wall = 0;
    double seen = 0;
    int steps = 0;
};

GameCost RunGame(const std::string& dir) {
    std::filesystem::remove(dir + "/out.log");
    const Cost c = Run({bench_runner::RunnerPath(), "-game", dir + "/data.win", "-headless", "-output",
                        dir + "/out.log", "-debugoutput", dir + "/runner.log"},
                       {"ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + dir, "HOME=" + dir, "PATH=/usr/bin:/bin"});
    // The game's last two lines: the steps it ran, then the microseconds from its request to its
    // last event.
    std::vector<std::string> lines;
    const std::string out = bench_runner::ReadAll(dir + "/out.log");
    size_t at = 0;
    while (at < out.size()) {
        size_t next = out.find('\n', at);
        if (next == std::string::npos) next = out.size();
        if (next > at && out.find_first_not_of('\r', at) < next) lines.push_back(out.substr(at, next - at));
        at = next + 1;
    }
    if (lines.size() < 2) {
        std::fprintf(stderr, "the game printed no time\n");
        return {c.cpu, c.wall, -1, 0};
    }
    return {c.cpu, c.wall, std::atof(lines.back().c_str()) * 1e-6, std::atoi(lines[lines.size() - 2].c_str())};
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

    // Each run of a case is paired with a run of its side's start and end, taken in turns, and the
    // medians are of the pairs' differences. The runner's pair is a game running as many steps
    // whose call of http_get_file names an address the built-in refuses ("ftp://": no request),
    // so that its start readies the library as well.
    const std::string none = Call("http_get_file", {"ftp://none", "dl.bin"});
    auto curlStart = [&] { return Run({"curl", "-s", "-o", dir + "/curl.bin", "file:///dev/null"}, env); };
    {
        std::vector<GameCost> plain, idle;
        std::vector<Cost> curl0;
        Write(dir + "/plain", Game("", 0, StartStep(60) + 1));
        Write(dir + "/idle", Game(none, 0, StartStep(60) + 1));
        Write(dir + "/empty60", Game(Call("http_get", {base + "/empty"}), 1, 1));
        Write(dir + "/empty1000", Game(Call("http_get", {base + "/empty"}), 1, 1, 1000));
        for (int i = 0; i < runs; ++i) {
            plain.push_back(RunGame(dir + "/plain"));
            idle.push_back(RunGame(dir + "/idle"));
            curl0.push_back(curlStart());
        }
        const GameCost p = Median(plain), q = Median(idle);
        const Cost c = Median(curl0);
        std::printf(
            "runner start and end: cpu %.3f s, wall %.3f s (%.3f s and %.3f s more than a game without HTTP "
            "built-ins:\n  the HTTP library readied beside the start)\n"
            "an empty body, from the request to its event: %.1f ms at 60 steps a second, %.1f ms at 1000\n"
            "curl start and end (file:///dev/null): cpu %.3f s, wall %.3f s\n"
            "(each side's start and end, and the runner's steps, are taken off its figures below)\n"
            "wall@60: what a game at 60 steps a second sees, its wait for the next step included;\n"
            "wall@1000: the same at 1000 steps a second, the wait at most 1 ms: the transfer's own time,\n"
            "  which the aim compares with curl's (\"wall x\"; \"@60 x\" compares the 60-step figure)\n\n",
            q.cpu, q.wall, q.cpu - p.cpu, q.wall - p.wall, RunGame(dir + "/empty60").seen * 1e3,
            RunGame(dir + "/empty1000").seen * 1e3, c.cpu, c.wall);
    }

    // The steps a case's games run: enough for its transfer to end in all but a rare run, judged
    // from a first run at 60 steps a second.
    auto stepsFor = [&](const std::string& start, int events) {
        Write(dir + "/probe", Game(start, events, 1));
        const GameCost probe = RunGame(dir + "/probe");
        return StartStep(60) + std::max(3, static_cast<int>(probe.seen * 60 * 1.5) + 4);
    };
    // The runner's side of a case: the medians of its CPU less its pair's, of what the game saw
    // at 60 and at 1000 steps a second; and how many runs ran past their steps (their CPU then
    // holds a few steps more).
    struct RunnerSide {
        Cost cost;
        double seenFast = 0;
        int over = 0;
    };
    auto runner = [&](const std::string& start, int events, const std::function<void()>& between) {
        const int steps = stepsFor(start, events);
        Write(dir + "/at60", Game(start, events, steps));
        Write(dir + "/pair", Game(none, 0, steps));
        Write(dir + "/at1000", Game(start, events, 1, 1000));
        std::vector<double> cpu, seen, fast;
        RunnerSide side;
        for (int i = 0; i < runs; ++i) {
            const GameCost pair = RunGame(dir + "/pair");
            const GameCost g = RunGame(dir + "/at60");
            if (g.steps > steps) ++side.over;
            cpu.push_back(g.cpu - pair.cpu);
            seen.push_back(g.seen);
            between();
            fast.push_back(RunGame(dir + "/at1000").seen);
        }
        side.cost = {bench_runner::Median(cpu), bench_runner::Median(seen)};
        side.seenFast = bench_runner::Median(fast);
        return side;
    };
    auto note = [](const RunnerSide& side) {
        if (side.over > 0)
            std::printf("  (%d run(s) ran past their steps: their cpu holds a few steps more)\n", side.over);
    };

    std::printf("%-30s %9s %9s %9s %9s %9s %7s %7s %7s\n", "case", "run cpu", "wall@60", "wall@1000", "curl cpu",
                "curl wall", "cpu x", "wall x", "@60 x");
    for (const int mib : {1, 16, 128}) {
        const std::string url = base + "/chunked?size=" + std::to_string(mib << 20) + "&piece=65536";
        std::vector<Cost> theirs;
        const RunnerSide a = runner(Call("http_get_file", {url, "dl.bin"}), 1, [&] {
            const Cost start0 = curlStart();
            const Cost c = Run({"curl", "-s", "-o", dir + "/curl.bin", url}, env);
            theirs.push_back({c.cpu - start0.cpu, c.wall - start0.wall});
        });
        const Cost b = Median(theirs);
        const std::string name = "http_get_file " + std::to_string(mib) + " MiB chunked";
        std::printf("%-30s %9.4f %9.4f %9.4f %9.4f %9.4f %7.2f %7.2f %7.2f\n", name.c_str(), a.cost.cpu, a.cost.wall,
                    a.seenFast, b.cpu, b.wall, a.cost.cpu / b.cpu, a.seenFast / b.wall, a.cost.wall / b.wall);
        note(a);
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
    const std::string configFile = bench_runner::WriteTemp(dir, "curl.cfg", config);
    std::vector<Cost> theirs;
    const RunnerSide a = runner(start, kSmall, [&] {
        const Cost start0 = curlStart();
        const Cost c =
            Run({"curl", "-s", "--no-progress-meter", "--parallel", "--parallel-max", "8", "-K", configFile}, env);
        theirs.push_back({c.cpu - start0.cpu, c.wall - start0.wall});
    });
    const Cost b = Median(theirs);
    std::printf("%-30s %9.4f %9.4f %9.4f %9.4f %9.4f %7.2f %7.2f %7.2f\n", "1000 GETs, 8 at a time", a.cost.cpu,
                a.cost.wall, a.seenFast, b.cpu, b.wall, a.cost.cpu / b.cpu, a.seenFast / b.wall, a.cost.wall / b.wall);
    note(a);
    std::printf("%-30s %9.1f %9s %9s %9.1f\n", "  cpu a request (us)", a.cost.cpu / kSmall * 1e6, "", "",
                b.cpu / kSmall * 1e6);

    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    std::filesystem::remove_all(dir);
    return 0;
}
