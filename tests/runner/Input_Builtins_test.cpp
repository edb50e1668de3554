// The keyboard and mouse built-ins on a game running in an offscreen window: the key and button
// tables of their special values, keys a script presses reaching only the game's own window,
// Num Lock, the kind conversion of the "raw" arguments, and the waits that end when no input
// can come.
#include <gtest/gtest.h>

#include "builtins/Function_Input.h"
#include "host/Host_KeyQueue.h"
#include "support/BuiltinCall.h"
#include "support/GameCode.h"
#include "support/InProcessGame.h"

#include <SDL.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

using builtin_test::Arg;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

// The only instance runs an empty step event, so the game itself neither presses keys nor reads
// them, and input comes from the tests alone.
const char* const kIdleGame =
    "format 16\nname \"E2EInputBuiltins\"\ncode\n.code idle\n    exit.i\nend\nobjects\nobject obj_idle\n"
    "  event step code=idle\nend\nrooms\nroom first\n  instance obj_idle 0 0\nend\nroom_order first\n";

// Calls a built-in directly, outside any script, and gives its result as a number. An argument may
// be a number or a string, which lets the tests pass "65" for 65.
double Call(const char* name, std::initializer_list<Arg> args = {}) {
    builtin_test::ArgValues values(args);
    return builtin_test::CallBuiltin(name, values.values).Real();
}

// Only queues the event; the game sees the change when it next pumps SDL's events, so a Tick or a
// wait has to follow.
void Button(Uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    SDL_PushEvent(&e);
}

}  // namespace

TEST(Input_Builtins, KeyAndButtonChecksAnswerTheirSpecialValues) {
    GameFolder folder(kIdleGame);
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    // Code 0 asks whether nothing is held and code 1 whether anything is, so 0 answers 1 on an
    // idle keyboard.
    EXPECT_EQ(Call("keyboard_check", {0.0}), 1.0) << "no key is held";
    EXPECT_EQ(Call("keyboard_check_pressed", {1.0}), 0.0);
    EXPECT_EQ(Call("mouse_check_button", {0.0}), 1.0) << "no button is held";
    // A key pressed by the script reaches the game's window at the next pump, and only it.
    Call("keyboard_key_press", {65.4});
    game.Tick();
    EXPECT_EQ(Call("keyboard_check_pressed", {1.0}), 1.0) << "any key went down";
    // The 65.4 passed to the press arrived as key 65.
    EXPECT_EQ(Call("keyboard_check", {65.0}), 1.0);
    EXPECT_EQ(Call("keyboard_check", {0.0}), 0.0);
    // 300 and -1 lie outside the key table and answer 0.
    EXPECT_EQ(Call("keyboard_check", {300.0}), 0.0);
    EXPECT_EQ(Call("keyboard_check", {-1.0}), 0.0);
    EXPECT_EQ(Call("keyboard_check_direct", {65.0}), 1.0) << "our window holds it";
    EXPECT_EQ(Call("keyboard_check_direct", {"65"}), 1.0) << "a raw string argument is converted by its kind";
    Call("keyboard_key_release", {"65"});
    game.Tick();
    EXPECT_EQ(Call("keyboard_check_released", {65.0}), 1.0);
    EXPECT_EQ(Call("keyboard_check_direct", {65.0}), 0.0);

    // SDL numbers the right button 3, while the built-ins below know it as 2.
    Button(SDL_BUTTON_RIGHT, true);
    game.Tick();
    EXPECT_EQ(Call("mouse_check_button", {-1.0}), 1.0) << "any button is held";
    EXPECT_EQ(Call("mouse_check_button", {2.0}), 1.0);
    EXPECT_EQ(Call("mouse_check_button", {4.0}), 0.0);
    EXPECT_EQ(Call("mouse_check_button", {0.0}), 0.0);
    EXPECT_EQ(Call("mouse_check_button_pressed", {-1.0}), 1.0);
    Call("mouse_clear", {-1.0});
    EXPECT_EQ(Call("mouse_check_button", {-1.0}), 0.0) << "mouse_clear(-1) clears all three";
    Button(SDL_BUTTON_RIGHT, false);
    game.Tick();
    // The clear above dropped the held state, yet the button going up is still reported as a
    // release.
    EXPECT_EQ(Call("mouse_check_button_released", {"2"}), 1.0);
}

TEST(Input_Builtins, NumLockSetsOurWindowsStateAndTheWaitsEndWhenNoInputCanCome) {
    GameFolder folder(kIdleGame);
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    // The switch turns on from 0.5 upward, so 0.7 counts as on. The state can be read back at
    // once, without a tick in between.
    for (double on : {1.0, 0.0, 0.7}) {
        Call("keyboard_set_numlock", {on});
        EXPECT_EQ(Call("keyboard_get_numlock"), on >= 0.5 ? 1.0 : 0.0);
    }
    game.Tick();
    EXPECT_EQ(Call("keyboard_check_pressed", {144.0}), 1.0) << "Num Lock was pressed in our window";

    // A close request ends the waits; so does a key or a button.
    SDL_Event close{};
    // Queued before the wait starts, because keyboard_wait blocks this thread and nothing could
    // push an event afterwards.
    close.type = SDL_QUIT;
    SDL_PushEvent(&close);
    const auto t0 = std::chrono::steady_clock::now();
    Call("keyboard_wait");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    // Set to running again, so that the next wait is ended by the key and not by the earlier close
    // request.
    g_bRunning = true;
    Host_PostKey(66, true);
    Call("keyboard_wait");
    // No tick has run since the wait, so the key is still in the pending input, not yet in a
    // step's state.
    EXPECT_EQ(g_Input.pending.lastKey, 66);
    Button(SDL_BUTTON_LEFT, true);
    Call("mouse_wait");
    EXPECT_EQ(g_Input.pendingMouse.lastButton, 1);
}

TEST(Input_Builtins, AHeadlessRunDoesNotWaitForKeys) {
    using namespace e2e;
    // The step event calls both waits before it prints and ends the game. If either one blocked,
    // the line would not appear and the run would not finish; game_end in the first step keeps the
    // count at one.
    const std::string game = "format 16\nname \"E2EWait\"\ncode\n" +
                             Entry("on_step", Do("keyboard_wait") + Do("mouse_wait") + Say("waited") + Do("game_end")) +
                             "end\nobjects\nobject obj_wait\n  event step code=on_step\nend\nrooms\nroom first\n"
                             "  instance obj_wait 0 0\nend\nroom_order first\n";
    const runner_test::GameRun run = RunHeadless(game);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(CountOf(run.out, "waited\n"), 1) << run.out;
}

TEST(Input_Builtins, TheDialogCaptionFollowsTheWindowCaption) {
    GameFolder folder(kIdleGame);
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    // The two escaped bytes are one accented letter in UTF-8, and they must come back unchanged.
    // Only the window's caption is set here; the dialogs take theirs from it.
    Call("window_set_caption", {"Korvane \xC3\xA9"});
    EXPECT_STREQ(Dialog_GetCaption(), "Korvane \xC3\xA9");
}
