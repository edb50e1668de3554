// The memory budget of script data through the real runner: buffers, grids, strings and arrays
// past it are refused with the error of the call that asked, and the game goes on (an array
// store that fails is the interpreter's own fatal error); running out of memory for real under
// -headless writes nothing on standard output.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace runner_test;
using namespace e2e;

namespace {

constexpr double k256MiB = 268435456.0;

}  // namespace

// With a budget of 600 MiB: two of 200 buffers of 256 MiB are made, the rest refused with
// buffer_create's error; a 256 MiB grid is refused with the grid's error until a buffer is
// deleted; a string that keeps doubling is refused with a non-fatal error and has no text; the
// game goes on after each.
TEST(MemoryBudget_EndToEnd, RequestsPastTheBudgetAreRefusedAndTheGameGoesOn) {
    const std::string code =
        Real(0) + StoreLocal(1) +
        LocalLoop(0, 200,
             Call("buffer_create", {Real(k256MiB), Real(0), Real(1)}) + "    push.d 0\n    set.d.v ge\n    bf refused\n" +
                 AddToLocal(1, 1) + "refused:\n",
             "buffers") +
        Show(Local(1)) + Show(Call("ds_grid_create", {Real(4096), Real(4096)})) +
        Do("buffer_delete", {Real(0)}) + Show(Call("ds_grid_create", {Real(4096), Real(4096)})) +
        Text("abcdefgh") + StoreLocal(2) +
        LocalLoop(0, 30, Local(2) + Local(2) + "    add.v.v\n" + StoreLocal(2), "strings") +
        Show(Text("[") + Local(2) + "    add.v.v\n" + Text("]") + "    add.v.v\n") + Say("game goes on");
    GameFolder g(RoomCodeGame("Budget", code));
    RunResult r = g.Run({"-memorybudget", "600"});
    const std::string out = g.Output();
    EXPECT_EQ(CountOf(out, "buffer_create: Illegal size"), 198) << out.substr(0, 2000);
    EXPECT_EQ(CountOf(out, "Error: Can not create a grid of size [4096,4096]"), 1);
    EXPECT_EQ(CountOf(out, "Out of memory: a string of "), 1);
    EXPECT_NE(out.find("does not fit the memory budget of 629145600 bytes"), std::string::npos);
    // What the game printed, in order, between the reports.
    size_t at = 0;
    for (const char* line : {"\n2\n", "\n-1\n", "\n0\n", "\n[]\n", "\ngame goes on\n"}) {
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << out.substr(out.size() > 3000 ? out.size() - 3000 : 0);
        at = found + 1;
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("Out of Memory"), std::string::npos) << r.err;
}

// An array grown row by row past the budget: the store that cannot grow it fails with the
// interpreter's index error, a fatal report (exit code -1); the process is not run out of memory.
TEST(MemoryBudget_EndToEnd, ArrayGrownPastTheBudgetFailsItsStore) {
    const std::string code =
        LocalLoop(0, 5000,
             Local(0) + "    push.i 32000\n    mul.i.v\n    push.i 31999\n    add.i.v\n    conv.v.i\n" +
                 "    push.d 1\n    pop.v.d local.1[]\n",
             "rows") +
        Say("not reached");
    GameFolder g(RoomCodeGame("Budget", code));
    RunResult r = g.Run({"-memorybudget", "64"});
    const std::string out = g.Output();
    EXPECT_NE(out.find("Pop :: Execution Error - Variable Index ["), std::string::npos) << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos);
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_EQ(r.err.find("Out of Memory"), std::string::npos) << r.err;
}

// Memory that runs out for real (no budget, and an address-space limit the buffers pass) ends
// the process with -1; under -headless the line goes to standard error and the runner log,
// never to standard output.
TEST(MemoryBudget_EndToEnd, OutOfMemoryUnderHeadlessWritesNothingOnStandardOutput) {
#ifdef KORVANE_SANITIZE
    GTEST_SKIP() << "the sanitizer's allocator reserves address space a limit would break";
#else
    const std::string code =
        LocalLoop(0, 100, Do("buffer_create", {Real(k256MiB), Real(0), Real(1)}), "buffers") + Say("survived");
    GameFolder g(RoomCodeGame("Budget", code));
    // 2 GiB: room for the software graphics device and the sound library, not for the buffers.
    RunResult r = g.Run({"-memorybudget", "0"}, {"/usr/bin/prlimit", "--as=2147483648", "--"});
    EXPECT_EQ(r.exitCode, 255) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Out of Memory allocating 268435457 bytes\n");
    EXPECT_NE(g.RunnerLog().find("Out of Memory allocating 268435457 bytes\n"), std::string::npos);
    EXPECT_EQ(g.Output().find("survived"), std::string::npos);
#endif
}
