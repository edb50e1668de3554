// Built games run inside the test process in a window on SDL's offscreen driver, their ticks
// driven one by one, with SDL events pushed between the ticks as a desktop would deliver them:
// the window turns them into key and mouse state, the step's input phase merges it, and the
// games' keyboard events and the keyboard variables see it.
#include <gtest/gtest.h>

#include "support/InProcessGame.h"

#include <SDL.h>

#include <filesystem>
#include <string>

using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

void Key(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
}

void Type(SDL_Scancode code, const char* text) {
    Key(code, true);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
    Key(code, false);
}

std::string ReadDemo() {
    return runner_test::ReadText(std::string(KORVANE_SOURCE_DIR) + "/examples/demo/game.txt");
}

}  // namespace

TEST(Input_Game, DemoPrintsTheKeysPressedAndTheTypedTextOnEnter) {
    GameFolder folder(ReadDemo());
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    game.NewOutput({"key pressed: ", "typed: "});
    Type(SDL_SCANCODE_H, "h");
    game.Tick();
    EXPECT_EQ(game.NewOutput({"key pressed: ", "typed: "}), "key pressed: 72\n");
    // A key held over several ticks is pressed once; its repeats do not press it again.
    Key(SDL_SCANCODE_I, true);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "\xC3\xAF", sizeof text.text.text);  // U+00EF
    SDL_PushEvent(&text);
    game.Tick();
    Key(SDL_SCANCODE_I, true, true);
    game.Tick();
    Key(SDL_SCANCODE_I, false);
    game.Tick();
    EXPECT_EQ(game.NewOutput({"key pressed: ", "typed: "}), "key pressed: 73\n");
    // Backspace takes the last character off the typed text; Enter prints it and empties it.
    Type(SDL_SCANCODE_X, "x");
    game.Tick();
    Type(SDL_SCANCODE_BACKSPACE, "");
    game.Tick();
    Type(SDL_SCANCODE_RETURN, "");
    game.Tick();
    EXPECT_EQ(game.NewOutput({"key pressed: ", "typed: "}), "key pressed: 88\nkey pressed: 8\ntyped: h\xC3\xAF\nkey pressed: 13\n");
    Type(SDL_SCANCODE_RETURN, "");
    game.Tick();
    EXPECT_EQ(game.NewOutput({"key pressed: ", "typed: "}), "typed: \nkey pressed: 13\n");
}

TEST(Input_Game, SideKeysAndKeysPressedAndReleasedBetweenTicks) {
    using namespace e2e;
    // One object with a key press and a key release event for the generic and the side codes of
    // Shift, Control and Alt, and for A; each prints its key.
    std::string code, events;
    for (int key : {16, 17, 18, 65, 160, 161, 162, 163, 164, 165}) {
        const std::string k = std::to_string(key);
        code += Entry("press_" + k, Say("press " + k)) + Entry("release_" + k, Say("release " + k));
        events += "  event keypress " + k + " code=press_" + k + "\n  event keyrelease " + k + " code=release_" + k + "\n";
    }
    GameFolder folder("format 16\nname \"E2EKeys\"\ncode\n" + code + "end\nobjects\nobject obj_keys\n" + events +
                      "end\nrooms\nroom first\n  instance obj_keys 0 0\nend\nroom_order first\n");
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    game.NewOutput();
    struct Case {
        SDL_Scancode code;
        const char* down;
        const char* up;
    };
    const Case cases[] = {
        {SDL_SCANCODE_LSHIFT, "press 16\npress 160\n", "release 16\nrelease 160\n"},
        {SDL_SCANCODE_RSHIFT, "press 16\npress 161\n", "release 16\nrelease 161\n"},
        {SDL_SCANCODE_LCTRL, "press 17\npress 162\n", "release 17\nrelease 162\n"},
        {SDL_SCANCODE_RCTRL, "press 17\npress 163\n", "release 17\nrelease 163\n"},
        {SDL_SCANCODE_LALT, "press 18\npress 164\n", "release 18\nrelease 164\n"},
        {SDL_SCANCODE_RALT, "press 18\npress 165\n", "release 18\nrelease 165\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.code));
        Key(c.code, true);
        game.Tick();
        EXPECT_EQ(game.NewOutput(), c.down);
        Key(c.code, false);
        game.Tick();
        EXPECT_EQ(game.NewOutput(), c.up);
    }
    // Pressed and released between two ticks: the next step sees both.
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    game.Tick();
    EXPECT_EQ(game.NewOutput(), "press 65\nrelease 65\n");
    game.Tick();
    EXPECT_EQ(game.NewOutput(), "") << "the flags last one step";
}

TEST(Input_Game, DemoSavesTheGameOnF5AndLoadsItOnF9) {
    GameFolder folder(ReadDemo());
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    Type(SDL_SCANCODE_F5, "");
    game.Tick();
    EXPECT_EQ(game.NewOutput({"game "}), "game saved: demo.sav\n");
    EXPECT_TRUE(std::filesystem::exists(folder.Data() + "/korvane/KorvaneDemo/demo.sav"));
    Type(SDL_SCANCODE_F9, "");
    game.Tick();
    game.Tick();
    EXPECT_EQ(game.NewOutput({"game "}), "game load queued: demo.sav\n");
    EXPECT_EQ(folder.RunnerLog().find("Game load failed"), std::string::npos);
}
