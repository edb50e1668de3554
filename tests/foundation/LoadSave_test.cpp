#include "FileSandbox_fixture.h"

#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"

#include <climits>
#include <filesystem>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <sys/resource.h>

namespace {

class LoadSaveTest : public FileSandboxTest {};

TEST_F(LoadSaveTest, ResolvesNamesOnBothSides) {
    struct Case {
        std::string name;
        std::string bundle;  // expected read-side path ("" refused)
        std::string saveSide;  // expected write-side path ("" refused)
        const char* why;
    };
    const Case cases[] = {
        {"data\\level1.txt", game + "/data/level1.txt", save + "/data/level1.txt", "backslash separates"},
        {"data/level1.txt", game + "/data/level1.txt", save + "/data/level1.txt", "relative name"},
        {"./a/../b.txt", game + "/b.txt", save + "/b.txt", "dot parts removed"},
        {game + "/x.ini", game + "/x.ini", save + "/x.ini", "absolute in the game folder"},
        {save + "/s.ini", "", save + "/s.ini", "already in the save area"},
        {elsewhere + "/x.txt", "", "", "outside both"},
        {"../elsewhere/x.txt", "", "", "climbing out of the game folder"},
        {"../../../../../../../../etc/passwd", "", "", "climbing to the root"},
        {root + "/game2/x.txt", "", "", "sibling whose name starts like the game folder"},
        {data + "/korvane/Test Game2/x.txt", "", "", "sibling whose name starts like the save area"},
        {data + "/Test Game/x.txt", "", "", "the data folder itself is not the save area"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadSave_ResolveBundlePath(c.name.c_str()), c.bundle) << c.why;
        EXPECT_EQ(LoadSave_ResolveSavePath(c.name.c_str()), c.saveSide) << c.why;
    }
    EXPECT_NE(Log().find("Error! not allowing save with filename '" + elsewhere + "/x.txt'\n"), std::string::npos);
}

TEST_F(LoadSaveTest, CurrentDirectoryElsewhereMapsOntoGameAndSaveFolders) {
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    EXPECT_EQ(LoadSave_ResolveBundlePath("sub/x.txt"), game + "/sub/x.txt");
    EXPECT_EQ(LoadSave_ResolveSavePath("sub/x.txt"), save + "/sub/x.txt");
}

// With the root as the current folder, every absolute path lies "inside" it; the save-side name
// must keep its first character.
TEST_F(LoadSaveTest, CurrentDirectoryAtRootKeepsWholeName) {
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(LoadSave_ResolveSavePath("opt/notes.txt"), save + "/opt/notes.txt");
    EXPECT_EQ(LoadSave_ResolveSavePath("/opt/notes.txt"), save + "/opt/notes.txt");
    EXPECT_EQ(LoadSave_ResolveBundlePath("opt/notes.txt"), game + "/opt/notes.txt");
    // The save area's own paths still stay as they are.
    EXPECT_EQ(LoadSave_ResolveSavePath((save + "/a.sav").c_str()), save + "/a.sav");
}

TEST_F(LoadSaveTest, RefusesOverlongNamesAndSmallBuffers) {
    std::string longName(PATH_MAX + 10, 'a');
    char out[64];
    std::memset(out, 'x', sizeof out);
    EXPECT_FALSE(LoadSave_ResolveSavePath(out, sizeof out, longName.c_str()));
    EXPECT_EQ(out[0], '\0');
    EXPECT_FALSE(LoadSave_ResolveBundlePath(out, sizeof out, longName.c_str()));
    EXPECT_EQ(out[0], '\0');
    EXPECT_FALSE(LoadSave_WriteSaveFile(longName.c_str(), "x", 1));
    // Many short components that together exceed the limit.
    std::string deep;
    for (int i = 0; i < PATH_MAX / 2 - 10; ++i) deep += "a/";
    EXPECT_EQ(LoadSave_ResolveSavePath(deep.c_str()), "");

    // A result that does not fit the caller's buffer is refused, not cut.
    std::string name(100, 'n');
    EXPECT_FALSE(LoadSave_ResolveSavePath(out, sizeof out, name.c_str()));
    EXPECT_EQ(out[0], '\0');
    char big[PATH_MAX];
    EXPECT_TRUE(LoadSave_ResolveSavePath(big, sizeof big, name.c_str()));
    EXPECT_EQ(std::string(big), save + "/" + name);

    EXPECT_EQ(LoadSave_ResolveSavePath(nullptr), "");
    EXPECT_EQ(LoadSave_ResolveBundlePath(""), "");
}

TEST_F(LoadSaveTest, WhitelistEntries) {
    std::string picked = elsewhere + "/Picked.txt";
    LoadSave_AddToWhitelist(LOADSAVE_WHITELIST_WRITE, picked.c_str(), false);
    // Exact entries allow only that file, byte for byte: its case-twin is another file.
    EXPECT_EQ(LoadSave_ResolveSavePath(picked.c_str()), picked);
    EXPECT_EQ(LoadSave_ResolveSavePath((elsewhere + "/PICKED.TXT").c_str()), "");
    EXPECT_EQ(LoadSave_ResolveSavePath((elsewhere + "/other.txt").c_str()), "");
    EXPECT_FALSE(LoadSave_IsWhitelistedPrefix(LOADSAVE_WHITELIST_WRITE, picked.c_str()));
    // The write list does not open reading.
    EXPECT_EQ(LoadSave_ResolveBundlePath(picked.c_str()), "");

    // Prefix entries cover whole components below their folder only.
    LoadSave_AddToWhitelist(LOADSAVE_WHITELIST_READ, (root + "/shared").c_str(), true);
    EXPECT_EQ(LoadSave_ResolveBundlePath((root + "/shared/a/b.txt").c_str()), root + "/shared/a/b.txt");
    EXPECT_EQ(LoadSave_ResolveBundlePath((root + "/shared2/b.txt").c_str()), "");
    EXPECT_TRUE(LoadSave_IsWhitelistedPrefix(LOADSAVE_WHITELIST_READ, (root + "/shared/x").c_str()));
    EXPECT_FALSE(LoadSave_IsWhitelisted(LOADSAVE_WHITELIST_WRITE, (root + "/shared/x").c_str()));

    // A whitelisted name inside the sandbox is still redirected, with a warning.
    LoadSave_AddToWhitelist(LOADSAVE_WHITELIST_WRITE, (game + "/w.txt").c_str(), false);
    EXPECT_EQ(LoadSave_ResolveSavePath("w.txt"), save + "/w.txt");
    EXPECT_NE(Log().find("Warning! Save location - redirected to: '" + save + "/w.txt'\n"), std::string::npos);

    // Writing exactly the picked file succeeds.
    EXPECT_TRUE(LoadSave_WriteSaveFile(picked.c_str(), "ok", 2));
    EXPECT_EQ(ReadText(picked), "ok");
}

// A file the user picked is used where it is even when the current directory holds it (as the
// home folder often does), while other names there still map into the game and save folders.
TEST_F(LoadSaveTest, PickedFileUnderCurrentDirectoryStaysWhereItIs) {
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    std::string picked = elsewhere + "/picked.txt";
    LoadSave_AddToWhitelist(LOADSAVE_WHITELIST_WRITE, picked.c_str(), false);
    LoadSave_AddToWhitelist(LOADSAVE_WHITELIST_READ, picked.c_str(), false);
    EXPECT_EQ(LoadSave_ResolveSavePath(picked.c_str()), picked);
    EXPECT_EQ(LoadSave_ResolveBundlePath(picked.c_str()), picked);
    EXPECT_EQ(LoadSave_ResolveSavePath((elsewhere + "/other.txt").c_str()), save + "/other.txt");
    EXPECT_EQ(LoadSave_ResolveBundlePath((elsewhere + "/other.txt").c_str()), game + "/other.txt");
}

TEST_F(LoadSaveTest, SymbolicLinksDoNotLeadOut) {
    WriteText(elsewhere + "/secret.txt", "secret");
    MakeSaveArea();
    ASSERT_EQ(symlink(elsewhere.c_str(), (save + "/out").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), (game + "/out").c_str()), 0);
    ASSERT_EQ(symlink((elsewhere + "/missing").c_str(), (save + "/dangling").c_str()), 0);
    ASSERT_EQ(mkdir((game + "/real").c_str(), 0755), 0);
    WriteText(game + "/real/in.txt", "inside");
    ASSERT_EQ(symlink((game + "/real").c_str(), (game + "/alias").c_str()), 0);

    EXPECT_FALSE(LoadSave_WriteSaveFile("out/new.txt", "x", 1));
    EXPECT_FALSE(Exists(elsewhere + "/new.txt"));
    EXPECT_FALSE(LoadSave_WriteSaveFile("dangling", "x", 1));
    EXPECT_FALSE(Exists(elsewhere + "/missing"));
    int64_t size = 0;
    EXPECT_EQ(LoadSave_ReadBundleFile("out/secret.txt", &size), nullptr);
    EXPECT_EQ(LoadSave_ReadSaveFile("out/secret.txt", &size), nullptr);
    EXPECT_FALSE(LoadSave_BundleFileExists("out/secret.txt"));

    // A link that stays inside the game folder is fine.
    void* text = LoadSave_ReadBundleFile("alias/in.txt", &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(text), size), "inside");
    MEM_FREE(text);
}

TEST_F(LoadSaveTest, GameFolderLookupIgnoresLetterCaseWhenNotFoundAsGiven) {
    ASSERT_EQ(mkdir((game + "/Data").c_str(), 0755), 0);
    WriteText(game + "/Data/Level1.TXT", "one");
    WriteText(game + "/Data/level2.txt", "two-lower");
    WriteText(game + "/Data/LEVEL2.txt", "two-upper");
    EXPECT_EQ(LoadSave_ResolveBundlePath("data\\level1.txt"), game + "/Data/Level1.TXT");
    // A name found as given is taken as given.
    EXPECT_EQ(LoadSave_ResolveBundlePath("Data/LEVEL2.txt"), game + "/Data/LEVEL2.txt");
    EXPECT_EQ(LoadSave_ResolveBundlePath("Data/level2.txt"), game + "/Data/level2.txt");
    // Nothing matching: the name as given.
    EXPECT_EQ(LoadSave_ResolveBundlePath("data/none.txt"), game + "/data/none.txt");
    int64_t size = 0;
    void* text = LoadSave_ReadBundleFile("DATA/LEVEL1.txt", &size);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(size, 3);
    MEM_FREE(text);
}

TEST_F(LoadSaveTest, WholeFileReadWriteExistsSizeDelete) {
    EXPECT_FALSE(LoadSave_SaveFileExists("deep/er/file.bin"));
    EXPECT_EQ(LoadSave_FileSize((save + "/deep/er/file.bin").c_str()), -1);
    const char bytes[] = {'a', '\0', 'b', '\n'};
    ASSERT_TRUE(LoadSave_WriteSaveFile("deep\\er\\file.bin", bytes, sizeof bytes));
    EXPECT_EQ(ReadText(save + "/deep/er/file.bin"), std::string(bytes, sizeof bytes));
    EXPECT_TRUE(LoadSave_SaveFileExists("deep/er/file.bin"));
    EXPECT_EQ(LoadSave_FileSize((save + "/deep/er/file.bin").c_str()), 4);
    int64_t size = -5;
    auto* read = static_cast<char*>(LoadSave_ReadSaveFile("deep/er/file.bin", &size));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(std::memcmp(read, bytes, 4), 0);
    EXPECT_EQ(read[4], '\0');
    MEM_FREE(read);

    // Replacing keeps nothing of the old contents and leaves no temporary file behind.
    ASSERT_TRUE(LoadSave_WriteSaveFile("deep/er/file.bin", "xy", 2));
    EXPECT_EQ(ReadText(save + "/deep/er/file.bin"), "xy");
    DIR* dir = opendir((save + "/deep/er").c_str());
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++entries;
    closedir(dir);
    EXPECT_EQ(entries, 1);

    EXPECT_TRUE(LoadSave_DeleteSaveFile("deep/er/file.bin"));
    EXPECT_FALSE(LoadSave_DeleteSaveFile("deep/er/file.bin"));
    EXPECT_FALSE(LoadSave_SaveFileExists("deep/er/file.bin"));

    // Empty file: a zeroed 1-byte block and size 0. Missing: null and -1. Folders: not files.
    WriteText(game + "/empty.txt", "");
    size = 7;
    read = static_cast<char*>(LoadSave_ReadBundleFile("empty.txt", &size));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(read[0], '\0');
    MEM_FREE(read);
    EXPECT_EQ(LoadSave_ReadFile((game + "/missing").c_str(), &size), nullptr);
    EXPECT_EQ(LoadSave_FileSize((game + "/missing").c_str()), -1);
    EXPECT_FALSE(LoadSave_FileExists(game.c_str()));
    EXPECT_EQ(LoadSave_ReadFile(game.c_str(), &size), nullptr);
    EXPECT_FALSE(LoadSave_WriteSaveFile((elsewhere + "/x").c_str(), "x", 1));
    EXPECT_FALSE(LoadSave_DeleteSaveFile((elsewhere + "/x").c_str()));
}

// Sizes are 64-bit: a sparse file of 4 GiB and 3 bytes has its real size and is refused whole,
// never read as 3 bytes; a caller's smaller limit refuses a file before it is read.
TEST_F(LoadSaveTest, LargeFilesAreSeenAtTheirRealSizeAndRefused) {
    const std::string huge = save + "/huge.bin";
    std::filesystem::create_directories(save);
    WriteText(huge, "");
    ASSERT_EQ(truncate(huge.c_str(), (int64_t(1) << 32) + 3), 0);
    EXPECT_EQ(LoadSave_FileSize(huge.c_str()), (int64_t(1) << 32) + 3);
    int64_t size = 9;
    EXPECT_EQ(LoadSave_ReadSaveFile("huge.bin", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(LoadSave_ReadFile(huge.c_str(), &size), nullptr);

    WriteText(save + "/ten.bin", "0123456789");
    EXPECT_EQ(LoadSave_ReadSaveFile("ten.bin", &size, 9), nullptr);
    void* read = LoadSave_ReadSaveFile("ten.bin", &size, 10);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(size, 10);
    MEM_FREE(read);
}

// A write that fails after the file was opened (here: the file-size limit) is reported, and the
// file that was there before survives whole.
TEST_F(LoadSaveTest, FailedWriteIsReportedAndKeepsOldFile) {
    ASSERT_TRUE(LoadSave_WriteSaveFile("keep.sav", "old contents", 12));
    std::string big(64 * 1024, 'n');

    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = LoadSave_WriteSaveFile("keep.sav", big.data(), big.size());
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadText(save + "/keep.sav"), "old contents");
    EXPECT_NE(Log().find("Error! failed to write file '" + save + "/keep.sav'\n"), std::string::npos);
    DIR* dir = opendir(save.c_str());
    ASSERT_NE(dir, nullptr);
    int entries = 0;
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++entries;
    closedir(dir);
    EXPECT_EQ(entries, 1) << "the temporary file must be removed";
}

TEST_F(LoadSaveTest, SaveBudgetCountsWholeBlocksAndDeletesGiveThemBack) {
    const int64_t saved = LoadSave_SaveBudget();
    // a.sav, the folder sub and the two blocks of sub/b.sav.
    LoadSave_SetSaveBudget(4 * 4096);
    const std::string twoBlocks(5000, 'b');
    EXPECT_TRUE(LoadSave_WriteSaveFile("a.sav", "a", 1));
    EXPECT_TRUE(LoadSave_WriteSaveFile("sub/b.sav", twoBlocks.data(), twoBlocks.size()));
    EXPECT_FALSE(LoadSave_WriteSaveFile("c.sav", "", 0)) << "an empty file still takes a block";
    EXPECT_FALSE(LoadSave_WriteSaveFile("a.sav", twoBlocks.data(), twoBlocks.size()));
    EXPECT_EQ(ReadText(save + "/a.sav"), "a");
    EXPECT_FALSE(std::filesystem::exists(save + "/c.sav"));
    EXPECT_NE(Log().find("Error! save area full, not writing '" + save + "/c.sav'\n"), std::string::npos);
    // Shrinking a file always passes; a deleted file gives its blocks back.
    EXPECT_TRUE(LoadSave_WriteSaveFile("sub/b.sav", "b", 1));
    EXPECT_TRUE(LoadSave_WriteSaveFile("c.sav", "", 0));
    EXPECT_FALSE(LoadSave_WriteSaveFile("d.sav", "d", 1));
    EXPECT_TRUE(LoadSave_DeleteSaveFile("c.sav"));
    EXPECT_TRUE(LoadSave_WriteSaveFile("d.sav", "d", 1));
    // A file the user picked outside the save area is not the area's to count.
    const std::string picked = elsewhere + "/picked.txt";
    LoadSave_AddToWhitelist(LOADSAVE_WHITELIST_WRITE, picked.c_str(), false);
    EXPECT_TRUE(LoadSave_WriteSaveFile(picked.c_str(), twoBlocks.data(), twoBlocks.size()));
    LoadSave_SetSaveBudget(saved);
}

TEST_F(LoadSaveTest, NoSaveAreaWithoutGameNameAndNoBundleWithoutGameFile) {
    Runner_SetGameName("");
    EXPECT_STREQ(GetSavePrePend(), "");
    EXPECT_EQ(LoadSave_ResolveSavePath("x.txt"), "");
    Runner_SetGameFilePath(nullptr);
    EXPECT_STREQ(GetGameDirectory(), "");
    EXPECT_EQ(LoadSave_ResolveBundlePath("x.txt"), "");
}

TEST_F(LoadSaveTest, SaveAreaUsesOneSafeFolderName) {
    struct Case {
        const char* name;
        const char* folder;
    } cases[] = {
        {"My Game", "My Game"}, {"a/b\\c", "a_b_c"}, {"..", "__"}, {".", "_"}, {"x\ny", "x_y"},
        {"Jeu \xC3\xA9t\xC3\xA9", "Jeu \xC3\xA9t\xC3\xA9"},
    };
    for (const auto& c : cases) {
        Runner_SetGameName(c.name);
        EXPECT_EQ(std::string(GetSavePrePend()), data + "/korvane/" + c.folder + "/") << c.name;
    }
    Runner_SetGameName(std::string(300, 'g').c_str());
    EXPECT_EQ(std::string(GetSavePrePend()), data + "/korvane/" + std::string(255, 'g') + "/");
    EXPECT_NE(Log().find("SavePrePend = " + data + "/korvane/My Game/\n"), std::string::npos);

    // Without XDG_DATA_HOME the save area is under ~/.local/share.
    std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", root.c_str(), 1);
    Runner_SetGameName("G");
    EXPECT_EQ(std::string(GetSavePrePend()), root + "/.local/share/korvane/G/");
    if (home.empty()) unsetenv("HOME");
    else setenv("HOME", home.c_str(), 1);
}

TEST_F(LoadSaveTest, GameDirectoryFromRelativeGameFile) {
    ASSERT_EQ(chdir(root.c_str()), 0);
    Runner_SetGameFilePath("game\\data.win");
    EXPECT_EQ(std::string(GetGameDirectory()), game + "/");
    EXPECT_EQ(std::string(Runner_GetGameFilePath()), game + "/data.win");
    std::string exe = GetExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    EXPECT_EQ(access(exe.c_str(), X_OK), 0);
}

}  // namespace
