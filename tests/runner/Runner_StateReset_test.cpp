// The state records go back to where a run starts: a game's end lets go of what the game
// reported and of what its file decided, and a game run after another in the same process (as
// the in-process tests run them) starts from the default options, whatever the first one's
// command line set.
#include <gtest/gtest.h>

#include <string>

#include "support/GameCode.h"
#include "support/InProcessGame.h"
#include "runner/Runner_Globals.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Error.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

// One instance whose creation sets error_last and error_occurred and prints "created".
std::string ErrorNotingGame() {
    const std::string create =
        Set("self.$error_last", Text("noted")) + Set("self.$error_occurred", Num(1)) + Say("created");
    return "format 16\nname \"Noting\"\ncode\n" + Entry("create", create) +
           "end\nobjects\nobject obj_noting\n  event create 0 code=0\nend\n"
           "rooms\nroom first width=64 height=64\n  instance obj_noting 0 0\nend\nroom_order 0\n";
}

}  // namespace

TEST(Runner_StateReset, TheNextGameInTheProcessStartsFromTheDefaults) {
    GameFolder folder(ErrorNotingGame()), again(ErrorNotingGame());
    {
        InProcessGame first(folder, {"-steam", "-noerrors", "-novb", "-manualvsync", "-trace", "ztplayer:hello"});
        ASSERT_TRUE(first.Start());
        first.Tick();
        // -trace names each code entry as it runs.
        EXPECT_EQ(first.NewOutput(), "script = create\ncreated\n");
        // What the command line and the game set, as the first game runs.
        EXPECT_TRUE(Runner_ExternalsDisabled);
        EXPECT_EQ(Constant_FindExact("dll_cdecl"), nullptr);
        EXPECT_FALSE(Error_DialogsEnabled);
        EXPECT_EQ(g_VertexBufferMethod, 2);
        EXPECT_TRUE(g_AlternateSync);
        EXPECT_EQ(g_RunnerOptions.launchArguments, "hello");
        EXPECT_TRUE(g_ErrorState.occurred);
        ASSERT_NE(g_ErrorState.lastText, nullptr);
        first.Output();
        // The game's end keeps no record of its reports nor what its file decided.
        EXPECT_EQ(g_ErrorState.lastText, nullptr);
        EXPECT_FALSE(g_ErrorState.occurred);
        EXPECT_FALSE(Runner_ExternalsDisabled);
    }
    InProcessGame second(again);
    ASSERT_TRUE(second.Start());
    EXPECT_FALSE(Runner_ExternalsDisabled);
    EXPECT_NE(Constant_FindExact("dll_cdecl"), nullptr);
    EXPECT_TRUE(Error_DialogsEnabled);
    EXPECT_EQ(g_VertexBufferMethod, 0);
    EXPECT_FALSE(g_AlternateSync);
    EXPECT_EQ(g_RunnerOptions.launchArguments, "");
    second.Tick();
    EXPECT_EQ(second.NewOutput(), "created\n");
}
