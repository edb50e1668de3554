// What a map costs in a whole game: small maps hold memory in proportion to their entries, so a
// game may keep hundreds of thousands of them (what decoding a modest JSON document makes).
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace runner_test;
using namespace e2e;


// 200,000 maps of one string key and 100,000 of one whole-number key, each walked once, all
// kept: under an address space of 2 GiB (room for the runner and its libraries, not for a full
// bucket table a map) every map is made, holds its key and the game goes on.
TEST(DS_MapFootprint_EndToEnd, HundredsOfThousandsOfSmallMapsFitASmallAddressSpace) {
#ifdef KORVANE_SANITIZE
    GTEST_SKIP() << "the sanitizer's allocator reserves address space a limit would break";
#else
    const std::string code =
        LocalLoop(0, 200000,
             Call("ds_map_create") + StoreLocal(1) + Do("ds_map_add", {Local(1), Text("key"), Local(0)}) +
                 Do("ds_map_find_first", {Local(1)}),
             "strings") +
        Show(Local(1)) + Show(Call("ds_map_find_value", {Local(1), Text("key")})) +
        LocalLoop(0, 100000,
             Call("ds_map_create") + StoreLocal(2) + Do("ds_map_add", {Local(2), Real(7), Local(0)}) +
                 Do("ds_map_find_first", {Local(2)}),
             "numbers") +
        Show(Local(2)) + Show(Call("ds_map_find_value", {Local(2), Real(7)})) +
        Show(Call("ds_map_find_first", {Real(12345)})) + Show(Call("ds_map_find_value", {Real(12345), Text("key")})) +
        Say("all maps made");
    GameFolder g(RoomCodeGame("SmallMaps", code));
    RunResult r = g.Run({}, {"/usr/bin/prlimit", "--as=2147483648", "--"});
    const std::string out = "\n" + g.Output();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("Out of Memory"), std::string::npos) << r.err;
    size_t at = 0;
    for (const char* line : {"\n199999\n", "\n199999\n", "\n299999\n", "\n99999\n", "\nkey\n", "\n12345\n",
                             "\nall maps made\n"}) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << out.substr(0, 2000);
        at = found + 1;
    }
#endif
}
