// File-system and file-name built-ins through the real runner: what changes only in the save
// area, what is read from either side, the file search, attributes and the name functions.
#include "File_Game.h"

#include <sys/stat.h>

using namespace e2e;
using namespace file_test;

// The shipped ship.txt can be copied but neither deleted nor renamed, while mine.txt can be
// renamed because it lies in the save area. The calls run in one game and build on each other, so
// their order is part of the test.
TEST(File_System, DeleteRenameAndCopyChangeOnlyTheSaveArea) {
    FileGame g;
    g.Beside("ship.txt", "S");
    g.InSave("mine.txt", "M");
    g.InSave("taken.txt", "T");
    std::string body =
        Show(Call("file_delete", {Str("ship.txt")})) + Show(Call("file_rename", {Str("ship.txt"), Str("moved.txt")})) +
        Show(Call("file_rename", {Str("mine.txt"), Str("taken.txt")})) +  // never replaces
        Show(Call("file_rename", {Str("mine.txt"), Str("renamed.txt")})) + Show(Call("file_exists", {Str("mine.txt")})) +
        Show(Call("file_rename", {Str("renamed.txt"), Str("no/such/folder.txt")})) +
        // A shipped file copied into the save area, found on both sides, deleted from the save side.
        Show(Call("file_copy", {Str("ship.txt"), Str("copies/ship.txt")})) +
        Show(Call("file_copy", {Str("ship.txt"), Str("ship.txt")})) + Show(Call("file_delete", {Str("ship.txt")})) +
        Show(Call("file_delete", {Str("ship.txt")})) + Show(Call("file_exists", {Str("ship.txt")})) +
        // Failures: no source; a destination that is a folder (the write fails, nothing is lost).
        Show(Call("file_copy", {Str("nothing.txt"), Str("x.txt")})) + Show(Call("directory_create", {Str("adir")})) +
        Show(Call("file_copy", {Str("renamed.txt"), Str("adir")})) + Show(Call("file_copy", {Str("ship.txt"), Str("")}));
    GameRun r = g.Run(body);
    // file_delete, file_rename, file_exists and directory_create answer 1 for yes and 0 for no,
    // but file_copy answers 0 for success and -1 for failure. The two deletes of ship.txt after
    // the copies therefore read 1 and 0: the first removes the copy, the second finds only the
    // shipped file, which file_exists then still reports.
    EXPECT_EQ(Folded(r.out), "0\n0\n0\n1\n0\n0\n0\n0\n1\n0\n1\n-1\n1\n-1\n-1\n");
    EXPECT_EQ(runner_test::ReadText(g.GameFolder() + "/ship.txt"), "S");
    EXPECT_EQ(runner_test::ReadText(g.Saved("taken.txt")), "T");
    // The text must survive the rename into a missing folder and the copy onto adir, both of which
    // fail after mine.txt got this name.
    EXPECT_EQ(runner_test::ReadText(g.Saved("renamed.txt")), "M");
    // file_copy makes the missing folder itself, whereas file_rename refuses a target whose folder
    // does not exist.
    EXPECT_EQ(runner_test::ReadText(g.Saved("copies/ship.txt")), "S");
    // A refused rename of a shipped file must not leave a copy under the new name.
    EXPECT_FALSE(std::filesystem::exists(g.Saved("moved.txt")));
    EXPECT_TRUE(std::filesystem::is_directory(g.Saved("adir")));
    EXPECT_NE(g.Log().find("Unable to open source file nothing.txt\n"), std::string::npos);
    EXPECT_NE(g.Log().find("Unable to open destination file \n"), std::string::npos);
}

TEST(File_System, FoldersAreMadeAndRemovedInTheSaveArea) {
    FileGame g;
    g.Beside("shipdir/x.txt", "x");
    // One directory_create call makes all three levels. The file written into d/e/f means that
    // directory_destroy has to remove contents and subfolders too, not just an empty folder.
    std::string body = Show(Call("directory_exists", {Str("d")})) + Show(Call("directory_create", {Str("d/e/f")})) +
                       Show(Call("directory_exists", {Str("d/e")})) + Show(Call("directory_exists", {Str("shipdir")})) +
                       Do("file_text_close", {Call("file_text_open_write", {Str("d/e/f/in.txt")})}) +
                       Show(Call("directory_destroy", {Str("d")})) + Show(Call("directory_exists", {Str("d")})) +
                       Show(Call("directory_destroy", {Str("shipdir")})) + Show(Call("directory_exists", {Str("shipdir")}));
    GameRun r = g.Run(body);
    // directory_destroy answers 0 both for d, which goes, and for shipdir, which stays, so its
    // answer cannot tell the two apart. The directory_exists calls after it, 0 and then 1, and the
    // disk checks below do.
    EXPECT_EQ(r.out, "0\n1\n1\n1\n0\n0\n0\n1\n");
    EXPECT_FALSE(std::filesystem::exists(g.Saved("d")));
    EXPECT_TRUE(std::filesystem::exists(g.GameFolder() + "/shipdir/x.txt"));
}

TEST(File_System, FindListsEachNameOnceFromBothSidesByAttributes) {
    FileGame g;
    g.Beside("pack/a.txt", "a");
    g.Beside("pack/b.txt", "b");
    g.Beside("pack/.hidden.txt", "h");
    g.Beside("pack/sub/x", "x");
    g.Beside("pack/notes.dat", "n");
    g.InSave("pack/b.txt", "B");
    // The lower-case mask *.txt has to match this name, and it is listed after b.txt, so both
    // matching and order ignore case.
    g.InSave("pack/C.TXT", "c");
    g.InSave("pack/zdir/y", "y");
    // Gives the code for one search with one printed line per call. Asking for more names than
    // there are shows that the empty answer repeats: *.txt has four names, so 5 nexts end in two
    // empty lines.
    auto all = [](const std::string& mask, int attributes, int nexts) {
        std::string s = Show(Call("file_find_first", {Str(mask), Num(attributes)}));
        for (int i = 0; i < nexts; ++i) s += Show(Call("file_find_next"));
        return s;
    };
    // Attributes 0 lists files, hidden ones included, but no folders; 0x10 adds the folders. With
    // 0x02 plain files drop out: alone it leaves .hidden.txt, and 0x12 leaves hidden files and
    // folders. The mask *.* also matches names without a dot, such as zdir and sub.
    std::string body = all("pack/*.txt", 0, 5) + Show(Str("--")) + all("pack/*", 0x10, 8) + Show(Str("--")) +
                       all("pack/*", 0x02, 1) + Show(Str("--")) + all("pack/*.*", 0x12, 4) + Show(Str("--")) +
                       all("pack/*.none", 0, 1) + Do("file_find_close") + Show(Call("file_find_next")) + Show(Str("--")) +
                       Show(Call("file_attributes", {Str("pack/a.txt"), Num(0)})) +
                       Show(Call("file_attributes", {Str("pack/.hidden.txt"), Num(0)})) +
                       Show(Call("file_attributes", {Str("pack/none.txt"), Num(0)}));
    GameRun r = g.Run(body);
    // The save area first, then the game's own files; each side in name order.
    EXPECT_EQ(r.out,
              "b.txt\nC.TXT\n.hidden.txt\na.txt\n\n\n--\n"
              "b.txt\nC.TXT\nzdir\n.hidden.txt\na.txt\nnotes.dat\nsub\n\n\n--\n"
              ".hidden.txt\n\n--\n"
              "zdir\n.hidden.txt\nsub\n\n\n--\n"
              "\n\n\n--\n"
              "32\n34\n0\n");
}

TEST(File_System, FileNameFunctions) {
    FileGame g;
    // These files must exist before the run, because the bare-name cases look them up on disk.
    g.InSave("b.txt", "b");
    g.Beside("c.txt", "c");
    struct Case {
        const char* fn;
        std::string path, ext, expected;
    };
    // filename_change_ext cuts at the last dot and appends ext as given, so save.dat with bak
    // becomes savebak; a dot is added only when neither part has one. It looks for that dot in the
    // whole path, so dir.old\save becomes dir.bak, while filename_ext ignores a dot in a folder
    // name.
    const Case cases[] = {
        {"filename_name", "C:\\a\\b.txt", "", "b.txt"},
        {"filename_name", "dir/file", "", "file"},
        {"filename_name", "plain", "", "plain"},
        {"filename_path", "C:\\a\\b.txt", "", "C:\\a\\"},
        {"filename_dir", "C:\\a\\b.txt", "", "C:\\a"},
        {"filename_drive", "C:\\a\\b.txt", "", "C:"},
        {"filename_drive", "/a/b.txt", "", ""},
        {"filename_ext", "C:\\a\\b.txt", "", ".txt"},
        {"filename_ext", "dir.d/noext", "", ""},
        {"filename_change_ext", "save.dat", ".bak", "save.bak"},
        {"filename_change_ext", "save.dat", "bak", "savebak"},
        {"filename_change_ext", "save", "bak", "save.bak"},
        {"filename_change_ext", "save", ".bak", "save.bak"},
        {"filename_change_ext", "save", "", "save"},
        {"filename_change_ext", "dir.old\\save", ".bak", "dir.bak"},
        // A bare name takes the folder of the file it names: the save area first, then the
        // game's own folder, else nothing.
        {"filename_path", "b.txt", "", g.SaveArea() + "\\"},
        {"filename_dir", "b.txt", "", g.SaveArea()},
        {"filename_path", "c.txt", "", g.GameFolder() + "\\"},
        {"filename_path", "none.txt", "", ""},
        {"filename_dir", "none.txt", "", ""},
    };
    std::string body, expected;
    for (const Case& c : cases) {
        body += std::string(c.fn) == "filename_change_ext" ? Show(Call(c.fn, {Str(c.path), Str(c.ext)}))
                                                         : Show(Call(c.fn, {Str(c.path)}));
        expected += c.expected + "\n";
    }
    GameRun r = g.Run(body);
    EXPECT_EQ(r.out, expected);
}
