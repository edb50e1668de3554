// Keyboard and mouse state fed by SDL events through the main window's procedure: events are
// pushed between steps, the message pump hands them to the window procedure, and each step's
// input phase (IO_Update) merges them into the state the step reads.
#include <gtest/gtest.h>

#include "host/Host_Window.h"
#include "runner/IO_Input.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "runner/Window_Main.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

namespace {

// The key functions take virtual key codes, where a letter's code is its uppercase character (65
// and 66), while the pushed events name keys by SDL scancode. Checks against kA and kB therefore
// also cover the translation between the two.
constexpr int kA = 'A', kB = 'B';

// One window serves the whole suite, and the input state and SDL's event queue are global, so
// nothing is private to a test except what SetUp resets. The helpers only queue events; a test
// sees their effect after Step.
class InputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to come before Window_Create, because SDL reads the variable when its video
        // subsystem starts. The offscreen driver lets the suite run without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        const char* reason = "";
        ASSERT_TRUE(Window_Create(64, 64, "input", 0, &reason)) << reason;
    }
    static void TearDownTestSuite() {
        Window_Destroy();
        Host_VideoQuit();
    }
    // The close test leaves g_bRunning false, so it is set again here. The Step drains events
    // still queued from window creation or an earlier test, so they merge before the test pushes
    // its own.
    void SetUp() override {
        IO_Init();
        g_bRunning = true;
        Step();
    }

    static void Key(SDL_Scancode code, bool down, bool repeat = false, uint16_t mod = 0) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    static void Text(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // SDL's text field holds 32 bytes with the terminator, and SDL_strlcpy cuts longer input
        // silently, so one call can carry at most 31 bytes.
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    static void Button(uint8_t button, bool down, int x = 5, int y = 6) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // The pump between two steps, then the next step's input phase.
    static void Step() {
        // The order matters: IO_Update can merge only what the window procedure has already
        // received. Swapped, each event would show up one step late.
        ProcessMessages();
        IO_Update();
    }
};

TEST_F(InputTest, HeldKeyIsPressedOnceAndReleasedAfterItsUp) {
    Key(SDL_SCANCODE_A, true);
    Step();
    EXPECT_TRUE(IO_KeyPressed(kA));
    EXPECT_TRUE(IO_KeyDown(kA));
    Key(SDL_SCANCODE_A, true, true);  // auto-repeat
    Step();
    EXPECT_FALSE(IO_KeyPressed(kA)) << "repeats do not press again";
    EXPECT_TRUE(IO_KeyDown(kA));
    Key(SDL_SCANCODE_A, false);
    Step();
    EXPECT_TRUE(IO_KeyReleased(kA));
    EXPECT_FALSE(IO_KeyDown(kA));
    // A step without events: the released flag lasts for one step.
    Step();
    EXPECT_FALSE(IO_KeyReleased(kA));
}

TEST_F(InputTest, KeyboardKeyFallsBackToTheKeyStillHeld) {
    Key(SDL_SCANCODE_A, true);
    Step();
    Key(SDL_SCANCODE_B, true);
    Step();
    EXPECT_EQ(IO_GetCurrentKey(), kB);
    Key(SDL_SCANCODE_B, false);
    Step();
    EXPECT_EQ(IO_GetCurrentKey(), kA) << "releasing B before it repeated gives A back";
    // Here the press and its repeat arrive in one step. The repeat makes B its own previous key,
    // so letting B go falls back to a key that is no longer held and gives 0, although A has been
    // down since the start.
    Key(SDL_SCANCODE_B, true);
    Key(SDL_SCANCODE_B, true, true);
    Step();
    Key(SDL_SCANCODE_B, false);
    Step();
    EXPECT_EQ(IO_GetCurrentKey(), 0) << "once B repeated, the previous key is B itself";
    // Ends the hold on A from the first line, so that only B is down when A is tapped below. The
    // tap restores B as the current key but leaves A as the last key.
    Key(SDL_SCANCODE_A, false);
    Key(SDL_SCANCODE_B, true);
    Step();
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    Step();
    EXPECT_EQ(IO_GetCurrentKey(), kB) << "releasing A while B is held leaves B";
    EXPECT_EQ(IO_GetLastKey(), kA);
}

TEST_F(InputTest, PressAndReleaseBetweenStepsShowsBothForKeysOnlyTheReleaseForClicks) {
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_LEFT, false);
    Step();
    EXPECT_TRUE(IO_KeyPressed(kA));
    EXPECT_TRUE(IO_KeyReleased(kA));
    EXPECT_FALSE(IO_KeyDown(kA));
    // For a click the release wipes the press merged in the same step, unlike for keys, yet the
    // last button still reports 1.
    EXPECT_FALSE(IO_ButtonPressed(1, 0));
    EXPECT_TRUE(IO_ButtonReleased(1, 0));
    EXPECT_FALSE(IO_ButtonDown(1, 0));
    EXPECT_EQ(IO_GetLastButton(0), 1);
}

TEST_F(InputTest, SideKeysFollowTheScancode) {
    struct Case {
        SDL_Scancode code;
        int generic, side;
    };
    const Case cases[] = {
        {SDL_SCANCODE_LSHIFT, 16, 160}, {SDL_SCANCODE_RSHIFT, 16, 161}, {SDL_SCANCODE_LCTRL, 17, 162},
        {SDL_SCANCODE_RCTRL, 17, 163},  {SDL_SCANCODE_LALT, 18, 164},   {SDL_SCANCODE_RALT, 18, 165},
    };
    for (const Case& c : cases) {
        // SDL does not work out modifiers for pushed events, so the Alt cases supply one
        // themselves; the right Alt uses the left flag too, which shows that the side comes from
        // the scancode.
        const uint16_t mod = (c.generic == 18) ? KMOD_LALT : 0;
        Key(c.code, true, false, mod);
        Step();
        EXPECT_TRUE(IO_KeyDown(c.generic)) << c.side;
        EXPECT_TRUE(IO_KeyDown(c.side)) << c.side;
        // Asks for the opposite Shift: 160 for 161 and 161 for 160. The Ctrl and Alt cases ask for
        // key 0 instead.
        EXPECT_FALSE(IO_KeyDown(c.side == 161 ? 160 : c.side == 160 ? 161 : 0)) << c.side;
        // Both sides share a generic code, so without this release the left key would still hold
        // it down during the right key's case.
        Key(c.code, false, false, mod);
        Step();
        EXPECT_TRUE(IO_KeyReleased(c.side)) << c.side;
        EXPECT_FALSE(IO_KeyDown(c.generic)) << c.side;
    }
}

TEST_F(InputTest, TypedTextAndItsLimits) {
    // The é is two bytes in UTF-8 but one character. The backspace must remove it whole, and the
    // three events must apply in the order pushed: "hé", "h", "hy".
    Text("hé");
    Key(SDL_SCANCODE_BACKSPACE, true);
    Text("y");
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "hy");
    EXPECT_EQ(IO_GetLastChar(), 'y');
    Key(SDL_SCANCODE_RETURN, true);
    Step();
    EXPECT_EQ(IO_GetLastChar(), 13) << "Enter types 13 but adds nothing to the text";
    EXPECT_STREQ(IO_GetKeyboardString(), "hy");
    IO_SetKeyboardString("");
    Key(SDL_SCANCODE_BACKSPACE, true);
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "") << "backspace on an empty text";
    // The 1,024th typed character leaves the former last character and the new one.
    std::string many(1023, 'a');
    // A distinct last character shows which one survives the overflow.
    many.back() = 'z';
    // Pieces of 30 fit one text event: 34 full ones make 1,020 characters and a last one brings 3.
    // All are queued before a single Step.
    for (size_t i = 0; i < many.size(); i += 30) Text(many.substr(i, 30).c_str());
    Text("!");
    Step();
    EXPECT_STREQ(IO_GetKeyboardString(), "z!");
}

TEST_F(InputTest, KeyMapAndRangeChecks) {
    IO_SetKeyMap(kA, kB);
    Key(SDL_SCANCODE_A, true);
    Step();
    EXPECT_TRUE(IO_KeyDown(kB));
    EXPECT_FALSE(IO_KeyDown(kA));
    // 256 and -1 lie just outside the key range on either side and read as not down; the map hands
    // an out-of-range key back unchanged.
    EXPECT_FALSE(IO_KeyDown(256));
    EXPECT_FALSE(IO_KeyDown(-1));
    EXPECT_EQ(IO_GetKeyMap(300), 300);
}

TEST_F(InputTest, ScriptSetMouseStateLastsAsTheDesignSays) {
    // The button comes first and the device second: button 2 on device 3.
    IO_SetButton(2, 3);
    Step();
    EXPECT_EQ(IO_GetButton(3), 2) << "devices other than 0 keep what a script set";
    IO_SetLastButton(3, 0);
    EXPECT_EQ(IO_GetLastButton(0), 3);
    Step();
    EXPECT_EQ(IO_GetLastButton(0), 0) << "device 0's value set by a script lasts until the next merge";
}

TEST_F(InputTest, WheelAndPosition) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 12;
    e.motion.y = 34;
    SDL_PushEvent(&e);
    // SDL_Event is a union, so without this reset the motion's coordinates would linger in the
    // wheel event's fields.
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;
    SDL_PushEvent(&e);
    Step();
    EXPECT_TRUE(IO_WheelDown(0));
    EXPECT_FALSE(IO_WheelUp(0));
    EXPECT_EQ(g_Input.devices[0].x, 12);
    EXPECT_EQ(g_Input.devices[0].y, 34);
    // Wheel movement counts for one step only, so an empty step clears it.
    Step();
    EXPECT_FALSE(IO_WheelDown(0));
}

// What the debugger does on resuming a paused game: the window comes back, shown and on top.
TEST_F(InputTest, BringToFrontShowsAHiddenWindow) {
    SDL_Window* window = nullptr;
    // SDL looks windows up by number, counting from 1, so trying small ids finds the suite's
    // window without a pointer from the runner.
    for (Uint32 id = 1; id < 64 && window == nullptr; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_NE(window, nullptr);
    SDL_HideWindow(window);
    // Confirms that the window really is hidden; otherwise the checks after Window_BringToFront
    // could pass without it doing anything.
    ASSERT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN, 0u);
    Window_BringToFront();
    EXPECT_EQ(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN, 0u);
    EXPECT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN, 0u);
    Step();
}

TEST_F(InputTest, SizeEventsRestartTheCountdownAndCloseQuits) {
    // Starts from 0 so that the 10 checked below can come only from the size event.
    g_WindowResizeCountdown = 0;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = 50;
    e.window.data2 = 40;
    SDL_PushEvent(&e);
    // Only the pump runs here, without IO_Update: the window procedure sets the countdown, the
    // wanted size and, on close, g_bRunning by itself.
    ProcessMessages();
    EXPECT_EQ(g_WindowResizeCountdown, 10);
    EXPECT_EQ(g_MainWindow.wantedWidth, 50);
    g_WindowResizeCountdown = 0;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
    ProcessMessages();
    EXPECT_FALSE(g_bRunning);
}

}  // namespace
