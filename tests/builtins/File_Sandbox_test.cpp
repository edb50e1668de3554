// Names that try to leave the sandbox, given to every file built-in that takes a name: each
// answers failure, and nothing outside the save area and the game's own folder is read,
// written, renamed or removed.
#include "File_Game.h"

#include <functional>
#include <set>

using namespace e2e;
using namespace file_test;

namespace {

// Lists one level only, and a symbolic link counts as a single name without being followed. The
// folder must exist, because directory_iterator throws otherwise.
std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Pairs a piece of game code with the lines it must print. call receives both the file name and
// its folder, and each op uses the one its built-in takes.
struct Op {
    std::function<std::string(const std::string& name, const std::string& folder)> call;
    std::string expected;  // printed lines
};

}  // namespace

// Every op becomes part of one game body, run once, so a refused call must also leave the game
// able to go on with the next. The printed lines show what the game was told; the folder listings
// afterwards show what really happened on disk.
TEST(File_Sandbox, OutsideNamesFailEverywhereAndTouchNothing) {
    FileGame g;
    runner_test::WriteText(g.Outside() + "/secret.txt", "secret");
    std::filesystem::create_directories(g.Outside() + "/dir");
    g.InSave("mine.txt", "M");
    // The save area has to exist before a link can be made in it, so mine.txt goes in first. Both
    // links lead to the real outside folder, so a check on the text of the name alone would not
    // notice them.
    std::filesystem::create_directory_symlink(g.Outside(), g.SaveArea() + "/link");
    std::filesystem::create_directory_symlink(g.Outside(), g.GameFolder() + "/glink");

    // Names (and their folders) refused on both sides: climbing, absolute, through a link in the
    // save area, with backslashes, climbing out of a subfolder.
    const std::pair<std::string, std::string> refused[] = {
        {"../outside/secret.txt", "../outside"},
        {g.Outside() + "/secret.txt", g.Outside()},
        {"link/secret.txt", "link"},
        {"..\\outside\\secret.txt", "..\\outside"},
        {"pack/../../outside/secret.txt", "pack/../../outside"},
    };
    // Names that only fail to read: a link in the game folder, and a name cut at a NUL.
    const std::pair<std::string, std::string> unreadable[] = {
        {"glink/secret.txt", "glink"},
        {std::string("nul\0/../../outside/secret.txt", 29), "glink"},
    };

    auto show = [](const std::string& fn, std::initializer_list<std::string> args) { return Show(Call(fn, args)); };
    // The opens here answer -1 and leave no handle to close. The legacy open gives no result to
    // show, so a read after it reveals that no file is open.
    const Op reads[] = {
        {[&](auto& n, auto&) { return show("file_exists", {Str(n)}); }, "0\n"},
        {[&](auto& n, auto&) { return show("file_text_open_read", {Str(n)}); }, "-1\n"},
        {[&](auto& n, auto&) { return show("file_bin_open", {Str(n), Num(0)}); }, "-1\n"},
        {[&](auto& n, auto&) { return show("file_copy", {Str(n), Str("stolen.txt")}); }, "-1\n"},
        {[&](auto& n, auto&) { return show("file_attributes", {Str(n), Num(0)}); }, "0\n"},
        {[&](auto&, auto& d) { return show("file_find_first", {Str(d + "/*"), Num(0x12)}); }, "\n"},
        {[&](auto&, auto& d) { return show("directory_exists", {Str(d)}); }, "0\n"},
        {[&](auto& n, auto&) { return Do("file_open_read", {Str(n)}) + Show(Call("file_read_string")); },
         "ERROR: File not opened for reading.\n0\n"},
        {[&](auto& n, auto&) {
             // ini_open shows nothing by itself, so the op reads a key and expects the default it
             // passed. Closing keeps the document from reaching the next op.
             return Do("ini_open", {Str(n)}) + show("ini_read_string", {Str("s"), Str("k"), Str("none")}) + Do("ini_close");
         },
         "none\n"},
    };
    // Copy and rename are tried with the bad name on either side. mine.txt is the source for
    // several ops and for each name, so it must survive them all.
    const Op writes[] = {
        {[&](auto& n, auto&) { return show("file_text_open_write", {Str(n)}); }, "-1\n"},
        {[&](auto& n, auto&) { return show("file_text_open_append", {Str(n)}); }, "-1\n"},
        {[&](auto& n, auto&) { return show("file_bin_open", {Str(n), Num(1)}); }, "-1\n"},
        {[&](auto& n, auto&) { return show("file_bin_open", {Str(n), Num(2)}); }, "-1\n"},
        {[&](auto& n, auto&) { return show("file_delete", {Str(n)}); }, "0\n"},
        {[&](auto& n, auto&) { return show("file_copy", {Str("mine.txt"), Str(n)}); }, "-1\n"},
        {[&](auto& n, auto&) { return show("file_rename", {Str("mine.txt"), Str(n)}); }, "0\n"},
        {[&](auto& n, auto&) { return show("file_rename", {Str(n), Str("stolen.txt")}); }, "0\n"},
        {[&](auto& n, auto&) { return show("zip_unzip", {Str(n), Str("z")}); }, "0\n"},
        {[&](auto&, auto& d) { return show("zip_unzip", {Str("mine.txt"), Str(d)}); }, "0\n"},
        {[&](auto&, auto& d) { return show("directory_create", {Str(d + "/new")}); }, "0\n"},
        {[&](auto&, auto& d) { return show("directory_destroy", {Str(d)}); }, "0\n"},
        {[&](auto& n, auto&) { return Do("file_open_write", {Str(n)}); }, "ERROR: Error opening file for writing.\n"},
        {[&](auto& n, auto&) { return Do("file_open_append", {Str(n)}); }, "ERROR: Error opening file for appending.\n"},
        {[&](auto& n, auto&) {
             // No line is printed for this op; only the disk checks after the run can show a
             // document written outside.
             return Do("ini_open", {Str(n)}) + Do("ini_write_string", {Str("s"), Str("k"), Str("v")}) + Do("ini_close");
         },
         ""},
    };

    // Body and expected text grow in step, joined by the comma operator as one loop statement. The
    // total is 5 names with 24 ops and 2 names with 9 reads, 138 ops, and their order decides
    // which line belongs to which call.
    std::string body, expected;
    for (const auto& [name, folder] : refused) {
        for (const Op& op : reads) body += op.call(name, folder), expected += op.expected;
        for (const Op& op : writes) body += op.call(name, folder), expected += op.expected;
    }
    for (const auto& [name, folder] : unreadable)
        for (const Op& op : reads) body += op.call(name, folder), expected += op.expected;
    GameRun r = g.Run(body);
    EXPECT_EQ(Folded(r.out), expected);

    // A folder made by directory_create would show up here as "new". The listing does not descend,
    // so dir is checked separately.
    EXPECT_EQ(Entries(g.Outside()), (std::set<std::string>{"secret.txt", "dir"}));
    EXPECT_TRUE(std::filesystem::is_empty(g.Outside() + "/dir"));
    EXPECT_EQ(runner_test::ReadText(g.Outside() + "/secret.txt"), "secret");
    // The link itself must outlive directory_destroy, and the absence of stolen.txt and z shows
    // that no copy, rename or unzip got through.
    EXPECT_EQ(Entries(g.SaveArea()), (std::set<std::string>{"mine.txt", "link"}));
    EXPECT_EQ(runner_test::ReadText(g.Saved("mine.txt")), "M");
    // An exact listing also catches stray files that a climbing name would leave beside the game
    // folder.
    EXPECT_EQ(Entries(g.Root()),
              (std::set<std::string>{"game", "xdg", "tmp", "cache", "outside", "out.log", "debug.log"}));
}
