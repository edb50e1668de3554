#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"
#include "runner/Runner_Unflatten.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using runner_test::TempDir;
namespace fs = std::filesystem;

TEST(Unflatten, MovesFilesIntoTheFoldersTheirNamesSpell) {
    TempDir dir;
    runner_test::WriteText(dir / "a@b@c.txt", "abc");
    runner_test::WriteText(dir / "one@two.txt", "12");
    runner_test::WriteText(dir / "plain.txt", "p");
    fs::create_directories(dir / "one");
    EXPECT_EQ(Runner_UnflattenFiles(dir.Path().c_str()), 2);
    EXPECT_EQ(runner_test::ReadText(dir / "a/b/c.txt"), "abc");
    EXPECT_EQ(runner_test::ReadText(dir / "one/two.txt"), "12");
    EXPECT_FALSE(fs::exists(dir / "a@b@c.txt"));
    EXPECT_TRUE(fs::exists(dir / "plain.txt"));
}

TEST(Unflatten, RefusesUnsafeNamesAndKeepsProtectedFiles) {
    TempDir dir;
    const char* refused[] = {"..@escape.txt", ".@x.txt", "a@@b.txt", "a@.txt@", "@rooted.txt", "a\\b@c.txt",
                             "x@..", "y@."};
    for (const char* name : refused) runner_test::WriteText(dir / name, "x");
    runner_test::WriteText(dir / ".hidden@file", "h");
    runner_test::WriteText(dir / "ro@file", "r");
    ::chmod((dir / "ro@file").c_str(), 0444);
    fs::create_directories(dir / "sub@dir");
    EXPECT_EQ(Runner_UnflattenFiles(dir.Path().c_str()), 0);
    for (const char* name : refused) EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_TRUE(fs::exists(dir / ".hidden@file"));
    EXPECT_TRUE(fs::exists(dir / "ro@file"));
    EXPECT_FALSE(fs::exists(dir.Path() + "/../escape.txt"));
    ::chmod((dir / "ro@file").c_str(), 0644);
}

TEST(Unflatten, NeverFollowsLinksOrReplacesFiles) {
    TempDir dir;
    TempDir outside;
    // A link named like a target folder must not lead out of the working folder.
    fs::create_directory_symlink(outside.Path(), dir / "link");
    runner_test::WriteText(dir / "link@out.txt", "x");
    // A symbolic link whose name holds "@" is not a plain file: it stays.
    fs::create_symlink(outside / "nothing", dir / "ln@k");
    // An existing target is never replaced.
    fs::create_directories(dir / "keep");
    runner_test::WriteText(dir / "keep/me.txt", "original");
    runner_test::WriteText(dir / "keep@me.txt", "new");
    EXPECT_EQ(Runner_UnflattenFiles(dir.Path().c_str()), 0);
    EXPECT_FALSE(fs::exists(outside / "out.txt"));
    EXPECT_TRUE(fs::exists(dir / "link@out.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "ln@k"));
    EXPECT_EQ(runner_test::ReadText(dir / "keep/me.txt"), "original");
    EXPECT_TRUE(fs::exists(dir / "keep@me.txt"));
}

// The runner itself unflattens only the folder of the game file, never the folder it was
// started from.
TEST(Unflatten, RunnerTouchesOnlyTheGameFolder) {
    TempDir dir;
    const std::string work = dir / "work", game = dir / "game";
    fs::create_directories(work);
    fs::create_directories(game);
    fs::create_directories(dir / "tmp");
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + (dir / "tmp"), "TMPDIR=" + (dir / "tmp")};
    runner_test::WriteText(work + "/me@example.com.txt", "mail");

    // No game file, or one that is missing: nothing moves anywhere.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"-game", game + "/missing.win", "-headless"}}) {
        runner_test::RunResult r = runner_test::RunRunner(work, args, env);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(fs::exists(work + "/me@example.com.txt"));
        EXPECT_FALSE(fs::exists(work + "/me"));
    }

    // A game in another folder: its own folder is unflattened, the game file stays whatever
    // its name, and the start folder is left alone.
    CGameBuilder b;
    runner_test::AddStartRoom(b);
    runner_test::WriteBytes(game + "/my@game.win", runner_test::BuildBytes(b));
    runner_test::WriteText(game + "/levels@one.txt", "1");
    runner_test::RunResult r = runner_test::RunRunner(work, {"-game", game + "/my@game.win", "-headless"}, env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(runner_test::ReadText(game + "/levels/one.txt"), "1");
    EXPECT_TRUE(fs::exists(game + "/my@game.win"));
    EXPECT_TRUE(fs::exists(work + "/me@example.com.txt"));
    EXPECT_FALSE(fs::exists(work + "/me"));
}
