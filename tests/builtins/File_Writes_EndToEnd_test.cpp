// Big and failing writes of the file slots and the whole-file savers through the real runner:
// a file grows past any fixed cap, byte-at-a-time writes take linear time, a write that cannot
// be made is reported and saves nothing, and a save that fails never answers as a success.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameFolder;
using runner_test::ReadText;
using runner_test::RoomCodeGame;
using runner_test::RunResult;

namespace {

std::string Area(const GameFolder& g, const std::string& game) { return g.Data() + "/korvane/" + game + "/"; }

}  // namespace

// Two text writes of 135,000,000 bytes make a file of 270,000,000 bytes, past 256 MiB: every
// byte reaches the file.
TEST(File_Writes_EndToEnd, TextFilePastTwoHundredFiftySixMiBKeepsEveryByte) {
    constexpr int kPiece = 135000000;
    const std::string code = Call("string_repeat", {Text("x"), Num(kPiece)}) + StoreLocal(0) +
                             Call("file_text_open_write", {Text("big.txt")}) + StoreLocal(1) +
                             Do("file_text_write_string", {Local(1), Local(0)}) +
                             Do("file_text_write_string", {Local(1), Local(0)}) +
                             Show(Call("file_text_close", {Local(1)}));
    GameFolder g(RoomCodeGame("BigText", code));
    const RunResult r = g.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err << g.Output();
    EXPECT_EQ(g.Output(), "0\n");
    const std::string file = Area(g, "BigText") + "big.txt";
    std::error_code ec;
    EXPECT_EQ(std::filesystem::file_size(file, ec), 2u * kPiece);
    std::filesystem::remove(file, ec);
}

// A million single-byte writes all reach the file, and the size the handle reports follows them.
TEST(File_Writes_EndToEnd, ByteAtATimeWritesAllReachTheFile) {
    constexpr int kBytes = 1000000;
    const std::string code = Call("file_bin_open", {Text("bytes.bin"), Num(1)}) + StoreLocal(0) +
                             LocalLoop(1, kBytes, Do("file_bin_write_byte", {Local(0), Num(65)}), "bytes") +
                             Show(Call("file_bin_size", {Local(0)})) + Show(Call("file_bin_close", {Local(0)}));
    GameFolder g(RoomCodeGame("ByteWrites", code));
    const RunResult r = g.Run();
    EXPECT_EQ(r.exitCode, 0) << r.err << g.Output();
    EXPECT_EQ(g.Output(), std::to_string(kBytes) + "\n0\n");
    const std::string bytes = ReadText(Area(g, "ByteWrites") + "bytes.bin");
    EXPECT_TRUE(bytes == std::string(kBytes, 'A')) << bytes.size() << " bytes";
}

// A write whose bytes do not fit the memory budget is a non-fatal error reported once; the game
// goes on, closing answers -1 and the file that was there stays as it was.
TEST(File_Writes_EndToEnd, WriteThatCannotBeMadeIsReportedAndSavesNothing) {
    constexpr int kPiece = 6000000;
    const std::string code =
        // keep.txt: "old", written while there is room.
        Call("file_text_open_write", {Text("keep.txt")}) + StoreLocal(1) +
        Do("file_text_write_string", {Local(1), Text("old")}) + Show(Call("file_text_close", {Local(1)})) +
        // 6 MB, then 12 MB, 18 MB: the second write passes a 16 MiB budget.
        Call("string_repeat", {Text("y"), Num(kPiece)}) + StoreLocal(0) +
        Call("file_text_open_write", {Text("keep.txt")}) + StoreLocal(1) +
        LocalLoop(2, 3, Do("file_text_write_string", {Local(1), Local(0)}), "pieces") +
        Show(Call("file_text_close", {Local(1)})) + Say("went on");
    GameFolder g(RoomCodeGame("FailedWrite", code));
    const RunResult r = g.Run({"-memorybudget", "16"});
    const std::string out = g.Output();
    EXPECT_NE(r.exitCode, 255) << r.err;
    EXPECT_EQ(CountOf(out, "File write failed: no room for the file's contents"), 1) << out;
    EXPECT_NE(out.find("0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("-1\nwent on\n"), std::string::npos) << out;
    const std::string kept = ReadText(Area(g, "FailedWrite") + "keep.txt");
    EXPECT_TRUE(kept == "old") << kept.size() << " bytes";
    EXPECT_NE(g.RunnerLog().find("was not written"), std::string::npos) << g.RunnerLog();
}

// With the save area full, every saver answers -1 and leaves no file: the closes of a text and
// of a binary file, ds_map_secure_save, game_save and screen_save.
TEST(File_Writes_EndToEnd, SavesIntoAFullAreaAnswerFailure) {
    struct Case {
        const char* what;
        std::string call;  // leaves the saver's answer on the stack
        const char* file;
    } cases[] = {
        {"file_text_close",
         Call("file_text_open_write", {Text("t.txt")}) + StoreLocal(1) +
             Do("file_text_write_string", {Local(1), Text("text")}) + Call("file_text_close", {Local(1)}),
         "t.txt"},
        {"file_bin_close",
         Call("file_bin_open", {Text("b.bin"), Num(1)}) + StoreLocal(1) + Do("file_bin_write_byte", {Local(1), Num(7)}) +
             Call("file_bin_close", {Local(1)}),
         "b.bin"},
        {"ds_map_secure_save", Call("ds_map_secure_save", {Call("ds_map_create"), Text("m.dat")}), "m.dat"},
        {"game_save", Call("game_save", {Text("g.sav")}), "g.sav"},
        {"screen_save", Call("screen_save", {Text("s.png")}), "s.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // fill.bin takes the whole 1 MiB budget.
        const std::string code = Call("buffer_create", {Num(1 << 20), Num(0), Num(1)}) + StoreLocal(0) +
                                 Show(Call("buffer_save", {Local(0), Text("fill.bin")})) + Show(c.call) + Say("went on") +
                                 Do("game_end");
        // A window, for screen_save.
        GameFolder g(RoomCodeGame("FullArea", code));
        const RunResult r = g.Start({{"-savebudget", "1"}, {}, {}, false});
        EXPECT_EQ(r.exitCode, 0) << r.err << g.Output();
        EXPECT_EQ(g.Output(), "0\n-1\nwent on\n");
        EXPECT_FALSE(std::filesystem::exists(Area(g, "FullArea") + c.file));
        EXPECT_NE(g.RunnerLog().find("Error! save area full"), std::string::npos) << g.RunnerLog();
    }
}
