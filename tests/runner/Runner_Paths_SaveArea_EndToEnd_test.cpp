// The save area through the real runner: it lies in the runner's own folder of the user data
// folder, whatever the game is called, and its budget refuses writes as a full disk does while
// every file that was there stays whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace runner_test;
using namespace e2e;

namespace {

int ModeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

}  // namespace

// Games named like other programs' data folders reach only their own folder under "korvane":
// a planted file of that program is neither read nor written, and the runner's folders are
// private to the user.
TEST(SaveArea_EndToEnd, GameNamedLikeAnotherProgramsFolderStaysInItsOwn) {
    const std::string code = Show(Call("buffer_load", {Text("files/secret.txt")})) +
                             Call("buffer_create", {Real(4), Real(1), Real(1)}) + StoreLocal(0) +
                             Do("buffer_write", {Local(0), Real(13), Text("mine")}) +
                             Show(Call("buffer_save", {Local(0), Text("files/mine.txt")}));
    for (const char* name : {"Trash", "keyrings", "applications", "dbus-1", "systemd"}) {
        SCOPED_TRACE(name);
        GameFolder g(RoomCodeGame(name, code));
        const std::string planted = g.Data() + "/" + name + "/files";
        std::filesystem::create_directories(planted);
        WriteText(planted + "/secret.txt", "secret");

        RunResult r = g.Run();
        // -1 and "Cannot load buffer file": the planted file is not the game's; 0: saved.
        EXPECT_NE(g.Output().find("Cannot load buffer file"), std::string::npos) << g.Output();
        EXPECT_NE(g.Output().find("\n-1\n0\n"), std::string::npos) << g.Output() << r.err;
        EXPECT_EQ(ReadText(planted + "/secret.txt"), "secret");
        EXPECT_FALSE(std::filesystem::exists(planted + "/mine.txt"));
        const std::string own = g.Data() + "/korvane/" + name;
        EXPECT_EQ(ReadText(own + "/files/mine.txt"), "mine");
        EXPECT_EQ(ModeOf(g.Data() + "/korvane"), 0700);
        EXPECT_EQ(ModeOf(own), 0700);
    }
}

// Writes past the save budget answer -1 and change nothing; writes that fit (a file replaced
// by one of the same size, or a smaller one) still go through. The budget comes from the
// command line or options.ini, the command line winning; 0 is no budget.
TEST(SaveArea_EndToEnd, WritesPastTheSaveBudgetFailAndLoseNothing) {
    const std::string code =
        // keep.sav: 100 bytes of 'A'.
        Call("buffer_create", {Real(100), Real(0), Real(1)}) + StoreLocal(0) +
        Do("buffer_fill", {Local(0), Real(0), Real(1), Real(65), Real(100)}) +
        Show(Call("buffer_save", {Local(0), Text("keep.sav")})) +
        // A 2 MiB buffer of 'B'; fill.bin first takes 512 KiB of it.
        Call("buffer_create", {Real(2 << 20), Real(0), Real(1)}) + StoreLocal(1) +
        Do("buffer_fill", {Local(1), Real(0), Real(1), Real(66), Real(2 << 20)}) +
        Show(Call("buffer_save_ext", {Local(1), Text("fill.bin"), Real(0), Real(512 << 10)})) +
        // Replacing fill.bin by 2 MiB, or adding 600 KiB beside it, passes a 1 MiB budget.
        Show(Call("buffer_save_ext", {Local(1), Text("fill.bin"), Real(0), Real(2 << 20)})) +
        Show(Call("buffer_save_ext", {Local(1), Text("dir/other.bin"), Real(0), Real(600 << 10)})) +
        // 400 KiB still fits; so does keep.sav written again at the same size.
        Show(Call("buffer_save_ext", {Local(1), Text("dir/other.bin"), Real(0), Real(400 << 10)})) +
        Show(Call("buffer_save", {Local(0), Text("keep.sav")})) +
        Show(Call("buffer_get_size", {Call("buffer_load", {Text("keep.sav")})}));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* ini;
        bool limited;
    } cases[] = {
        {"command line", {"-savebudget", "1"}, nullptr, true},
        {"options.ini", {}, "[DEFAULT]\nSaveBudget=1\n", true},
        {"command line over options.ini", {"-savebudget", "1"}, "[DEFAULT]\nSaveBudget=0\n", true},
        {"no budget", {"-savebudget", "0"}, "[DEFAULT]\nSaveBudget=1\n", false},
        {"default of 1 GiB", {}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameFolder g(RoomCodeGame("SaveFull", code));
        if (c.ini != nullptr) WriteText(g.Path("options.ini"), c.ini);
        RunResult r = g.Run(c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err << g.Output();
        const std::string area = g.Data() + "/korvane/SaveFull/";
        if (c.limited) {
            EXPECT_EQ(g.Output(), "0\n0\n-1\n-1\n0\n0\n100\n");
            EXPECT_EQ(CountOf(g.RunnerLog(), "Error! save area full, not writing '" + area), 2) << g.RunnerLog();
            EXPECT_EQ(std::filesystem::file_size(area + "fill.bin"), 512u << 10);
            EXPECT_EQ(std::filesystem::file_size(area + "dir/other.bin"), 400u << 10);
        } else {
            EXPECT_EQ(g.Output(), "0\n0\n0\n0\n0\n0\n100\n");
            EXPECT_EQ(std::filesystem::file_size(area + "fill.bin"), 2u << 20);
        }
        EXPECT_EQ(ReadText(area + "keep.sav"), std::string(100, 'A'));
        // No temporary file of a refused or finished write is left behind.
        for (const auto& e : std::filesystem::recursive_directory_iterator(area))
            EXPECT_EQ(e.path().filename().string().rfind(".kvtmp", 0), std::string::npos) << e.path();
    }
}

// Whatever a game writes first makes its save area private to the user, the runner's folder too.
TEST(SaveArea_EndToEnd, TheFirstWriteOfAnyKindMakesThePrivateArea) {
    struct Case {
        const char* what;
        std::string code;
        const char* made;  // what the write leaves in the area
    };
    const std::string surface = Call("surface_create", {Num(4), Num(4)}) + StoreLocal(0);
    const Case cases[] = {
        {"screen_save", Do("screen_save", {Text("shots/screen.png")}), "shots/screen.png"},
        {"screen_save_part", Do("screen_save_part", {Text("part.png"), Num(0), Num(0), Num(4), Num(4)}), "part.png"},
        {"surface_save", surface + Do("surface_save", {Local(0), Text("surface.png")}), "surface.png"},
        {"file_text_open_write", Call("file_text_open_write", {Text("notes/a.txt")}) + StoreLocal(0) +
                                     Do("file_text_write_string", {Local(0), Text("a")}) + Do("file_text_close", {Local(0)}),
         "notes/a.txt"},
        {"file_bin_open", Call("file_bin_open", {Text("data.bin"), Num(1)}) + StoreLocal(0) +
                              Do("file_bin_write_byte", {Local(0), Num(7)}) + Do("file_bin_close", {Local(0)}),
         "data.bin"},
        {"directory_create", Do("directory_create", {Text("levels/one")}), "levels/one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder g(RoomCodeGame("Private", c.code + Do("game_end")));
        const RunResult r = g.Start({{}, {}, {}, false});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string own = g.Data() + "/korvane/Private";
        EXPECT_TRUE(std::filesystem::exists(own + "/" + c.made)) << g.Output();
        EXPECT_EQ(ModeOf(g.Data() + "/korvane"), 0700);
        EXPECT_EQ(ModeOf(own), 0700);
    }
}

// Temporary files of saves that a killed runner never finished are removed when the game starts,
// anywhere in its save area, so they no longer count against the budget; a young one (another
// runner's save still going on) and files that only look alike stay.
TEST(SaveArea_EndToEnd, StaleTemporaryFilesOfKilledSavesAreRemovedAtStart) {
    // 600 KiB fits a 1 MiB budget only once the 2 MiB of stale temporaries are gone.
    const std::string code = Call("buffer_create", {Real(600 << 10), Real(0), Real(1)}) + StoreLocal(0) +
                             Show(Call("buffer_save", {Local(0), Text("new.sav")}));
    GameFolder g(RoomCodeGame("StaleTemps", code));
    const std::string area = g.Data() + "/korvane/StaleTemps/";
    std::filesystem::create_directories(area + "sub/deeper");
    const std::string big(1 << 20, 'T');
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    struct Planted {
        const char* name;
        bool old;
        bool kept;
    } planted[] = {
        {".kvtmp.a1B2c3", true, false},
        {"sub/deeper/.kvtmp.Zz9_x0", true, false},
        {".kvtmp.young1", false, true},      // changed just now
        {".kvtmp.toolong", true, true},      // not six characters after the prefix
        {"kvtmp.abcdef", true, true},        // no leading dot
        {"sub/keep.sav", true, true},
    };
    for (const Planted& p : planted) {
        WriteText(area + p.name, std::string(p.name).find(".kvtmp.") != std::string::npos && p.old && !p.kept ? big : "x");
        if (p.old) std::filesystem::last_write_time(area + p.name, old);
    }
    RunResult r = g.Run({"-savebudget", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err << g.Output();
    EXPECT_EQ(g.Output(), "0\n") << g.RunnerLog();
    for (const Planted& p : planted) EXPECT_EQ(std::filesystem::exists(area + p.name), p.kept) << p.name;
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(area + "new.sav", ec), 600u << 10);
    EXPECT_NE(g.RunnerLog().find("Removed 2 unfinished temporary file(s) from the save area"), std::string::npos)
        << g.RunnerLog();
}
