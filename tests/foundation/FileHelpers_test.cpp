/*
 * Checks the helpers that split paths, create and delete folders, and manage the process's
 * temporary folder. The path tests work on plain strings, while the others run in the sandbox
 * fixture, which gives them a fresh root and a second folder, elsewhere, for spotting effects
 * outside the tree being worked on. Strings returned by the helpers go through Take, which copies
 * and frees them. The temporary folder is a single shared state, so its test follows one sequence:
 * create, replace, delete.
 */
#include "FileSandbox_fixture.h"

#include "foundation/Directory.h"
#include "foundation/Filename.h"
#include "foundation/MemoryManager.h"
#include "foundation/TempDirectory.h"

#include <cstring>

namespace {

// Takes ownership of text, which must not be used after the call. A null result turns into
// "(null)", so it cannot pass for the empty string that the helpers return for a missing part.
std::string Take(char* text) {
    std::string s(text != nullptr ? text : "(null)");
    MEM_FREE(text);
    return s;
}

TEST(Filename, SplitsPaths) {
    // A part that is absent is expected as "". The extension keeps its dot and the drive its
    // colon. In a/b\c/d.e the split falls at the backslash, leaving a/b and c/d.e, though a slash
    // comes later.
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
        const char* drive;
    } cases[] = {
        {"C:\\a\\b.txt", "C:\\a", "b.txt", ".txt", "C:"},
        {"b.txt", "", "b.txt", ".txt", ""},
        {"/usr/bin/korvane", "/usr/bin", "korvane", "", ""},
        {"/top", "", "top", "", ""},  // separator first: no folder
        {"a/b\\c/d.e", "a/b", "c/d.e", ".e", ""},  // a backslash wins over a later slash
        {"dir.v2/file", "dir.v2", "file", "", ""},  // a dot in a folder is no extension
        {"archive.tar.gz", "", "archive.tar.gz", ".gz", ""},
        {"folder\\", "folder", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Take(Filename_GetDir(c.path)), c.dir) << c.path;
        EXPECT_EQ(Take(Filename_GetName(c.path)), c.name) << c.path;
        EXPECT_EQ(Take(Filename_GetExt(c.path)), c.ext) << c.path;
        EXPECT_EQ(Take(Filename_GetDrive(c.path)), c.drive) << c.path;
    }
    // A null path gives the same empty result as an empty one.
    EXPECT_EQ(Take(Filename_GetDir(nullptr)), "");
}

TEST(Filename, FindLastCharAndStripTrailingSlash) {
    // The bytes are a, C3 A9, /, b, C3 A9, /, c, so the last slash is at byte 7 and the last é
    // begins at byte 5.
    const char* text = "a\xC3\xA9/b\xC3\xA9/c";  // "aé/bé/c"
    EXPECT_EQ(Filename_FindLastChar(text, '/'), text + 7);
    // The character is given as a code point, not as a byte: 0xE9 occurs nowhere in the text, and
    // the match is the address of the first byte of its UTF-8 form.
    EXPECT_EQ(Filename_FindLastChar(text, 0xE9), text + 5);
    EXPECT_EQ(Filename_FindLastChar(text, 'z'), nullptr);
    EXPECT_EQ(Filename_FindLastChar(nullptr, 'a'), nullptr);

    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"abc\\", "abc"}, {"abc/", "abc"}, {"\\", "\\"}, {"ab\\\\", "ab\\"}, {"abc", "abc"}, {"", ""}};
    for (const auto& c : cases) {
        // The strip works in place, so each literal is first copied to writable memory. One
        // separator goes per call, and a string that is nothing but a separator is kept.
        char buffer[16];
        std::strcpy(buffer, c.in);
        Filename_StripTrailingSlash(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST(Directory, DotEntriesAreExactlyDotAndDotDot) {
    EXPECT_TRUE(Directory_IsDotEntry("."));
    EXPECT_TRUE(Directory_IsDotEntry(".."));
    // "..." and "..x" would be taken for dot entries by a test that looked only at the first
    // characters.
    for (const char* name : {".a", "...", "a", "", "..x"}) EXPECT_FALSE(Directory_IsDotEntry(name)) << name;
    EXPECT_FALSE(Directory_IsDotEntry(nullptr));
}

// Adds nothing to the fixture but a suite name of its own.
class FileHelpersTest : public FileSandboxTest {};

TEST_F(FileHelpersTest, CreateRecursiveAndExistence) {
    // Mixes the slashes of root with backslashes and ends in a separator. The check with forward
    // slashes below proves that the backslashes split folders and did not become part of a name.
    std::string deep = root + "\\x\\y\\z\\";
    EXPECT_TRUE(Directory_CreateRecursive(deep.c_str()));
    EXPECT_TRUE(Directory_Exists((root + "/x/y/z").c_str()));
    EXPECT_TRUE(Directory_CreateRecursive((root + "/x/y/z").c_str()));  // already there
    EXPECT_FALSE(File_Exists((root + "/x").c_str()));

    WriteText(root + "/file", "f");
    EXPECT_TRUE(File_Exists((root + "/file").c_str()));
    EXPECT_FALSE(Directory_Exists((root + "/file").c_str()));
    // A plain file in the middle of the path, or at its end as in the next call, cannot serve as a
    // folder, so creation fails.
    EXPECT_FALSE(Directory_CreateRecursive((root + "/file/sub").c_str()));
    EXPECT_FALSE(Directory_CreateRecursive((root + "/file").c_str()));
    EXPECT_FALSE(File_Exists("/dev/null"));  // a device is not a file
    EXPECT_FALSE(Directory_CreateRecursive(""));
    EXPECT_FALSE(Directory_CreateRecursive(nullptr));
    // One character more than PATH_MAX, to reach the length limit and not a missing folder.
    EXPECT_FALSE(Directory_CreateRecursive(std::string(PATH_MAX + 1, 'a').c_str()));

    // A relative path's first folder is never made in the working folder: it must exist.
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    for (const char* name : {"rel", "ab", "rel/sub", "rel\\sub\\"}) {
        EXPECT_FALSE(Directory_CreateRecursive(name)) << name;
    }
    EXPECT_FALSE(Exists(elsewhere + "/rel"));
    EXPECT_FALSE(Exists(elsewhere + "/ab"));
    ASSERT_EQ(mkdir((elsewhere + "/have").c_str(), 0700), 0);
    // Succeeds because have now exists; from there on, missing folders below it are created.
    EXPECT_TRUE(Directory_CreateRecursive("have"));
    EXPECT_TRUE(Directory_CreateRecursive("have/sub/inner"));
    EXPECT_TRUE(Directory_Exists((elsewhere + "/have/sub/inner").c_str()));
    EXPECT_EQ(Take(Directory_GetCurrent()), elsewhere);
}

// Every entry goes, whatever order the folder lists them in; read-only files and folders too;
// links are removed without touching what they point to.
TEST_F(FileHelpersTest, DeleteRemovesEverythingButFollowsNoLinks) {
    std::string tree = root + "/tree";
    ASSERT_TRUE(Directory_CreateRecursive((tree + "/sub/inner").c_str()));
    for (int i = 0; i < 20; ++i) WriteText(tree + "/f" + std::to_string(i), "x");
    WriteText(tree + "/sub/inner/ro.txt", "r");
    ASSERT_EQ(chmod((tree + "/sub/inner/ro.txt").c_str(), 0444), 0);
    // Mode 0555 stops an ordinary user from removing entries in the folder, so the delete has to
    // make it writable before ro.txt can go.
    ASSERT_EQ(chmod((tree + "/sub/inner").c_str(), 0555), 0);
    WriteText(elsewhere + "/keep.txt", "keep");
    // Following this link would empty elsewhere, which keep.txt would reveal.
    ASSERT_EQ(symlink(elsewhere.c_str(), (tree + "/sub/link").c_str()), 0);

    EXPECT_TRUE(Directory_Delete(tree.c_str()));
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(ReadText(elsewhere + "/keep.txt"), "keep");

    // A link given as the folder itself is refused.
    ASSERT_EQ(symlink(elsewhere.c_str(), (root + "/alias").c_str()), 0);
    EXPECT_FALSE(Directory_Delete((root + "/alias").c_str()));
    EXPECT_TRUE(Exists(elsewhere + "/keep.txt"));
    EXPECT_FALSE(Directory_Delete((root + "/missing").c_str()));
}

TEST_F(FileHelpersTest, TemporaryFolderIsPrivateAndDeletedWithContents) {
    std::string base = root + "/tmpbase";
    ASSERT_EQ(mkdir(base.c_str(), 0755), 0);
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    std::string saved = oldTmp != nullptr ? oldTmp : "";
    setenv("TMPDIR", base.c_str(), 1);
    bool made = TempDirectory_Create();
    // Restored before the assertion on made, since a failed ASSERT leaves the test at once and
    // would pass the changed variable on to later tests.
    if (oldTmp != nullptr) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    ASSERT_TRUE(made);

    std::string path = Take(TempDirectory_Get());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(path.rfind(base + "/zt_ttt_", 0), 0u) << path;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits; what remains must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A second folder made in the same base gets another name.
    ASSERT_TRUE(TempDirectory_CreateIn(base.c_str()));
    std::string second = Take(TempDirectory_Get());
    EXPECT_NE(second, path);
    // One temporary folder is current at a time, so creating another deletes the one before it.
    EXPECT_FALSE(Exists(path));  // the earlier one was cleaned up

    WriteText(second + "/a.tmp", "a");
    WriteText(elsewhere + "/keep.txt", "keep");
    ASSERT_EQ(symlink(elsewhere.c_str(), (second + "/link").c_str()), 0);
    EXPECT_TRUE(TempDirectory_Delete());
    EXPECT_FALSE(Exists(second));
    EXPECT_TRUE(Exists(elsewhere + "/keep.txt"));
    // The stored path is cleared along with the folder, so a second delete has nothing to act on
    // and still reports success.
    EXPECT_EQ(Take(TempDirectory_Get()), "");
    EXPECT_TRUE(TempDirectory_Delete());  // nothing left to delete
    EXPECT_FALSE(TempDirectory_CreateIn((root + "/no/such/base").c_str()));
}

}  // namespace
