/*
 * Checks how Runner_UnflattenFiles turns "@" in file names into folder levels, and which entries
 * it must leave alone. Each test fills its own temporary folder, calls the function once, then
 * compares the returned count of moved files with what is on disk.
 */
#include <gtest/gtest.h>

#include "RunnerTestUtil.h"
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
    // Split at "@", these give empty, "." or ".." parts, as "a@@b.txt" gives "a", "", "b.txt"; one
    // holds a backslash instead.
    const char* refused[] = {"..@escape.txt", ".@x.txt", "a@@b.txt", "a@.txt@", "@rooted.txt", "a\\b@c.txt",
                             "x@..", "y@."};
    for (const char* name : refused) runner_test::WriteText(dir / name, "x");
    runner_test::WriteText(dir / ".hidden@file", "h");
    // Written before the chmod, since mode 0444 would normally block the write.
    runner_test::WriteText(dir / "ro@file", "r");
    ::chmod((dir / "ro@file").c_str(), 0444);
    // Only the count of 0 covers this folder.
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
    // The link's target does not exist, so fs::exists would be false even with the link in place.
    EXPECT_TRUE(fs::is_symlink(dir / "ln@k"));
    EXPECT_EQ(runner_test::ReadText(dir / "keep/me.txt"), "original");
    EXPECT_TRUE(fs::exists(dir / "keep@me.txt"));
}
