// Calls of native library functions through the runner: external_call of (real, real) to real
// and of (text, real) to text against a trivial built-in of two arguments, and a package of
// 10,000 functions calling its first and its last by name. Each game loops N times in its room's
// creation code, four calls a turn; the runner's CPU time is measured, and that of the loop
// alone (with the start-up) taken off. The games are run in rounds, each game once a round, so that a busy
// machine weighs on every game alike; each ratio is the median of the rounds' own ratios, each
// time the median of the rounds' times (with the lowest and highest beside it). The ratios the
// runner keeps: an external call at most twice the built-in, the last package function as fast
// as the first. Each external call is set against the built-in called with the same pushes: the
// call's third push (the id read from a global), and for the (text, real) call the push and drop
// of a text constant too, which it pays in the interpreter before it is made. A game's name runs
// that one alone (for a profile of it).
//   bench_externals [N [rounds [game]]]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRunner.h"

namespace {

using bench_runner::Median;
using bench_runner::RunnerCpu;

// Calls made each turn of a loop: the loop's own cost is shared by several, so that what a call
// costs stands out of a process's noise more.
constexpr int kCallsPerTurn = 4;

// A game whose room creation code runs `body` kCallsPerTurn times a turn, n turns; `setup`
// comes first.
std::string LoopGame(const std::string& packages, const std::string& setup, const std::string& once, int n) {
    std::string body;
    for (int i = 0; i < kCallsPerTurn; ++i) body += once;
    return "format 16\nname \"BenchExt\"\nvariable global id slot=0\n" + packages +
           "code\n.code room_create locals=1\n" + setup +
           "    push.i 0\n    conv.i.v\n    pop.v.v local.0\n"
           "loop:\n    push.l.v local.0\n    push.i " + std::to_string(n) + "\n    set.i.v lt\n    bf done\n" + body +
           "    push.l.v local.0\n    push.i 1\n    add.i.v\n    pop.v.v local.0\n    b loop\n"
           "done:\n    call.i game_end 0\n    popz.v\n    exit.i\nend\n"
           "objects\nend\nrooms\nroom first creation=room_create\nend\nroom_order first\n";
}

std::string Define(const std::string& name, int restype, const std::vector<int>& types) {
    std::string out;
    for (auto it = types.rbegin(); it != types.rend(); ++it) out += "    push.i " + std::to_string(*it) + "\n    conv.i.v\n";
    out += "    push.i " + std::to_string(types.size()) + "\n    conv.i.v\n    push.i " + std::to_string(restype) +
           "\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.s \"" + name +
           "\"\n    conv.s.v\n    push.s \"libbenchext.so\"\n    conv.s.v\n";
    return out + "    call.i external_define " + std::to_string(types.size() + 5) + "\n";
}

// A value's median, lowest and highest.
struct Spread {
    double median, low, high;
};
Spread SpreadOf(const std::vector<double>& v) {
    return {Median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 10000000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const std::string only = argc > 3 ? argv[3] : "";
    const std::string dir = (std::filesystem::temp_directory_path() / "korvane-bench-externals").string();
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(KORVANE_BENCH_EXTLIB, dir + "/libbenchext.so",
                               std::filesystem::copy_options::overwrite_existing);

    const std::string real = "    push.d 2.5\n    conv.d.v\n    push.d 1.5\n    conv.d.v\n";
    const std::string text = "    push.d 2.5\n    conv.d.v\n    push.s \"ab\"\n    conv.s.v\n";
    std::string packages = "extensions\npackage Bench\nfile libbenchext.so kind=1\n";
    for (int i = 0; i < 10000; ++i)
        packages += "function fn" + std::to_string(i) + " id=" + std::to_string(i) + " export=bench_add args=real,real\n";
    packages += "end\n";
    const std::string setId = "    push.i 0\n    conv.i.v\n    pop.v.v global.$id\n";

    enum { kLoop, kBuiltin, kBuiltin3, kTextPush, kReals, kTexts, kPackageLoop, kFirst, kLast, kGames };
    const struct {
        const char* name;
        std::string description;
    } games[kGames] = {
        {"loop", LoopGame("", "", "", n)},
        {"builtin", LoopGame("", "", real + "    call.i min 2\n    popz.v\n", n)},
        {"builtin3", LoopGame("", setId, real + "    push.v global.$id\n    call.i min 3\n    popz.v\n", n)},
        {"textpush", LoopGame("", "", "    push.s \"ab\"\n    conv.s.v\n    popz.v\n", n)},
        {"reals", LoopGame("", Define("bench_add", 0, {0, 0}) + "    pop.v.v global.$id\n",
                           real + "    push.v global.$id\n    call.i external_call 3\n    popz.v\n", n)},
        {"texts", LoopGame("", Define("bench_text", 1, {1, 0}) + "    pop.v.v global.$id\n",
                           text + "    push.v global.$id\n    call.i external_call 3\n    popz.v\n", n)},
        {"packageloop", LoopGame(packages, "", "", n)},
        {"first", LoopGame(packages, "", real + "    call.i fn0 2\n    popz.v\n", n)},
        {"last", LoopGame(packages, "", real + "    call.i fn9999 2\n    popz.v\n", n)},
    };
    if (!only.empty()) {
        for (const auto& g : games)
            if (only == g.name) {
                const double cpu = RunnerCpu(dir, g.description);
                std::filesystem::remove_all(dir);
                if (cpu < 0) return 1;
                std::printf("%s: %.3f s\n", g.name, cpu);
                return 0;
            }
        std::fprintf(stderr, "no game named %s\n", only.c_str());
        return 2;
    }

    // Per round: the ns per call beyond the loop of each game, and the ratios of that round.
    auto perCall = [&](double cpu, double base) {
        return (cpu - base) / (static_cast<double>(n) * kCallsPerTurn) * 1e9;
    };
    std::vector<double> builtin, builtin3, textPush, reals, texts, first, last;
    std::vector<double> realsToBuiltin, realsToSame, textsToBuiltin, textsToSame, lastToFirst;
    for (int r = 0; r < rounds; ++r) {
        double cpu[kGames];
        for (int g = 0; g < kGames; ++g) {
            cpu[g] = RunnerCpu(dir, games[g].description);
            if (cpu[g] < 0) {
                std::filesystem::remove_all(dir);
                return 1;
            }
        }
        builtin.push_back(perCall(cpu[kBuiltin], cpu[kLoop]));
        builtin3.push_back(perCall(cpu[kBuiltin3], cpu[kLoop]));
        textPush.push_back(perCall(cpu[kTextPush], cpu[kLoop]));
        reals.push_back(perCall(cpu[kReals], cpu[kLoop]));
        texts.push_back(perCall(cpu[kTexts], cpu[kLoop]));
        first.push_back(perCall(cpu[kFirst], cpu[kPackageLoop]));
        last.push_back(perCall(cpu[kLast], cpu[kPackageLoop]));
        realsToBuiltin.push_back(reals.back() / builtin.back());
        realsToSame.push_back(reals.back() / builtin3.back());
        textsToBuiltin.push_back(texts.back() / builtin.back());
        textsToSame.push_back(texts.back() / (builtin3.back() + textPush.back()));
        lastToFirst.push_back(last.back() / first.back());
    }
    std::filesystem::remove_all(dir);

    auto row = [](const char* what, const std::vector<double>& v) {
        const Spread s = SpreadOf(v);
        std::printf("  %-42s %7.1f  (%.1f .. %.1f)", what, s.median, s.low, s.high);
    };
    auto ratio = [](const std::vector<double>& v) {
        const Spread s = SpreadOf(v);
        std::printf("%.2fx (%.2f .. %.2f)", s.median, s.low, s.high);
    };
    std::printf("ns per call beyond the loop (median of %d rounds, lowest .. highest; %d turns of %d calls)\n", rounds,
                n, kCallsPerTurn);
    row("min(real, real), a trivial built-in", builtin);
    std::printf("\n");
    // A call's row, then its ratios to the built-in given the same pushes and to the bare one.
    auto call = [&](const char* what, const std::vector<double>& v, const std::vector<double>& toSame,
                    const std::vector<double>& toBuiltin) {
        row(what, v);
        std::printf("\n      ");
        ratio(toSame);
        std::printf(" the built-in with the same pushes, ");
        ratio(toBuiltin);
        std::printf(" the built-in\n");
    };
    call("external_call (real, real) -> real", reals, realsToSame, realsToBuiltin);
    call("external_call (text, real) -> text", texts, textsToSame, textsToBuiltin);
    row("package of 10,000: first function", first);
    std::printf("\n");
    row("package of 10,000: last function", last);
    std::printf("\n      ");
    ratio(lastToFirst);
    std::printf(" the first\nreferences\n");
    row("min(real, real, global), the same pushes", builtin3);
    std::printf("\n");
    row("push and drop of a text constant", textPush);
    std::printf("\n");
    return 0;
}
