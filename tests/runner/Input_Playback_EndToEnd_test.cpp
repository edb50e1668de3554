// Input recording and playback end to end: playback files written by the Python helper drive
// headless runs step by step, and a recording of pushed SDL events made in a window replays to
// the same transcript.
#include <gtest/gtest.h>

#include "runner/Input_Files.h"
#include "support/GameCode.h"
#include "support/InProcessGame.h"

#include <SDL.h>

using runner_test::GameFolder;

namespace {

using namespace e2e;

// A game whose one instance prints, every step, the space key's pressed / held / released
// flags, the typed text, whether any mouse button is held and the mouse position, and ends the
// game after `steps` steps.
std::string ProbeGame(int steps) {
    const std::string key = Num(32);
    auto flag = [&](const char* name) { return Call("string", {Call(name, {key})}); };
    std::string line = Sum(Text("step "), Call("string", {Var("global.$steps")}));
    for (const std::string& part :
         {Sum(Text(" p="), flag("keyboard_check_pressed")), Sum(Text(" d="), flag("keyboard_check")),
          Sum(Text(" r="), flag("keyboard_check_released")), Sum(Text(" s="), Var("self.$keyboard_string")),
          Sum(Text(" m="), Call("string", {Call("mouse_check_button", {Num(-1)})})),
          Sum(Text(" x="), Call("string", {Var("self.$mouse_x")}))})
        line = Sum(line, part);
    const std::string step = Increment("steps") + Show(line) + IfGlobal("steps", steps, Do("game_end"), "done");
    return "format 16\nname \"E2EPlayback\"\nvariable global steps\ncode\n" + Entry("probe_step", step) +
           Entry("probe_create", Set("global.$steps", Num(0))) +
           "end\nobjects\nobject obj_probe\n  event create code=probe_create\n  event step code=probe_step\nend\n"
           "rooms\nroom first\n"
           "  instance obj_probe 0 0\nend\nroom_order first\n";
}

// The "step" lines of a run's output.
std::string StepLines(const std::string& out) {
    std::string kept;
    for (const std::string& line : Lines(out))
        if (line.rfind("step ", 0) == 0) kept += line + "\n";
    return kept;
}

}  // namespace

TEST(Input_Playback_EndToEnd, FramesDriveTheStepsAndTheStepAfterTheEndHasNoPresses) {
    GameFolder folder(ProbeGame(5));
    // Step 2 presses space, step 3 holds it with typed text and the left button, step 4 releases
    // it; the file then ends (a partial frame is dropped) and step 5 keeps what was held.
    input_test::WritePlayback(folder, folder.Path("play.bin"),
                              R"([{}, {"pressed": [32], "down": [32], "window": [7, 9]},
                                  {"down": [32], "text": "ab", "mouse": {"down": [1], "button": 1}, "window": [7, 9]},
                                  {"released": [32], "text": "abc", "mouse": {"down": [1], "released": [2]}, "window": [8, 9]}])");
    {
        std::ofstream tail(folder.Path("play.bin"), std::ios::binary | std::ios::app);
        tail << std::string(100, '\x01');  // a partial frame: pressed flags it never reports
    }
    const runner_test::GameRun run = folder.Play({{"-playback", folder.Path("play.bin")}, {}, {}, true});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(StepLines(run.out),
              "step 1 p=0 d=0 r=0 s= m=0 x=0\n"
              "step 2 p=1 d=1 r=0 s= m=0 x=7\n"
              "step 3 p=0 d=1 r=0 s=ab m=1 x=7\n"
              "step 4 p=0 d=0 r=1 s=abc m=1 x=8\n"
              "step 5 p=0 d=0 r=0 s=abc m=1 x=8\n")
        << run.out;
}

TEST(Input_Playback_EndToEnd, TheLaterOfRecordAndPlaybackNamesTheFileAndPlaybackWins) {
    GameFolder folder(ProbeGame(2));
    input_test::WritePlayback(folder, folder.Path("a.bin"), R"([{"down": [32]}, {"down": [32]}])");
    input_test::WritePlayback(folder, folder.Path("b.bin"), R"([{"text": "b"}, {"text": "b"}])");
    const std::string a = folder.Path("a.bin"), b = folder.Path("b.bin");
    struct Case {
        std::vector<std::string> args;
        const char* lines;
    };
    const Case cases[] = {
        {{"-record", a, "-playback", b}, "step 1 p=0 d=0 r=0 s=b m=0 x=0\nstep 2 p=0 d=0 r=0 s=b m=0 x=0\n"},
        {{"-playback", b, "-record", a}, "step 1 p=0 d=1 r=0 s= m=0 x=0\nstep 2 p=0 d=1 r=0 s= m=0 x=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const runner_test::GameRun run = folder.Play({c.args, {}, {}, true});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(StepLines(run.out), c.lines);
    }
    // Nothing was recorded over either file.
    EXPECT_EQ(std::filesystem::file_size(a), 2u * 3034u);
    EXPECT_EQ(std::filesystem::file_size(b), 2u * 3034u);
}

TEST(Input_Playback_EndToEnd, AnUnopenableFileGetsOneLogLineAndNoInput) {
    GameFolder folder(ProbeGame(1));
    const runner_test::GameRun run = folder.Play({{"-playback", folder.Path("missing.bin")}, {}, {}, true});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(StepLines(run.out), "step 1 p=0 d=0 r=0 s= m=0 x=0\n");
    EXPECT_EQ(CountOf(folder.RunnerLog(), "Input playback: cannot open"), 1) << folder.RunnerLog();
}

namespace {

void PushKey(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    SDL_PushEvent(&e);
}

void PushText(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    SDL_PushEvent(&e);
}

void PushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

}  // namespace

TEST(Input_Playback_EndToEnd, ARecordingOfPushedEventsReplaysToTheSameTranscript) {
    GameFolder folder(ProbeGame(6));
    const std::string file = folder.Path("rec.bin");
    std::string live;
    {
        runner_test::InProcessGame game(folder, {"-record", file});
        ASSERT_TRUE(game.Start());
        // The pointer starts at the window's corner, wherever a game run before in this process
        // left it.
        PushMouse(SDL_MOUSEMOTION, 0, 0);
        game.Tick();
        PushKey(SDL_SCANCODE_SPACE, true);
        PushText("q");
        PushMouse(SDL_MOUSEMOTION, 12, 3);
        game.Tick();
        PushMouse(SDL_MOUSEBUTTONDOWN, 12, 3);
        game.Tick();
        PushKey(SDL_SCANCODE_SPACE, false);
        PushMouse(SDL_MOUSEBUTTONUP, 12, 3);
        game.Tick();
        game.Tick();
        game.Tick();
        live = StepLines(game.Output());
    }
    EXPECT_EQ(live,
              "step 1 p=0 d=0 r=0 s= m=0 x=0\n"
              "step 2 p=1 d=1 r=0 s=q m=0 x=12\n"
              "step 3 p=0 d=1 r=0 s=q m=1 x=12\n"
              "step 4 p=0 d=0 r=1 s=q m=0 x=12\n"
              "step 5 p=0 d=0 r=0 s=q m=0 x=12\n"
              "step 6 p=0 d=0 r=0 s=q m=0 x=12\n");
    ASSERT_EQ(std::filesystem::file_size(file), 6u * 3034u);
    const runner_test::GameRun replay = folder.Play({{"-playback", file}, {}, {}, true});
    EXPECT_EQ(replay.exitCode, 0) << replay.err;
    EXPECT_EQ(StepLines(replay.out), live);
    // The Python reader reads the same frames: space pressed in the second, the typed text, the
    // left button released in the fourth.
    const std::string frames = input_test::ReadPlayback(folder, file);
    EXPECT_EQ(CountOf(frames, "\"lastchar\""), 6) << frames;
    EXPECT_NE(frames.find("\"text\": \"q\", \"lastkey\": 32, \"key\": 32, \"down\": [32], \"released\": [], "
                          "\"pressed\": [32]"),
              std::string::npos)
        << frames;
    EXPECT_NE(frames.find("\"released\": [1], \"pressed\": []"), std::string::npos) << frames;
}

TEST(Input_Playback_EndToEnd, TypedTextFillingTheWholeFrameIsCutAt1024Characters) {
    // One frame whose 1,025 text units are all 'x' (no terminator): keyboard_string keeps 1,024.
    const std::string step = Show(Call("string", {Call("string_length", {Var("self.$keyboard_string")})})) +
                             Do("game_end");
    GameFolder folder("format 16\nname \"E2EPlaybackText\"\ncode\n" + Entry("probe_step", step) +
                      "end\nobjects\nobject obj_probe\n  event step code=probe_step\nend\nrooms\nroom first\n"
                      "  instance obj_probe 0 0\nend\nroom_order first\n");
    std::string frame(3034, '\0');
    for (int unit = 0; unit < 1025; ++unit) frame[2 + 2 * unit] = 'x';
    runner_test::WriteText(folder.Path("text.bin"), frame);
    const runner_test::GameRun run = folder.Play({{"-playback", folder.Path("text.bin")}, {}, {}, true});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "1024\n");
}
