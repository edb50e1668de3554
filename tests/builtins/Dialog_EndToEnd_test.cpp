// The dialogs through the runner, answered by -dialoganswers or by nobody: each dialog takes the
// next answer line as it opens; a line that is no answer is logged and counts as none; with no
// answers left (or none given under -headless) every dialog answers at once (Cancel, No, OK for a
// message; file dialogs cancel). Asynchronous dialogs are shown one at a time and answered through
// the Dialog event's map. Every answer is one runner-log line, never holding a password.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::GameRun;

namespace {

std::string Async(const char* key) {
    return Call("string", {Call("ds_map_find_value", {Var("self.$async_load"), Text(key)})});
}
std::string Join(std::initializer_list<std::string> parts) {
    std::string out;
    bool first = true;
    for (const std::string& p : parts) {
        out += p;
        if (!first) out += "    add.v.v\n";
        first = false;
    }
    return out;
}

// obj_ctl runs `first` in its first step and ends the game in step `endStep`; its Dialog event
// runs `event` (by default printing "event <id> <status> <result> <value>").
std::string Game(const std::string& first, int endStep = 4, const std::string& event = "") {
    const std::string step = Increment("steps") + IfGlobal("steps", 1, first, "one") +
                             IfGlobal("steps", endStep, Say("the end") + Do("game_end"), "last");
    const std::string shown = !event.empty() ? event
                                             : Show(Join({Text("event "), Async("id"), Text(" "), Async("status"),
                                                          Text(" "), Async("result"), Text(" "), Async("value")}));
    return "format 16\nname \"DialogGame\"\nvariable global steps slot=0\nvariable global p slot=1\n"
           "variable global f slot=2\ncode\n" +
           Entry("ctl_create", Set("global.$steps", Num(0))) + Entry("ctl_step", step) + Entry("ctl_dialog", shown) +
           R"(end
objects
object obj_ctl
  event create code=ctl_create
  event step normal code=ctl_step
  event other dialog code=ctl_dialog
end
rooms
room first
  instance obj_ctl 0 0
end
room_order first
)";
}

struct Played {
    GameRun run;
    std::string log;
};

// Plays the game headless with the answer lines (none: no -dialoganswers).
Played Play(GameFolder& folder, const char* answers) {
    std::vector<std::string> args;
    if (answers != nullptr) {
        runner_test::WriteText(folder.Path("answers.txt"), answers);
        args = {"-dialoganswers", folder.Path("answers.txt")};
    }
    Played p{folder.Play({args, {}, {}, true}), ""};
    p.log = folder.RunnerLog();
    return p;
}
Played Play(const std::string& description, const char* answers) {
    GameFolder folder(description);
    return Play(folder, answers);
}

}  // namespace

TEST(Dialog_EndToEnd, AnswerLinesAreTakenAsDialogsOpen) {
    // A question answered yes, get_integer "12abc" (12), a cancelled get_string, a line that is no
    // answer (counts as none: Cancel), a message, then no lines left: No.
    const std::string first = Show(Call("show_question", {Text("Go on?")})) +
                              Show(Call("get_integer", {Text("How many?"), Num(5)})) +
                              Show(Call("string_length", {Call("get_string", {Text("Name"), Text("def")})})) +
                              Show(Call("string_length", {Call("get_string", {Text("Again"), Text("def")})})) +
                              Do("show_message", {Text("Hello#world")}) + Show(Call("show_question", {Text("More?")}));
    const Played p = Play(Game(first, 2), "yes\ntext 12abc\ncancel\nmaybe later\nok\n");
    EXPECT_EQ(p.run.exitCode, 0) << p.run.err;
    EXPECT_EQ(p.run.out, "1\n12\n0\n0\n0\nthe end\n");
    EXPECT_NE(p.log.find("Dialog question \"Made with Korvane: Tarnis\" \"Go on?\": yes\nFinished dialog - IDOK\n"),
              std::string::npos)
        << p.log;
    EXPECT_NE(p.log.find("Dialog input \"Made with Korvane: Tarnis\" \"How many?\": text \"12abc\"\n"),
              std::string::npos)
        << p.log;
    EXPECT_NE(p.log.find("Dialog input \"Made with Korvane: Tarnis\" \"Name\": cancel\n"), std::string::npos) << p.log;
    EXPECT_NE(p.log.find("Dialog answer line 4 not understood: \"maybe later\"\n"), std::string::npos) << p.log;
    EXPECT_NE(p.log.find("Dialog message \"Made with Korvane: Tarnis\" \"Hello\\nworld\": ok\n"), std::string::npos)
        << p.log;
    EXPECT_NE(p.log.find("\"More?\": no\nFinished dialog - IDCANCEL\n"), std::string::npos) << p.log;
}

TEST(Dialog_EndToEnd, TextsAreSizedByTheirContent) {
    // A full edit box of three-byte characters (4,097 of them, 12,291 bytes) comes back whole;
    // what lies past the box's limit is not taken.
    std::string euros;
    for (int i = 0; i < 5000; ++i) euros += "\xE2\x82\xAC";
    const std::string first = Set("global.$p", Call("get_string", {Text("Much"), Text("")})) +
                              Show(Call("string_length", {Var("global.$p")})) +
                              Show(Call("string_byte_length", {Var("global.$p")}));
    const Played p = Play(Game(first, 2), ("text " + euros + "\n").c_str());
    EXPECT_EQ(p.run.out, "4097\n12291\nthe end\n");
}

TEST(Dialog_EndToEnd, AsynchronousDialogsComeOneAtATime) {
    // Two messages in one step: the second opens only after the first's event. A cancelled
    // input gives status 0, an empty result and value 0. A login with a two-letter name gives
    // status 3; an empty name gives 0 although OK was pressed. The password is never logged.
    const std::string first =
        Show(Call("show_message_async", {Text("one")})) + Show(Call("show_message_async", {Text("two")})) +
        Show(Call("get_string_async", {Text("Name"), Text("def")})) +
        Show(Call("get_login_async", {Text("u"), Text("p")})) + Show(Call("get_login_async", {Text("u"), Text("p")})) +
        Show(Call("show_question_async", {Text("Sure?")}));
    const std::string event =
        Show(Join({Text("event "), Async("id"), Text(" "), Async("status"), Text(" "), Async("result"), Text(" "),
                   Async("value"), Text(" "), Async("username"), Text(" "), Async("password")}));
    const Played p = Play(Game(first, 4, event), "ok\nok\ncancel\nlogin ab\tsecret1\nlogin \tsecret2\nyes\n");
    EXPECT_EQ(p.run.exitCode, 0) << p.run.err;
    EXPECT_EQ(p.run.out,
              "0\n1\n2\n3\n4\n5\n"
              "event 0 1 undefined undefined undefined undefined\n"
              "event 1 1 undefined undefined undefined undefined\n"
              "event 2 0  0 undefined undefined\n"
              "event 3 3 undefined undefined ab secret1\n"
              "event 4 0 undefined undefined  secret2\n"
              "event 5 1 1 1 undefined undefined\n"
              "the end\n");
    EXPECT_EQ(p.log.find("secret"), std::string::npos) << p.log;
    EXPECT_NE(p.log.find("Dialog login \"Login\" \"\": login \"ab\"\n"), std::string::npos) << p.log;
}

TEST(Dialog_EndToEnd, NobodyAnswersEveryDialogOfAHeadlessRun) {
    // No answers file under -headless: Cancel, No, OK for a message; file dialogs give no path;
    // the asynchronous ones answer in the next asynchronous phase, and the game reaches its end.
    const std::string first = Show(Call("show_question", {Text("Q")})) +
                              Show(Call("string_length", {Call("get_string", {Text("S"), Text("def")})})) +
                              Show(Call("get_integer", {Text("I"), Num(7)})) + Do("show_message", {Text("M")}) +
                              Do("action_message", {Text("A")}) + Show(Call("action_if_question", {Text("B")})) +
                              Show(Call("string_length", {Call("get_open_filename", {Text("*.txt"), Text("")})})) +
                              Show(Call("string_length", {Call("get_save_filename", {Text("*.txt"), Text("x")})})) +
                              Do("show_message_async", {Text("m")}) + Do("show_question_async", {Text("q")}) +
                              Do("get_integer_async", {Text("i"), Num(3)});
    const Played p = Play(Game(first, 3), nullptr);
    EXPECT_EQ(p.run.exitCode, 0) << p.run.err;
    EXPECT_EQ(p.run.out, "0\n0\n0\n0\n0\n0\nevent 0 1 undefined undefined\nevent 1 0  0\nevent 2 0  0\nthe end\n");
    EXPECT_EQ(CountOf(p.log, "\nDialog "), 11) << p.log;
    EXPECT_NE(p.log.find("Dialog open file \"Open\" \"*.txt\": cancel\n"), std::string::npos) << p.log;
}

TEST(Dialog_EndToEnd, TheMessageActionBreaksLinesAsShowMessageDoes) {
    // '#' breaks a line and "\#" stays '#', for the action as for the built-in.
    const std::string first = Do("show_message", {Text("a\\\\#b#c")}) + Do("action_message", {Text("a\\\\#b#c")});
    const Played p = Play(Game(first, 2), nullptr);
    EXPECT_EQ(p.run.exitCode, 0) << p.run.err;
    EXPECT_EQ(CountOf(p.log, "Dialog message \"Made with Korvane: Tarnis\" \"a#b\\nc\": ok\n"), 2) << p.log;
}

TEST(Dialog_EndToEnd, ShowErrorIsFatalOnlyWhenAsked) {
    const Played soft = Play(Game(Do("show_error", {Text("careful"), Num(0)}) + Say("after"), 2), nullptr);
    EXPECT_NE(soft.run.out.find("careful"), std::string::npos) << soft.run.out;
    EXPECT_NE(soft.run.out.find("after\nthe end\n"), std::string::npos) << soft.run.out;
    const Played hard = Play(Game(Do("show_error", {Text("stop now"), Num(1)}) + Say("after"), 2), nullptr);
    EXPECT_NE(hard.run.exitCode, 0);
    EXPECT_NE(hard.run.out.find("stop now"), std::string::npos) << hard.run.out;
    EXPECT_EQ(hard.run.out.find("the end"), std::string::npos) << hard.run.out;
}

TEST(Dialog_EndToEnd, ChosenFilesAreAllowedExactlyAndWhole) {
    // A file outside the sandbox chosen for opening reads; its case-twin beside it does not. A
    // path too long for the system cancels. A saved name gets the filter's extension and can be
    // written; saving over a file asks first; opening needs an existing file.
    GameFolder folder(runner_test::GameSubfolder{"game"});
    const std::string out = folder.Path("outside");
    std::filesystem::create_directories(out);
    runner_test::WriteText(out + "/pick.txt", "picked\n");
    runner_test::WriteText(out + "/Pick.txt", "twin\n");
    auto readFirstLine = [](const std::string& path) {
        return Set("global.$f", Call("file_text_open_read", {path})) + Show(Var("global.$f")) +
               Show(Call("file_text_read_string", {Var("global.$f")})) + Do("file_text_close", {Var("global.$f")});
    };
    const std::string first =
        Set("global.$p", Call("get_open_filename", {Text("Text|*.txt"), Text("")})) + readFirstLine(Var("global.$p")) +
        Show(Call("file_text_open_read", {Text(out + "/Pick.txt")})) +
        Show(Call("string_length", {Call("get_open_filename", {Text(""), Text("")})})) +
        Set("global.$p", Call("get_save_filename", {Text("Text|*.txt"), Text("")})) + Show(Var("global.$p")) +
        Set("global.$f", Call("file_text_open_write", {Var("global.$p")})) +
        Do("file_text_write_string", {Var("global.$f"), Text("saved")}) + Do("file_text_close", {Var("global.$f")}) +
        Show(Call("string_length", {Call("get_save_filename", {Text("Text|*.txt"), Text("")})})) +
        Show(Call("get_save_filename", {Text("Text|*.txt"), Text("")})) +
        Show(Call("string_length", {Call("get_open_filename", {Text("Text|*.txt"), Text("")})}));
    folder.Describe(Game(first, 2));
    const std::string answers = "file " + out + "/pick.txt\nfile /" + std::string(5000, 'x') + "\nfile " + out +
                                "/made\nfile " + out + "/pick.txt\nno\nfile " + out + "/pick.txt\nyes\nfile " + out +
                                "/none.txt\n";
    const Played p = Play(folder, answers.c_str());
    EXPECT_EQ(p.run.exitCode, 0) << p.run.err;
    EXPECT_EQ(p.run.out, "1\npicked\n-1\n0\n" + out + "/made.txt\n0\n" + out + "/pick.txt\n0\nthe end\n");
    EXPECT_EQ(runner_test::ReadText(out + "/made.txt"), "saved");
    EXPECT_NE(p.log.find("Dialog question \"Save As\" \"pick.txt already exists.\\nDo you want to replace it?\": no\n"),
              std::string::npos)
        << p.log;
}

TEST(Dialog_EndToEnd, TheDemoAsksANameAndKeepsItInTheTable) {
    // examples/dialogs: a name answered from the file goes into the table with 1,000; with nobody
    // to answer, "Nobody" with 1.
    const std::string demo = runner_test::ReadText(std::string(KORVANE_SOURCE_DIR) + "/examples/dialogs/game.txt");
    const Played named = Play(demo, "text Ada\n");
    EXPECT_EQ(named.run.exitCode, 0) << named.run.err;
    EXPECT_EQ(named.run.out, "best: Ada 1000\n");
    const Played nobody = Play(demo, nullptr);
    EXPECT_EQ(nobody.run.out, "best: Nobody 1\n");
}
