// The service family's built-ins as games call them through the real runner: digests and Base64
// against Python's hashlib and base64, url_open handing local files and addresses to the
// desktop's opener (a fake xdg-open on PATH that records what it gets), the absent services'
// fixed answers, and the virtual keys.
#include "builtins/File_Game.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace e2e;
using namespace file_test;

namespace {

TEST(Service_EndToEnd, DigestsAndBase64MatchPython) {
    // From Python: hashlib.md5 / sha1 of s.encode() and of s.encode("utf-16-le"), base64.b64encode.
    struct Case {
        const char* text;
        const char* md5;
        const char* md5Unicode;
        const char* sha1;
        const char* sha1Unicode;
        const char* base64;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "d41d8cd98f00b204e9800998ecf8427e",
         "da39a3ee5e6b4b0d3255bfef95601890afd80709", "da39a3ee5e6b4b0d3255bfef95601890afd80709", ""},
        {"hello", "5d41402abc4b2a76b9719d911017c592", "fd186dd49a16b1bf2bd2f44e495e14c9",
         "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d", "b6d795fbd58cc7592d955a219374339a323801a9", "aGVsbG8="},
        {"h\xC3\xA9llo \xE2\x9C\x93", "21b1ae5bc147bb564254200a4731e337", "fac70d94ff54cb33c0257083e46cf654",
         "b7c2a1aa52961195ac19331417a20a8b4f202ddb", "fa99f9ea6e3be1895d88fec8d015018a2f26f53a", "aMOpbGxvIOKckw=="},
    };
    FileGame g;
    g.Beside("beside.txt", "file body\n");
    g.Beside("both.txt", "the game's copy");
    g.InSave("both.txt", "save body");
    std::string body, expected;
    for (const Case& c : cases) {
        body += Show(Call("md5_string_utf8", {Str(c.text)})) + Show(Call("md5_string_unicode", {Str(c.text)})) +
                Show(Call("sha1_string_utf8", {Str(c.text)})) + Show(Call("sha1_string_unicode", {Str(c.text)})) +
                Show(Call("base64_encode", {Str(c.text)})) + Show(Call("base64_decode", {Str(c.base64)}));
        expected += std::string(c.md5) + "\n" + c.md5Unicode + "\n" + c.sha1 + "\n" + c.sha1Unicode + "\n" + c.base64 +
                    "\n" + c.text + "\n";
    }
    // Decoding stops at the first character outside the alphabet.
    body += Show(Call("base64_decode", {Str("aGVs!bG8=")}));
    expected += "hel\n";
    // Files: the save side first, then the game's folder.
    body += Show(Call("md5_file", {Str("beside.txt")})) + Show(Call("sha1_file", {Str("beside.txt")})) +
            Show(Call("md5_file", {Str("both.txt")})) + Show(Call("sha1_file", {Str("both.txt")}));
    expected +=
        "d315c128674114287c5f1aeed4309e2e\n9a9cdc1cb21afd8ae39893ee53487ceef6a7607f\n"
        "3f263fa9f2655ed8d1a77c2d97a08214\n95af9c71296e8647ae73461143df0677c2785aaf\n";
    GameRun r = g.Run(body);
    EXPECT_EQ(r.out, expected);
}

// A folder holding a fake xdg-open that appends its one argument to a file.
class FakeOpener {
public:
    explicit FakeOpener(const std::string& folder) : m_bin(folder + "/bin"), m_record(folder + "/opened.txt") {
        std::filesystem::create_directories(m_bin);
        runner_test::WriteText(m_bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_record + "'\n");
        chmod((m_bin + "/xdg-open").c_str(), 0755);
    }
    std::string PathVariable() const {
        const char* path = std::getenv("PATH");
        return "PATH=" + m_bin + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    }
    // The addresses opened, sorted (the openers run on their own), once `count` arrived or after
    // a few seconds.
    std::vector<std::string> Opened(size_t count) const {
        std::vector<std::string> lines;
        for (int i = 0; i < 500; ++i) {
            lines = e2e::Lines(runner_test::ReadText(m_record));
            lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
            if (lines.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

private:
    std::string m_bin, m_record;
};

std::string PercentEncoded(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("-._~/", c) != nullptr) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

TEST(Service_EndToEnd, UrlOpenHandsFilesAndAddressesToTheOpener) {
    FileGame g;
    FakeOpener opener(g.Outside());
    g.InSave("my notes #1.txt", "notes");
    g.Beside("readme.txt", "read me");
    g.InSave("tool.sh", "#!/bin/sh\necho ran > /dev/null\n");
    ASSERT_EQ(chmod(g.Saved("tool.sh").c_str(), 0755), 0);
    const std::string body = Show(Call("url_open", {Str("my notes #1.txt")})) +
                             Show(Call("url_open_ext", {Str("readme.txt"), Str("_blank")})) +
                             Show(Call("url_open", {Str("http://example.com//a\\b")})) +
                             Show(Call("url_open", {Str("tool.sh")})) + Show(Call("url_open", {Str("FILE:/etc/passwd")})) +
                             Show(Call("url_open", {Str("nowhere.txt")})) + Show(Call("url_get_domain"));
    GameRun r = g.Run(body, {}, {opener.PathVariable()});
    // A local file opens as "file://" and its absolute path, percent-encoded; an executable file
    // the game wrote is never handed to the desktop.
    EXPECT_EQ(Folded(r.out),
              "0\n0\n0\nERROR: Could not launch openUrl\n1\nERROR: file URI protocol not support.\n0\n"
              "ERROR: Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
              "included file.\n0\nlocalhost\n");
    std::vector<std::string> expected = {"file://" + PercentEncoded(g.Saved("my notes #1.txt")),
                                         "file://" + PercentEncoded(g.GameFolder() + "/readme.txt"),
                                         "http://example.com/a/b"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(opener.Opened(3), expected);
    EXPECT_NE(expected[1].find("%20%231.txt"), std::string::npos);
}

// The web-page action opens web and mail addresses and the game's own files that are no
// programs, each as one argument; anything else is the action's error and reaches no opener.
TEST(Service_EndToEnd, TheWebPageActionOpensAddressesAndTheGamesOwnFilesOnly) {
    FileGame g;
    FakeOpener opener(g.Outside());
    g.InSave("page.html", "<p>");
    g.Beside("tool.sh", "#!/bin/sh\necho ran > /dev/null\n");
    ASSERT_EQ(chmod((g.GameFolder() + "/tool.sh").c_str(), 0755), 0);
    const std::string body = Do("action_webpage", {Str("https://example.com/a b")}) +
                             Do("action_webpage", {Str("www.example.org")}) +
                             Do("action_webpage", {Str("MAILTO:someone@example.com")}) +
                             Do("action_webpage", {Str("page.html")}) + Say("bad:") +
                             Do("action_webpage", {Str("tool.sh")}) + Do("action_webpage", {Str("ftp://example.com")}) +
                             Do("action_webpage", {Str("; rm -rf /tmp/x")}) + Do("action_webpage", {Str("")}) +
                             Do("action_webpage", {Str("file:///etc/passwd")}) + Do("action_webpage", {Num(3)});
    GameRun r = g.Run(body, {}, {opener.PathVariable()});
    const std::string failed = "ERROR: Failed to open the webpage.\n";
    std::string expected = "bad:\n";
    for (int i = 0; i < 6; ++i) expected += failed;
    EXPECT_EQ(Folded(r.out), expected);
    std::vector<std::string> opened = {"https://example.com/a b", "http://www.example.org", "MAILTO:someone@example.com",
                                       "file://" + PercentEncoded(g.Saved("page.html"))};
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opener.Opened(5), opened);
}

TEST(Service_EndToEnd, AbsentServicesAnswerTheirFixedValues) {
    FileGame g;
    const std::string body =
        Show(Call("facebook_status")) + Show(Call("facebook_user_id")) + Show(Call("xboxlive_get_user_count")) +
        Show(Call("psn_np_status", {Num(1), Num(2)})) + Show(Call("Vostrel_GetDevice")) +
        Show(Call("ads_get_display_width", {Num(2)})) + Show(Call("achievement_available")) +
        Show(Call("push_local_notification", {Num(1), Num(2), Num(3), Num(4)})) +
        Show(Call("push_get_first_local_notification", {Num(0)})) + Show(Call("win8_device_touchscreen_available")) +
        Show(Call("winphone_tile_count", {Num(3)})) + Show(Call("winphone_tile_title", {Num(3)})) +
        Show(Call("device_mouse_raw_x", {Num(11)})) + Show(Call("display_get_dpi_x")) +
        Show(Call("ads_move", {Num(1), Num(2), Num(5)})) + Show(Call("winphone_tile_cycle_images"));
    GameRun r = g.Run(body);
    EXPECT_EQ(Folded(r.out),
              "IDLE\n\n-1\n-1\n-1\n0\n0\n0\n-1\n0\n0\n0\n0\n96\nERROR: Illegal advertising slot number\n0\n"
              "ERROR: Illegal argument count\n0\n");
    const std::string log = g.Log();
    EXPECT_EQ(CountOf(log, "Push notification functionality not supported on this platform\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "Windows8 functionality not supported\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "Windows Phone functionality not supported on this platform\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "incorrect arguments to winphone_tile_title( title )\n"), 1) << log;
    EXPECT_EQ(CountOf(log, "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to "
                           "filename9 )\n"),
              1)
        << log;
}

// The player's launch arguments are the text of the command line's "ztplayer:" token (no text
// without one); a digest of a file found on neither side is no text either.
TEST(Service_EndToEnd, LaunchArgumentsAndDigestsOfNoFile) {
    FileGame g;
    auto kindAndLength = [](const std::string& value) {
        return Show(Call("is_string", {value})) + Show(Call("string_length", {value}));
    };
    const std::string body = kindAndLength(Call("qvz_player_launch_args")) +
                             kindAndLength(Call("md5_file", {Str("nowhere.txt")})) +
                             kindAndLength(Call("sha1_file", {Str("nowhere.txt")}));
    GameRun r = g.Run(body);
    EXPECT_EQ(r.out, "1\n0\n1\n0\n1\n0\n");
    struct Case {
        const char* token;
        const char* args;
    } cases[] = {
        {"ztplayer://level=3&mode=b/", "level=3&mode=b"},
        {"ztplayer:plain", "plain"},
        {"ztplayer://", ""},
    };
    for (const Case& c : cases) {
        r = g.Run(Show(Call("qvz_player_launch_args")) + kindAndLength(Call("qvz_player_launch_args")), {c.token});
        EXPECT_EQ(r.out, std::string(c.args) + "\n1\n" + std::to_string(std::strlen(c.args)) + "\n") << c.token;
    }
}

// The achievement built-ins that hand their arguments to the service read them, a text where a
// text is wanted and a number where a number is: another kind is an error even with no service.
TEST(Service_EndToEnd, AchievementRequestsReadTheirArguments) {
    FileGame g;
    const std::string good =
        Show(Call("achievement_show", {Num(1), Str("first")})) + Show(Call("achievement_show", {Num(1), Num(1)})) +
        Show(Call("achievement_get_pic", {Str("user")})) + Show(Call("achievement_get_info", {Str("user")})) +
        Show(Call("achievement_load_leaderboard", {Str("board"), Num(1), Num(10), Num(0)})) +
        Show(Call("achievement_send_challenge", {Str("user"), Str("c1"), Num(5), Num(0), Str("beat this")})) +
        Show(Call("achievement_show_challenge_notifications", {Num(1), Num(1), Num(0)}));
    GameRun r = g.Run(good);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "0\n0\n0\n0\n0\n0\n0\n");
    // undefined: a value that is neither a number nor a text.
    const std::string undefinedValue = Call("ds_map_find_value", {Call("ds_map_create"), Str("none")});
    struct Case {
        std::string call;
        const char* error;
    } cases[] = {
        {Call("achievement_get_pic", {Num(7)}), "achievement_get_pic argument 1 incorrect type"},
        {Call("achievement_get_info", {Num(7)}), "achievement_get_info argument 1 incorrect type"},
        {Call("achievement_show", {undefinedValue, Num(1)}), "achievement_show argument 1 incorrect type"},
        {Call("achievement_load_leaderboard", {Num(2), Num(1), Num(10), Num(0)}),
         "achievement_load_leaderboard argument 1 incorrect type"},
        {Call("achievement_send_challenge", {Str("user"), Str("c1"), Num(5), Num(0), Num(3)}),
         "achievement_send_challenge argument 5 incorrect type"},
        {Call("achievement_show_challenge_notifications", {Num(1), undefinedValue, Num(0)}),
         "achievement_show_challenge_notifications argument 2 incorrect type"},
    };
    for (const Case& c : cases) {
        r = g.Run(Show(c.call) + Say("went on"));
        EXPECT_NE(r.out.find(c.error), std::string::npos) << c.error << "\n" << r.out;
    }
}

TEST(Service_EndToEnd, VirtualKeysAndAnIllegalHandle) {
    FileGame g;
    const std::string body = Show(Call("virtual_key_add", {Num(0), Num(0), Num(10), Num(10), Num(65)})) +
                             Show(Call("virtual_key_add", {Num(20), Num(0), Num(10), Num(10), Num(66)})) +
                             Show(Call("virtual_key_show", {Num(2)})) + Show(Call("virtual_key_delete", {Num(1)})) +
                             Show(Call("virtual_key_add", {Num(0), Num(0), Num(5), Num(5), Num(67)})) +
                             Show(Call("virtual_key_hide", {Num(0)}));
    GameRun r = g.Run(body);
    EXPECT_EQ(Folded(r.out), "1\n2\n0\n0\n1\nERROR: Illegal virtual key handle\n0\n");
}

}  // namespace

namespace {

// qvz_player_run starts another game when this one ends, with its saves in the folder asked
// for, and the runner comes back to the first game afterwards.
TEST(Service_EndToEnd, PlayerRunSwitchesToTheGameAndComesBack) {
    // Each game works in its instance's creation and ends itself: a headless run then goes on to
    // the next game.
    auto game = [](const std::string& name, const std::string& work) {
        return "format 16\nname \"" + name + "\"\nvariable global g0 slot=0\ncode\n" +
               Entry("create", work + Do("game_end")) +
               "end\nobjects\nobject obj\n  event create 0 code=0\nend\nrooms\nroom first width=64 height=64\n"
               "  instance obj 0 0\nend\nroom_order 0\n";
    };
    runner_test::GameFolder next(game(
        "Next", Set("global.$g0", Call("file_text_open_write", {Text("note.txt")})) +
                    Do("file_text_write_string",
                       {Var("global.$g0"), Sum(Text("restarted "), Call("string", {Call("qvz_player_restarted")}))}) +
                    Do("file_text_close", {Var("global.$g0")})));
    runner_test::GameFolder caller(game(
        "Caller", Call("qvz_player_restarted") + "    push.i 0\n    set.i.v eq\n    bf back\n" + Say("caller") +
                      Do("qvz_player_run", {Text("next.win"), Text("next saves"), Num(0), Num(0)}) +
                      "    b done\nback:\n" + Say("caller back") + "done:\n"));
    runner_test::WriteText(caller.GameDir() + "/next.win", runner_test::ReadText(next.Game()));
    const runner_test::RunResult r = runner_test::RunRunner(
        caller.GameDir(), {"-game", caller.Game(), "-headless", "-output", caller.OutputLog()}, caller.Environment());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string printed = caller.Output() + r.out;
    EXPECT_NE(printed.find("caller\n"), std::string::npos) << printed << r.err;
    EXPECT_NE(printed.find("caller back\n"), std::string::npos) << printed << r.err;
    // The next game saved into the folder it was asked with, inside the caller's save area.
    EXPECT_EQ(runner_test::ReadText(caller.Data() + "/korvane/Caller/next saves/note.txt"), "restarted 1") << r.err;
}

}  // namespace
