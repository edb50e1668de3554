// The dialogs drawn in the game window of a game run in the test process on SDL's offscreen
// driver, answered by SDL key and text events as a person types them: a modal get_string waits
// inside its step, drawing its own frames, until Enter; a '#' in the prompt adds lines and the
// dialog grows with them; an asynchronous input stays up over steps, taking the keys, until it is
// answered; a close request answers Cancel and ends the game.
#include <gtest/gtest.h>

#include "graphics/Debug_Text.h"
#include "graphics/Dialog_Draw.h"
#include "graphics/Graphics_Device.h"
#include "runner/Dialog_Main.h"
#include "support/InProcessGame.h"
#include "support/SdlEvents.h"

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <string>

using namespace e2e;
using runner_test::BackBufferPixel;
using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

// obj_ctl runs `first` in its first step; its Dialog event prints "event <status> <result>".
std::string Game(const std::string& first) {
    const std::string step = Increment("steps") + IfGlobal("steps", 1, first, "one");
    const std::string event =
        Show(Text("event ") + Call("string", {Call("ds_map_find_value", {Var("self.$async_load"), Text("status")})}) +
             "    add.v.v\n" + Text(" ") + "    add.v.v\n" +
             Call("ds_map_find_value", {Var("self.$async_load"), Text("result")}) + "    add.v.v\n");
    return "format 16\nname \"Dialogs\"\nwindow 640 480\nvariable global steps slot=0\ncode\n" +
           Entry("ctl_create", Set("global.$steps", Num(0))) + Entry("ctl_step", step) + Entry("ctl_dialog", event) +
           "end\nobjects\nobject obj_ctl\n  event create code=ctl_create\n  event step normal code=ctl_step\n"
           "  event other dialog code=ctl_dialog\nend\n"
           "rooms\nroom first colour=0x303030\n  instance obj_ctl 0 0\nend\nroom_order first\n";
}

// obj_ctl runs `body` in its draw event of frame `frame` (from 1); `variables` declares more
// globals after global.$drawn (slot 0).
std::string DrawGame(const std::string& body, int frame, const std::string& variables = "") {
    return "format 16\nname \"Dialogs\"\nwindow 640 480\nvariable global drawn slot=0\n" + variables + "code\n" +
           Entry("ctl_create", Set("global.$drawn", Num(0))) +
           Entry("ctl_draw", Increment("drawn") + IfGlobal("drawn", frame, body, "once")) +
           "end\nobjects\nobject obj_ctl\n  event create code=ctl_create\n  event draw normal code=ctl_draw\n"
           "end\nrooms\nroom first width=640 height=480 colour=0x303030\n  instance obj_ctl 0 0\nend\n"
           "room_order first\n";
}

void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
}
void PushKeyPress(SDL_Scancode key) {
    runner_test::PushKey(key, true);
    runner_test::PushKey(key, false);
}

DialogLayout ScreenLayout() {
    return DialogDraw_Layout(*Dialog_Screen(), g_Graphics.backBufferWidth, g_Graphics.backBufferHeight);
}
// A point on a button's face, clear of its border and label.
uint32_t ButtonFace(const DialogRect& b) {
    return BackBufferPixel(static_cast<int32_t>(b.x + 4.0f), static_cast<int32_t>(b.y + b.h * 0.5f));
}

// While a modal dialog waits, `atFrame` runs after each frame it presents (the first time with
// frame 0); the wiring's own frame drawing stays in place around it.
class ModalFrames {
public:
    explicit ModalFrames(std::function<void(int)> atFrame) : m_saved(g_DialogHooks.drawModalFrame) {
        s_atFrame = std::move(atFrame);
        s_frame = 0;
        s_draw = m_saved;
        g_DialogHooks.drawModalFrame = [] {
            if (s_draw != nullptr) s_draw();
            s_atFrame(s_frame++);
        };
    }
    ~ModalFrames() {
        g_DialogHooks.drawModalFrame = m_saved;
        s_atFrame = nullptr;
    }
    static int Frames() { return s_frame; }

private:
    void (*m_saved)();
    static inline std::function<void(int)> s_atFrame;
    static inline int s_frame = 0;
    static inline void (*s_draw)() = nullptr;
};

}  // namespace

TEST(Dialog_Window, TypedKeysAndEnterAnswerGetString) {
    GameFolder folder(Game(Show(Text("got ") + Call("get_string", {Text("Your name"), Text("x")}) + "    add.v.v\n")));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    bool drawn = false;
    {
        ModalFrames frames([&](int frame) {
            if (frame != 0) return;
            ASSERT_NE(Dialog_Screen(), nullptr);
            EXPECT_EQ(Dialog_Screen()->fields[0], "x") << "the default";
            drawn = ButtonFace(ScreenLayout().buttons[0]) == kDialogButtonColour;
            // Backspace takes the default's letter; the typed text, a four-byte character
            // included, goes into the field, never to the game.
            PushKeyPress(SDL_SCANCODE_BACKSPACE);
            PushText("Ann\xF0\x9F\x98\x80");
            PushKeyPress(SDL_SCANCODE_RETURN);
        });
        game.Tick();
        game.Tick();
        EXPECT_GE(ModalFrames::Frames(), 1);
    }
    EXPECT_TRUE(drawn) << "the OK button is drawn where the layout puts it";
    EXPECT_EQ(Dialog_Screen(), nullptr);
    const std::string out = game.Output();
    EXPECT_NE(out.find("got Ann\xF0\x9F\x98\x80\n"), std::string::npos) << out;
    EXPECT_NE(folder.RunnerLog().find("Dialog input \"Made with Korvane: Tarnis\" \"Your name\": text \"Ann"),
              std::string::npos);
}

TEST(Dialog_Window, AHashPromptGrowsTheDialog) {
    // The same input dialog with a one-line prompt, then with three lines: the dialog is two
    // lines taller and its buttons and edit box move down by as much.
    GameFolder folder(
        Game(Do("get_string", {Text("One"), Text("")}) + Do("get_string", {Text("One#Two#Three"), Text("")})));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    DialogLayout layouts[2];
    bool faces[2] = {false, false};
    int shown = 0;
    {
        ModalFrames frames([&](int) {
            if (Dialog_Screen() == nullptr || Dialog_Screen()->outcome != 0) return;
            layouts[shown] = ScreenLayout();
            faces[shown] = ButtonFace(layouts[shown].buttons[0]) == kDialogButtonColour;
            ++shown;
            PushKeyPress(SDL_SCANCODE_ESCAPE);
        });
        game.Tick();
        game.Tick();
    }
    ASSERT_EQ(shown, 2);
    const float line = static_cast<float>(DebugText_LineHeight());
    EXPECT_FLOAT_EQ(layouts[1].box.h - layouts[0].box.h, 2 * line);
    EXPECT_FLOAT_EQ(layouts[1].text.h, 3 * line);
    EXPECT_FLOAT_EQ((layouts[1].buttons[0].y - layouts[1].box.y) - (layouts[0].buttons[0].y - layouts[0].box.y),
                    2 * line);
    EXPECT_FLOAT_EQ((layouts[1].fields[0].y - layouts[1].box.y) - (layouts[0].fields[0].y - layouts[0].box.y),
                    2 * line);
    EXPECT_TRUE(faces[0] && faces[1]) << "each OK button is drawn where its layout puts it";
}

TEST(Dialog_Window, AnAsynchronousInputStaysUpOverSteps) {
    GameFolder folder(Game(Do("get_string_async", {Text("Name"), Text("")}) + Say("asked")));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    std::string out = game.TickUntil("asked", 5);
    ASSERT_NE(out.find("asked"), std::string::npos);
    for (int i = 0; i < 4; ++i) {
        game.Tick();
        ASSERT_NE(Dialog_Screen(), nullptr) << "still up at step " << i;
        EXPECT_EQ(ButtonFace(ScreenLayout().buttons[0]), kDialogButtonColour) << "drawn over the frame";
    }
    EXPECT_EQ(game.NewOutput().find("event"), std::string::npos) << "no answer yet";
    PushText("Bo");
    PushKeyPress(SDL_SCANCODE_RETURN);
    out = game.TickUntil("event", 3);
    EXPECT_NE(out.find("event 1 Bo\n"), std::string::npos) << out;
    EXPECT_EQ(Dialog_Screen(), nullptr);
}

TEST(Dialog_Window, ACloseRequestAnswersCancelAndEndsTheGame) {
    GameFolder folder(Game(Show(Text("got [") + Call("get_string", {Text("Name"), Text("kept")}) + "    add.v.v\n" +
                                Text("]") + "    add.v.v\n")));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    {
        ModalFrames frames([](int frame) {
            if (frame != 0) return;
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        });
        game.Tick();
        game.Tick();
    }
    EXPECT_FALSE(g_bRunning);
    EXPECT_NE(game.Output().find("got []\n"), std::string::npos);
    EXPECT_NE(folder.RunnerLog().find("\"Name\": cancel\n"), std::string::npos) << folder.RunnerLog();
}

TEST(Dialog_Window, AFileDialogListsTheFolderThroughItsFilter) {
    // Only the folders and the files the filter's pattern matches are listed; the arrow keys
    // choose an entry into the path field and Enter takes it.
    GameFolder folder(runner_test::GameSubfolder{"game"});
    const std::string dir = folder.Path("pictures");
    std::filesystem::create_directories(dir + "/sub");
    for (const char* name : {"a.png", "b.txt", "c.pngx"}) runner_test::WriteText(dir + "/" + name, "x");
    folder.Describe(Game(Show(
        Text("got ") + Call("get_open_filename_ext", {Text("Images|*.png"), Text(""), Text(dir), Text("Pick one")}) +
        "    add.v.v\n")));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    std::vector<std::string> entries;
    std::string caption;
    {
        ModalFrames frames([&](int frame) {
            if (frame != 0) return;
            entries = Dialog_Screen()->entries;
            caption = Dialog_Screen()->caption;
            PushKeyPress(SDL_SCANCODE_DOWN);
            PushKeyPress(SDL_SCANCODE_DOWN);
            PushKeyPress(SDL_SCANCODE_RETURN);
        });
        game.Tick();
        game.Tick();
    }
    EXPECT_EQ(caption, "Pick one");
    EXPECT_EQ(entries, (std::vector<std::string>{"sub/", "a.png"}));
    EXPECT_NE(game.Output().find("got " + dir + "/a.png\n"), std::string::npos);
}

TEST(Dialog_Window, AModalDialogOverAnAsynchronousOneAnswersOnlyItself) {
    // An asynchronous input is up when a step asks get_string: the keys go to the modal dialog,
    // whose answer completes no request; the asynchronous one is still up, empty, afterwards.
    const std::string code = Do("get_string_async", {Text("Later"), Text("")}) +
                             Show(Text("modal ") + Call("get_string", {Text("Now"), Text("")}) + "    add.v.v\n");
    GameFolder folder(Game(code));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    {
        ModalFrames frames([](int frame) {
            if (frame != 0) return;
            PushText("mm");
            PushKeyPress(SDL_SCANCODE_RETURN);
        });
        game.Tick();
        game.Tick();
    }
    std::string out = game.NewOutput();
    EXPECT_NE(out.find("modal mm\n"), std::string::npos) << out;
    game.Tick();
    ASSERT_NE(Dialog_Screen(), nullptr);
    EXPECT_EQ(Dialog_Screen()->text, "Later");
    EXPECT_EQ(Dialog_Screen()->fields[0], "");
    EXPECT_EQ(game.NewOutput().find("event"), std::string::npos);
    PushText("aa");
    PushKeyPress(SDL_SCANCODE_RETURN);
    out = game.TickUntil("event", 3);
    EXPECT_NE(out.find("event 1 aa\n"), std::string::npos) << out;
}

TEST(Dialog_Window, ClicksPressButtonsAndChooseEntries) {
    // A click on OK answers with the default; a click on a file entry chooses it and a second
    // click takes it; a click on Cancel cancels.
    GameFolder folder(runner_test::GameSubfolder{"game"});
    const std::string dir = folder.Path("files");
    std::filesystem::create_directories(dir);
    for (const char* name : {"a.txt", "b.txt"}) runner_test::WriteText(dir + "/" + name, "x");
    const std::string shown = "    add.v.v\n" + Text("]") + "    add.v.v\n";
    folder.Describe(
        Game(Show(Text("[") + Call("get_string", {Text("Name"), Text("preset")}) + shown) +
             Show(Text("[") + Call("get_open_filename_ext", {Text("*.txt"), Text(""), Text(dir), Text("")}) + shown) +
             Show(Text("[") + Call("get_string", {Text("Name"), Text("gone")}) + shown)));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    int dialogs = 0;
    {
        ModalFrames frames([&](int) {
            const DialogScreen* s = Dialog_Screen();
            if (s == nullptr || s->outcome != 0) return;
            const DialogLayout l = ScreenLayout();
            auto click = [](const DialogRect& r, float dy) {
                const int x = static_cast<int>(r.x + r.w * 0.5f), y = static_cast<int>(r.y + dy);
                runner_test::PushMouseMotion(x, y);
                runner_test::PushLeftButton(x, y, true);
                runner_test::PushLeftButton(x, y, false);
            };
            ++dialogs;
            if (dialogs == 1) click(l.buttons[0], l.buttons[0].h * 0.5f);
            if (dialogs == 2) {
                // The second entry's row, twice.
                const float row = static_cast<float>(DebugText_LineHeight()) * 1.5f + 2.0f;
                click(l.list, row);
                click(l.list, row);
            }
            if (dialogs == 3) click(l.buttons[1], l.buttons[1].h * 0.5f);
        });
        game.Tick();
        game.Tick();
    }
    EXPECT_EQ(dialogs, 3);
    const std::string out = game.Output();
    EXPECT_NE(out.find("[preset]\n[" + dir + "/b.txt]\n[]\n"), std::string::npos) << out;
}

TEST(Dialog_Window, ADialogFromADrawEventKeepsTheTargetAndWhatWasDrawn) {
    // The draw event draws a green square on the application surface, sets a surface as target,
    // draws a red square, asks get_string (answered by Enter), draws a second red square, resets
    // the target and draws the surface beside the green square: both red squares are on the
    // surface, the reset succeeds and the green square is still on the frame.
    const std::string body =
        Do("draw_set_colour", {Num(0x00FF00)}) +
        Do("draw_rectangle", {Num(200), Num(200), Num(259), Num(259), Num(0)}) +
        Set("global.$surface", CallInts("surface_create", {64, 64})) +
        Do("surface_set_target", {Var("global.$surface")}) + Do("draw_clear", {Num(0)}) +
        Do("draw_set_colour", {Num(0x0000FF)}) + Do("draw_rectangle", {Num(0), Num(0), Num(15), Num(15), Num(0)}) +
        Do("get_string", {Text("Between"), Text("")}) +
        Do("draw_rectangle", {Num(32), Num(32), Num(47), Num(47), Num(0)}) +
        Show(Text("reset ") + Call("string", {Call("surface_reset_target")}) + "    add.v.v\n") +
        Show(Text("pixels ") + Call("string", {Call("surface_getpixel", {Var("global.$surface"), Num(8), Num(8)})}) +
             "    add.v.v\n" + Text(" ") + "    add.v.v\n" +
             Call("string", {Call("surface_getpixel", {Var("global.$surface"), Num(40), Num(40)})}) + "    add.v.v\n") +
        Do("draw_surface", {Var("global.$surface"), Num(320), Num(0)});
    GameFolder folder(DrawGame(body, 2, "variable global surface slot=1\n"));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    {
        ModalFrames frames([](int frame) {
            if (frame == 0) PushKeyPress(SDL_SCANCODE_RETURN);
        });
        for (int i = 0; i < 5 && ModalFrames::Frames() == 0; ++i) game.Tick();
        ASSERT_GE(ModalFrames::Frames(), 1) << "the dialog was shown";
    }
    // The frame that showed the dialog, as presented.
    EXPECT_EQ(BackBufferPixel(230, 230), 0xFF00FF00u) << "drawn before the dialog";
    EXPECT_EQ(BackBufferPixel(328, 8), 0xFFFF0000u) << "the surface's first square";
    EXPECT_EQ(BackBufferPixel(360, 40), 0xFFFF0000u) << "the surface's second square";
    EXPECT_EQ(BackBufferPixel(344, 24), 0xFF000000u) << "the surface's cleared ground";
    const std::string out = game.Output();
    EXPECT_NE(out.find("reset 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("pixels 255 255\n"), std::string::npos) << out;
}

TEST(Dialog_Window, AMessageOrQuestionNoSystemBoxShowsIsAskedInTheWindow) {
    // No system box shows on the offscreen driver: a question and a message asked from the first
    // frame's draw event come up in the game window and take the person's answer there (Enter is
    // Yes, Escape No), never an answer given for them.
    const std::string asked =
        Show(Text("first ") + Call("string", {Call("show_question", {Text("Go on?")})}) + "    add.v.v\n") +
        Do("show_message", {Text("Saved#twice")}) +
        Show(Text("second ") + Call("string", {Call("show_question", {Text("Again?")})}) + "    add.v.v\n");
    GameFolder folder(DrawGame(asked, 1));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    struct Seen {
        int32_t kind;
        std::string text;
        bool drawn;
    };
    std::vector<Seen> seen;
    {
        ModalFrames frames([&](int) {
            const DialogScreen* s = Dialog_Screen();
            if (s == nullptr || s->outcome != 0) return;
            seen.push_back({s->kind, s->text, ButtonFace(ScreenLayout().buttons[0]) == kDialogButtonColour});
            PushKeyPress(seen.size() == 3 ? SDL_SCANCODE_ESCAPE : SDL_SCANCODE_RETURN);
        });
        game.Tick();
        game.Tick();
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, DIALOG_QUESTION);
    EXPECT_EQ(seen[0].text, "Go on?");
    EXPECT_EQ(seen[1].kind, DIALOG_MESSAGE);
    EXPECT_EQ(seen[1].text, "Saved\rtwice");
    EXPECT_EQ(seen[2].kind, DIALOG_QUESTION);
    for (const Seen& s : seen) EXPECT_TRUE(s.drawn) << s.text << ": drawn over the frame";
    const std::string out = game.Output();
    EXPECT_NE(out.find("first 1\nsecond 0\n"), std::string::npos) << out;
    const std::string log = folder.RunnerLog();
    EXPECT_NE(log.find("\"Go on?\": yes\nFinished dialog - IDOK\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\"Again?\": no\nFinished dialog - IDCANCEL\n"), std::string::npos) << log;
}

TEST(Dialog_Window, ReplacingAFileIsAskedOverTheSaveDialog) {
    // Enter on an existing file's name asks whether to replace it, in the window over the save
    // dialog: No keeps the save dialog up, Yes takes the file.
    GameFolder folder(runner_test::GameSubfolder{"game"});
    const std::string dir = folder.Path("saves");
    std::filesystem::create_directories(dir);
    runner_test::WriteText(dir + "/old.txt", "x");
    folder.Describe(Game(Show(
        Text("got ") + Call("get_save_filename_ext", {Text("Text|*.txt"), Text("old.txt"), Text(dir), Text("Save")}) +
        "    add.v.v\n")));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    std::vector<std::string> seen;
    {
        ModalFrames frames([&](int) {
            const DialogScreen* s = Dialog_Screen();
            if (s == nullptr || s->outcome != 0 || seen.size() == 4) return;
            seen.push_back(s->kind == DIALOG_QUESTION ? s->text : "save");
            PushKeyPress(seen.size() == 2 ? SDL_SCANCODE_ESCAPE : SDL_SCANCODE_RETURN);
        });
        game.Tick();
        game.Tick();
    }
    const std::string asked = "old.txt already exists.\rDo you want to replace it?";
    EXPECT_EQ(seen, (std::vector<std::string>{"save", asked, "save", asked}));
    const std::string out = game.Output();
    EXPECT_NE(out.find("got " + dir + "/old.txt\n"), std::string::npos) << out;
}
