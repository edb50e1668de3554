// Binary, text and legacy file slots through the real runner: a game's room creation code opens,
// reads and writes files, prints what it reads, and the test checks the printed lines, the
// error reports and the bytes on disk.
#include "File_Game.h"

using namespace e2e;
using namespace file_test;

namespace {

// Gives the code of the call, not a handle, so it can be nested in Set or Show. The tests use mode
// 0 to read, 1 to write and 2 for both.
std::string BinOpen(const std::string& name, int mode) { return Call("file_bin_open", {Str(name), Num(mode)}); }

}  // namespace

// The handles from the loop are dropped, so closing slot 3 relies on slots being handed out upward
// from 1. The next open must then answer 3, not 32 or -1.
TEST(File_Slots, BinarySlotTableFillsToThirtyOneAndReusesTheLowestFreeSlot) {
    FileGame g;
    std::string body;
    for (int i = 1; i <= 31; ++i) body += Do("file_bin_open", {Str("f" + std::to_string(i) + ".bin"), Num(1)});
    body += Show(BinOpen("extra.bin", 1)) +                          // all 31 in use
            Show(Call("file_text_open_write", {Str("t.txt")})) +      // the text table is separate
            Do("file_bin_close", {Num(3)}) + Show(BinOpen("again.bin", 1));
    GameRun r = g.Run(body);
    EXPECT_EQ(Folded(r.out), "ERROR: Cannot open another file (maximum exceeded).\n-1\n1\n3\n");
    // f31.bin was neither written to nor closed, yet it exists after the run; the refused open
    // must leave no file behind.
    EXPECT_TRUE(std::filesystem::exists(g.Saved("f31.bin")));
    EXPECT_FALSE(std::filesystem::exists(g.Saved("extra.bin")));
}

// One file goes through each mode in turn: written, read back, extended, then emptied. Each step
// needs the close before it, since written bytes reach the disk only then.
TEST(File_Slots, BinaryReadsWritesSeeksAndRewrites) {
    FileGame g;
    const std::string f = G(0);
    std::string body =
        Set(f, BinOpen("data.bin", 1)) + Do("file_bin_write_byte", {Var(f), Num(1)}) +
        Do("file_bin_write_byte", {Var(f), Num(2)}) + Do("file_bin_write_byte", {Var(f), Num(300)}) +
        Show(Call("file_exists", {Str("data.bin")})) +  // nothing on disk before the close
        Show(Call("file_bin_position", {Var(f)})) + Do("file_bin_seek", {Var(f), Num(1)}) +
        Show(Call("file_bin_size", {Var(f)})) + Show(Call("file_bin_position", {Var(f)})) +
        Do("file_bin_close", {Var(f)}) + Show(Call("file_exists", {Str("data.bin")})) +
        // Read back; past the end is an error and 0; writes to a read slot do nothing.
        Set(f, BinOpen("data.bin", 0)) + Do("file_bin_write_byte", {Var(f), Num(9)}) +
        Show(Call("file_bin_read_byte", {Var(f)})) + Show(Call("file_bin_read_byte", {Var(f)})) +
        Show(Call("file_bin_read_byte", {Var(f)})) + Show(Call("file_bin_read_byte", {Var(f)})) +
        Do("file_bin_close", {Var(f)}) +
        // Mode 2 reads and writes: append one byte after the three.
        Set(f, BinOpen("data.bin", 2)) + Do("file_bin_seek", {Var(f), Num(3)}) +
        Do("file_bin_write_byte", {Var(f), Num(9)}) + Do("file_bin_close", {Var(f)}) +
        Set(G(1), BinOpen("copy.bin", 2)) + Do("file_bin_write_byte", {Var(G(1)), Num(5)}) +
        // Rewrite empties the file and makes the slot a write slot.
        Set(f, BinOpen("data.bin", 2)) + Do("file_bin_rewrite", {Var(f)}) + Do("file_bin_write_byte", {Var(f), Num(7)}) +
        Show(Call("file_bin_read_byte", {Var(f)})) + Do("file_bin_close", {Var(f)}) +
        // Misuse.
        Show(BinOpen("missing.bin", 0)) + Show(Call("file_bin_position", {Num(9)})) +
        Do("file_bin_close", {Num(9)}) + Do("file_bin_rewrite", {Num(40)});
    GameRun r = g.Run(body);
    // The first line group shows 0 for the missing file, position 3, size 3, position 1 after the
    // seek, and 1 once closed. The byte 300 comes back as 44, its low eight bits (300 - 256). The
    // first read still gives 1, so the ignored write did not move the position either.
    EXPECT_EQ(Folded(r.out),
              "0\n3\n3\n1\n1\n"
              "1\n2\n44\nERROR: Error reading byte.\n0\n"
              "ERROR: Error reading byte.\n0\n"
              "-1\nERROR: File is not opened.\n0\n"
              "ERROR: Trying to close unopened file.\nERROR: Trying to rewrite unopened file.\n");
    // A single byte is left of the four that were there (1, 2, 44, 9), so the rewrite dropped the
    // old content rather than writing over its start.
    EXPECT_EQ(runner_test::ReadText(g.Saved("data.bin")), "\x07");
    // A slot left open for writing is saved when the game ends.
    EXPECT_EQ(runner_test::ReadText(g.Saved("copy.bin")), "\x05");
    // A failed open tells the game only -1; the reason goes to the runner log.
    EXPECT_NE(g.Log().find("Error opening binary file missing.bin\n"), std::string::npos);
}

// The slot in f stays open while others are used, so that it can be misused later: written to
// though it was opened for reading, then asked for its end after the close.
TEST(File_Slots, TextReadsFollowLineEndsAndByteOrderMarks) {
    FileGame g;
    g.Beside("lines.txt", "a\r\nb");
    // The hex escape ends at "h" because that is not a hex digit. A text starting with a to f or a
    // digit would be swallowed into the last byte.
    g.Beside("bom.txt", "\xEF\xBB\xBFhi");
    const std::string f = G(0), s = G(1);
    std::string body =
        Set(f, Call("file_text_open_read", {Str("lines.txt")})) + Show(Call("file_text_read_string", {Var(f)})) +
        Show(Call("file_text_eoln", {Var(f)})) + Show(Call("file_text_readln", {Var(f)})) +
        Show(Call("file_text_read_string", {Var(f)})) + Show(Call("file_text_eof", {Var(f)})) +
        Show(Call("file_text_readln", {Var(f)})) +
        Show(Call("file_text_read_string", {Call("file_text_open_read", {Str("bom.txt")})})) +
        // A string keeps its mark; numbers are read after blanks and leave the rest.
        Show(Call("file_text_read_string", {Call("file_text_open_from_string", {Str("\xEF\xBB\xBFhi")})})) +
        Set(s, Call("file_text_open_from_string", {Str("  12.5e1xyz\n7")})) + Show(Call("file_text_read_real", {Var(s)})) +
        Show(Call("file_text_read_real", {Var(s)})) + Show(Call("file_text_read_string", {Var(s)})) +
        Show(Call("file_text_open_from_string", {Num(5)})) + Show(Call("file_text_open_read", {Str("nothere.txt")})) +
        Show(Call("file_text_read_string", {Num(30)})) + Do("file_text_write_string", {Var(f), Str("x")}) +
        Do("file_text_close", {Var(f)}) + Show(Call("file_text_eof", {Var(f)})) + Do("file_text_close", {Num(0)});
    GameRun r = g.Run(body);
    // Reading a string stops before the line end, so eoln is 1 and readln returns just "\r\n";
    // Show adds the next line feed. From "  12.5e1xyz" the first number is 125, the second finds
    // none and gives 0 without moving, and "xyz" is still there to read.
    EXPECT_EQ(Folded(r.out),
              "a\n1\n\r\n\nb\n1\n\n"
              "hi\n\xEF\xBB\xBFhi\n125\n0\nxyz\n-1\n-1\n"
              "ERROR: File is not opened for reading.\n0\nERROR: File not opened for writing.\n"
              "ERROR: File is not opened for reading.\n0\n"
              "ERROR: Trying to close text file that has not been opened.\n");
    const std::string log = g.Log();
    // Both failures look the same to the game, -1, and can be told apart only in the log.
    EXPECT_NE(log.find("ERROR!!! :: wrong type for filename\n"), std::string::npos);
    EXPECT_NE(log.find("ERROR!!! :: Failed to open file: nothere.txt\n"), std::string::npos);
}

// Covers line ends, number format and the moment of saving. file_exists is asked on both sides of
// the close, giving 0 and then 1, and the folder "out" has to be made on the way.
TEST(File_Slots, TextWritesTurnLineFeedsIntoCrLfAndReachTheDiskOnClose) {
    FileGame g;
    g.Beside("shipped.txt", "ship\n");
    const std::string f = G(0);
    std::string body =
        Set(f, Call("file_text_open_write", {Str("out/notes.txt")})) + Do("file_text_write_string", {Var(f), Str("x\ny")}) +
        Do("file_text_writeln", {Var(f)}) + Do("file_text_write_real", {Var(f), Real(2.5)}) +
        Do("file_text_write_real", {Var(f), Real(1e20)}) + Do("file_text_write_real", {Var(f), Real(-0.000012345)}) +
        Show(Call("file_exists", {Str("out/notes.txt")})) + Do("file_text_close", {Var(f)}) +
        Show(Call("file_exists", {Str("out/notes.txt")})) +
        Set(f, Call("file_text_open_append", {Str("out/notes.txt")})) + Do("file_text_write_string", {Var(f), Str("z")}) +
        Do("file_text_close", {Var(f)}) +
        // Appending to a shipped file works on a copy in the save area.
        Set(f, Call("file_text_open_append", {Str("shipped.txt")})) + Do("file_text_write_string", {Var(f), Str("+\r\n")}) +
        Do("file_text_close", {Var(f)}) +
        // Left open: saved when the game ends.
        Set(f, Call("file_text_open_write", {Str("unclosed.txt")})) + Do("file_text_write_string", {Var(f), Str("kept")}) +
        Show(Call("file_text_open_write", {Str("../outside.txt")}));
    GameRun r = g.Run(body);
    EXPECT_EQ(Folded(r.out), "0\n1\n-1\n");
    // Each number is followed by a blank, and exponents have three digits: 1e20 becomes "1e+020".
    // The "z" added by the append follows the last blank directly.
    EXPECT_EQ(runner_test::ReadText(g.Saved("out/notes.txt")), "x\r\ny\r\n2.5 1e+020 -1.2345e-005 z");
    // The shipped line keeps its bare line feed, since only new text is converted, and a "\r\n"
    // that is already complete does not become "\r\r\n".
    EXPECT_EQ(runner_test::ReadText(g.Saved("shipped.txt")), "ship\n+\r\n");
    EXPECT_EQ(runner_test::ReadText(g.GameFolder() + "/shipped.txt"), "ship\n");
    EXPECT_EQ(runner_test::ReadText(g.Saved("unclosed.txt")), "kept");
    EXPECT_FALSE(std::filesystem::exists(g.Root() + "/outside.txt"));
}

// The legacy calls take no handle: one current file serves them all, and each open replaces it.
// The failed open of secret.txt comes while shipped.txt is still open, and the read after it must
// report an error instead of going on with shipped.txt.
TEST(File_Slots, LegacyFileKeepsTextModeAndStaysInTheSandbox) {
    FileGame g;
    g.Beside("shipped.txt", "from\r\nthe game\n");
    std::string body =
        Do("file_open_write", {Str("legacy.txt")}) + Do("file_write_string", {Str("one\ntwo")}) + Do("file_writeln") +
        Do("file_write_real", {Num(3)}) + Do("file_writeln") + Do("file_write_real", {Real(-12.34567)}) +
        Do("file_close") +
        Do("file_open_read", {Str("legacy.txt")}) + Show(Call("file_read_string")) + Show(Call("file_readln")) +
        Show(Call("file_read_real")) + Show(Call("file_readln")) + Show(Call("file_read_real")) +
        Show(Call("file_eof")) + Do("file_write_string", {Str("x")}) + Do("file_close") + Show(Call("file_eof")) +
        Show(Call("file_read_string")) +
        // Shipped files are read; names outside the sandbox open nothing.
        Do("file_open_read", {Str("shipped.txt")}) + Show(Call("file_readln")) + Show(Call("file_read_string")) +
        Do("file_open_read", {Str(g.Root() + "/secret.txt")}) + Show(Call("file_read_string")) +
        Do("file_open_write", {Str("../outside.txt")}) + Do("file_open_append", {Str("/tmp/../outside.txt")}) +
        // Left open for appending: saved when the game ends.
        Do("file_open_append", {Str("legacy.txt")}) + Do("file_write_string", {Str("+")});
    // The body is only text until Run, so the file can be made this late. It must exist by then,
    // or the open would fail merely because nothing is there.
    runner_test::WriteText(g.Root() + "/secret.txt", "secret");
    GameRun r = g.Run(body);
    // Here file_read_string takes the line end with it, so readln after "one" gives "two" and its
    // line feed. Reading a number leaves the line end, so readln after 3 gives only a line feed.
    // Show prints -12.3457 with two decimals, as -12.35.
    EXPECT_EQ(Folded(r.out),
              "one\ntwo\n\n3\n\n\n-12.35\n1\nERROR: File not opened for writing.\n"
              "ERROR: File is not opened for reading.\n0\nERROR: File not opened for reading.\n0\n"
              "from\n\nthe game\nERROR: File not opened for reading.\n0\n"
              "ERROR: Error opening file for writing.\nERROR: Error opening file for appending.\n");
    // Numbers are right-aligned in ten characters with four decimals: four blanks before 3.0000,
    // two before -12.3457. The "+" comes from the append that was left open.
    EXPECT_EQ(runner_test::ReadText(g.Saved("legacy.txt")), "one\r\ntwo\r\n    3.0000\r\n  -12.3457+");
    EXPECT_FALSE(std::filesystem::exists(g.Root() + "/outside.txt"));
    // The absolute name "/tmp/../outside.txt" resolves to this path, so it is checked apart from
    // the relative one.
    EXPECT_FALSE(std::filesystem::exists("/outside.txt"));
}
