// Calls of native library functions through the runner: external_call of (real, real) to real
// and of (text, real) to text against a trivial built-in of two arguments, and a package of
// 10,000 functions calling its first and its last by name. Each game loops N times in its room's
// creation code; the runner's CPU time is measured, and that of the loop alone (with the
// start-up) taken off. Prints the time per call in ns (median of 3 runs) and the ratios the
// runner keeps: an external call at most twice the built-in, the last package function as fast
// as the first. Each external call is also set against the built-in called with the same pushes:
// the call's third push (the id read from a global), and for the (text, real) call the push and
// drop of a text constant too, which it pays in the interpreter before it is made.
//   bench_externals [N]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRunner.h"

namespace {

using bench_runner::Median;
using bench_runner::RunnerCpu;

// A game whose room creation code runs `body` n times; `setup` comes first.
std::string LoopGame(const std::string& packages, const std::string& setup, const std::string& body, int n) {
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

// The runner's CPU seconds for the game (median of 3 runs), or -1.
double Measure(const std::string& dir, const std::string& description) {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i) {
        const double cpu = RunnerCpu(dir, description);
        if (cpu < 0) return -1;
        runs.push_back(cpu);
    }
    return Median(runs);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 20000000;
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

    const double loop = Measure(dir, LoopGame("", "", "", n));
    const double builtin = Measure(dir, LoopGame("", "", real + "    call.i min 2\n    popz.v\n", n));
    const std::string setId = "    push.i 0\n    conv.i.v\n    pop.v.v global.$id\n";
    const double builtin3 =
        Measure(dir, LoopGame("", setId, real + "    push.v global.$id\n    call.i min 3\n    popz.v\n", n));
    const double textPush = Measure(dir, LoopGame("", "", "    push.s \"ab\"\n    conv.s.v\n    popz.v\n", n));
    const double reals = Measure(dir, LoopGame("", Define("bench_add", 0, {0, 0}) + "    pop.v.v global.$id\n",
                                               real + "    push.v global.$id\n    call.i external_call 3\n    popz.v\n", n));
    const double texts = Measure(dir, LoopGame("", Define("bench_text", 1, {1, 0}) + "    pop.v.v global.$id\n",
                                               text + "    push.v global.$id\n    call.i external_call 3\n    popz.v\n", n));
    const double packageLoop = Measure(dir, LoopGame(packages, "", "", n));
    const double first = Measure(dir, LoopGame(packages, "", real + "    call.i fn0 2\n    popz.v\n", n));
    const double last = Measure(dir, LoopGame(packages, "", real + "    call.i fn9999 2\n    popz.v\n", n));
    std::filesystem::remove_all(dir);
    if (loop < 0 || builtin < 0 || builtin3 < 0 || textPush < 0 || reals < 0 || texts < 0 || packageLoop < 0 || first < 0 || last < 0) return 1;

    auto perCall = [&](double cpu, double base) { return (cpu - base) / n * 1e9; };
    const double b = perCall(builtin, loop);
    std::printf("ns per call beyond the loop (median of 3, %d calls)\n", n);
    std::printf("  min(real, real), a trivial built-in      %7.1f\n", b);
    const double b3 = perCall(builtin3, loop), textRef = perCall(textPush, loop);
    std::printf("  external_call (real, real) -> real       %7.1f  (%.2fx the built-in, %.2fx with the same pushes)\n",
                perCall(reals, loop), perCall(reals, loop) / b, perCall(reals, loop) / b3);
    std::printf("  external_call (text, real) -> text       %7.1f  (%.2fx the built-in, %.2fx with the same pushes)\n",
                perCall(texts, loop), perCall(texts, loop) / b, perCall(texts, loop) / (b3 + textRef));
    std::printf("  package of 10,000: first function        %7.1f\n", perCall(first, packageLoop));
    std::printf("  package of 10,000: last function         %7.1f  (%.2fx the first)\n", perCall(last, packageLoop),
                perCall(last, packageLoop) / perCall(first, packageLoop));
    std::printf("references\n");
    std::printf("  min(real, real, global), the same pushes %7.1f\n", b3);
    std::printf("  push and drop of a text constant         %7.1f\n", textRef);
    return 0;
}
