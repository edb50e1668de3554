// The sanitizer build's leak checker at the runner's exit, end to end: a windowed game whose GL
// driver's thread-local block lands 16 bytes past a page boundary still ends cleanly. (The
// sanitizer of this toolchain misreads such a block and its leak checker faults; the runner
// turns that tracking off by default.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

namespace {

using namespace e2e;

// A game that makes as many stacks as its STACKS environment variable says in its first
// instance's creation, prints how many, and ends in its first step after one drawn frame. Each
// stack is one heap block of the size the driver's block has, so the count moves where the
// driver's block (made when the first frame's shaders are compiled) lands.
std::string StackGame() {
    const std::string create = Set("global.$n", Call("real", {Call("environment_get_variable", {Text("STACKS")})})) +
                               Set("global.$i", Num(0)) +
                               "again:\n" + Var("global.$i") + Var("global.$n") +
                               "    set.v.v lt\n    bf made\n" + Do("ds_stack_create") + Increment("i") +
                               "    b again\nmade:\n" + Show(Sum(Text("stacks "), Call("string", {Var("global.$n")})));
    return "format 16\nname \"E2ELeakChecker\"\nvariable global n\nvariable global i\ncode\n" +
           Entry("stacks_create", create) + Entry("stacks_step", Do("game_end")) +
           "end\nobjects\nobject obj_stacks\n  event create code=stacks_create\n  event step code=stacks_step\nend\n"
           "rooms\nroom first\n  instance obj_stacks 0 0\nend\nroom_order first\n";
}

// The starts of the thread-local blocks glibc took from the heap, in the order the sanitizer's
// verbose log of its tracking reports them ("__tls_get_addr: ... tls_beg: 0x...;"). Blocks in
// a thread's static area (far above the sanitizer's heap) are left out.
std::vector<uint64_t> HeapTlsBlocks(const std::string& err) {
    constexpr uint64_t kHeapStart = 0x600000000000ull, kHeapEnd = 0x640000000000ull;
    std::vector<uint64_t> blocks;
    for (const std::string& line : Lines(err)) {
        const size_t at = line.find("; tls_beg: 0x");
        if (at == std::string::npos) continue;
        const uint64_t start = std::strtoull(line.c_str() + at + 13, nullptr, 16);
        if (start >= kHeapStart && start < kHeapEnd) blocks.push_back(start);
    }
    return blocks;
}

// ASAN_OPTIONS as this test program got it, without any setting of the tracking, so that a run
// given it uses the runner's own default.
std::string InheritedOptions() {
    const char* inherited = std::getenv("ASAN_OPTIONS");
    std::string kept, item;
    const std::string all = inherited != nullptr ? inherited : "";
    for (size_t from = 0; from <= all.size();) {
        const size_t end = std::min(all.find(':', from), all.size());
        item = all.substr(from, end - from);
        if (!item.empty() && item.rfind("intercept_tls_get_addr=", 0) != 0) kept += item + ":";
        from = end + 1;
    }
    return kept;
}

}  // namespace

TEST(Runner_LeakChecker_EndToEnd, AGameWhoseDriverBlockStartsPastAPageBoundaryEndsCleanly) {
#ifndef KORVANE_SANITIZE
    GTEST_SKIP() << "only the sanitizer build has the leak checker";
#endif
    runner_test::GameFolder folder(StackGame());
    // Where the driver's block lands for a number of stacks, read from the sanitizer's log with
    // its tracking on and the leak checker off.
    auto blockFor = [&](int stacks) -> uint64_t {
        const runner_test::GameRun run = folder.Play(
            {{}, {"STACKS=" + std::to_string(stacks), "ASAN_OPTIONS=detect_leaks=0:intercept_tls_get_addr=1:verbosity=2"},
             {}, false});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        const std::vector<uint64_t> blocks = HeapTlsBlocks(run.err);
        return blocks.empty() ? 0 : blocks.front();
    };
    const uint64_t first = blockFor(1), second = blockFor(2);
    if (first == 0) GTEST_SKIP() << "the GL driver keeps no thread-local block on the heap here";
    ASSERT_GT(second, first);
    const uint64_t stride = second - first;
    ASSERT_LT(stride, 4096u);
    // The count of stacks that puts the block's start 16 bytes past a page boundary (checked,
    // and mended once if a growing table moved it).
    int stacks = 1;
    uint64_t block = first;
    for (int attempt = 0; attempt < 3 && block % 4096 != 16; ++attempt) {
        int more = 0;
        while (more < 4096 && (block + uint64_t(more) * stride) % 4096 != 16) ++more;
        ASSERT_LT(more, 4096) << "no count of stacks reaches the page offset";
        stacks += more;
        block = blockFor(stacks);
    }
    ASSERT_EQ(block % 4096, 16u) << stacks << " stacks";
    // The game as it runs with the runner's defaults: the leak checker runs at exit and the
    // game ends with exit code 0.
    const runner_test::GameRun run = folder.Play(
        {{}, {"STACKS=" + std::to_string(stacks), "ASAN_OPTIONS=" + InheritedOptions() + "detect_leaks=1"}, {}, false});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "stacks " + std::to_string(stacks) + "\n");
    EXPECT_EQ(CountOf(run.err, "LeakSanitizer has encountered a fatal error"), 0) << run.err;
}
