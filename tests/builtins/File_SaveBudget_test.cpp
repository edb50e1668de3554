// Hostile games against a save budget of 1 MiB: copies, model saves and folders are all paid
// for from the one budget. Each call past it fails with its own result and the runner log's
// "Error! save area full" line, the game goes on, and the save area stays within the budget.
#include "File_Game.h"

#include "foundation/FileSandbox_fixture.h"
#include "foundation/LoadSave.h"
#include "support/BuiltinCall.h"
#include "support/FamilyRegistration.h"

#include <filesystem>

using namespace e2e;
using namespace file_test;

namespace {

constexpr int64_t kBlock = 4096;
constexpr int64_t kBudget = 1 << 20;  // -savebudget 1

// What the save area takes, counted here on its own: each file in whole blocks (at least
// one), each folder inside the area one block.
int64_t AreaBytes(const std::string& area) {
    int64_t total = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(area, ec)) {
        if (e.is_symlink()) continue;
        if (e.is_directory()) {
            total += kBlock;
        } else if (e.is_regular_file()) {
            const int64_t size = static_cast<int64_t>(e.file_size());
            total += size <= kBlock ? kBlock : (size + kBlock - 1) / kBlock * kBlock;
        }
    }
    return total;
}

// Runs body while the global g counts up from 0 to below limit (label: unique in the entry).
std::string Loop(int g, int limit, const std::string& body, const std::string& label) {
    return Set(G(g), Real(0)) + label + ":\n" + Var(G(g)) + "    push.i " + std::to_string(limit) +
           "\n    set.i.v lt\n    bf " + label + "_end\n" + body + Set(G(g), Sum(Var(G(g)), Real(1))) + "    b " +
           label + "\n" + label + "_end:\n";
}

// name followed by the number in global g ("d" and 7 give "d7").
std::string Numbered(const std::string& name, int g) { return Sum(Str(name), Call("string", {Var(G(g))})); }

}  // namespace

TEST(File_SaveBudget, HostileWritersFailAtTheBudgetAndTheGameGoesOn) {
    // src.bin and each copy take 74 blocks of the 256: two copies fit, the third does not.
    const std::string copies = Set(G(1), Call("buffer_create", {Real(300000), Real(0), Real(1)})) +
                               Show(Call("buffer_save", {Var(G(1)), Str("src.bin")})) +
                               Loop(0, 4, Show(Call("file_copy", {Str("src.bin"), Numbered("copy", 0)})), "copies");
    // Each save of a model of 3,000 blocks is a text of 83 blocks: three fit. The result is -1
    // whatever happens; what the save did shows in the files.
    const std::string models =
        Set(G(1), Call("d3d_model_create")) +
        Loop(0, 3000,
             Do("d3d_model_block", {Var(G(1)), Real(0), Real(0), Real(0), Real(1), Real(1), Real(1), Real(1), Real(1)}),
             "blocks") +
        Loop(0, 5, Show(Call("d3d_model_save", {Var(G(1)), Numbered("m", 0)})), "saves") +
        Loop(0, 5, Show(Call("file_exists", {Numbered("m", 0)})), "exists");
    // A folder takes a block: 256 of 300 are made. A nested folder past the budget makes none of
    // its parts; folders removed give their blocks back at once, and a new one fits again.
    const std::string folders =
        Set(G(2), Real(0)) +
        Loop(0, 300, Set(G(2), Sum(Var(G(2)), Call("directory_create", {Numbered("d", 0)}))), "folders") +
        Show(Var(G(2))) + Show(Call("directory_create", {Str("a/b/c")})) + Show(Call("directory_exists", {Str("a")})) +
        Loop(0, 3, Do("directory_destroy", {Numbered("d", 0)}), "destroy") +
        Show(Call("directory_create", {Str("a/b/c")})) +
        // A file that needs a new folder is refused as well: the folder is paid for too.
        Set(G(1), Call("buffer_create", {Real(16), Real(0), Real(1)})) +
        Show(Call("buffer_save", {Var(G(1)), Str("n/x.bin")})) + Show(Call("directory_exists", {Str("n")}));
    // Folders already in the area when the game starts count as well: 255 are there, so one
    // small file still fits and a second does not.
    const std::string found = Set(G(1), Call("buffer_create", {Real(16), Real(0), Real(1)})) +
                              Show(Call("buffer_save", {Var(G(1)), Str("a.bin")})) +
                              Show(Call("buffer_save", {Var(G(1)), Str("b.bin")}));
    struct Case {
        const char* what;
        std::string body;
        int foldersBefore;     // empty folders in the area before the run
        const char* printed;   // what the game shows before "goes on"
        int refusals;          // "Error! save area full" lines in the runner log
    } cases[] = {
        {"copies", copies, 0, "0\n0\n0\n-1\n-1\n", 2},
        {"model saves", models, 0, "-1\n-1\n-1\n-1\n-1\n1\n1\n1\n0\n0\n", 2},
        {"folders", folders, 0, "256\n0\n0\n1\n-1\n0\n", 46},
        {"folders found at the start", found, 255, "0\n-1\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileGame g;
        for (int i = 0; i < c.foldersBefore; ++i) std::filesystem::create_directories(g.Saved("old" + std::to_string(i)));
        const GameRun r = g.Run(c.body + Show(Str("goes on")), {"-savebudget", "1"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(Folded(r.out), std::string(c.printed) + "goes on\n");
        EXPECT_EQ(CountOf(g.Log(), "Error! save area full"), c.refusals) << g.Log().substr(0, 2000);
        EXPECT_LE(AreaBytes(g.SaveArea()), kBudget);
    }
}

namespace {

class SaveBudgetRenameTest : public FileSandboxTest {
protected:
    static void SetUpTestSuite() { runner_test::RegisterAllFamilies(); }
    double Rename(const std::string& from, const std::string& to) {
        builtin_test::ArgValues values({from.c_str(), to.c_str()});
        return builtin_test::CallBuiltin("file_rename", values.values).Real();
    }
};

}  // namespace

// A file the user picked outside the save area and renamed into it is paid for like a write
// (refused past the budget, where it was left as it was); one renamed out gives its block back.
TEST_F(SaveBudgetRenameTest, RenamesIntoTheAreaArePaidForAndOutOfItGiveBack) {
    const int64_t saved = LoadSave_SaveBudget();
    LoadSave_SetSaveBudget(2 * kBlock);
    MakeSaveArea();
    const std::string big = elsewhere + "/big.bin", small = elsewhere + "/small.bin", out = elsewhere + "/out.bin";
    WriteText(big, std::string(3 * kBlock, 'b'));
    WriteText(small, "s");
    for (const std::string& path : {big, small, out}) LoadSave_AddToWhitelist(LOADSAVE_WHITELIST_WRITE, path.c_str(), false);

    EXPECT_EQ(Rename(big, "in.bin"), 0.0);
    EXPECT_EQ(ReadText(big), std::string(3 * kBlock, 'b'));
    EXPECT_FALSE(Exists(save + "/in.bin"));
    EXPECT_NE(Log().find("Error! save area full, not writing '" + save + "/in.bin'\n"), std::string::npos) << Log();
    EXPECT_EQ(Rename(small, "in.bin"), 1.0);
    EXPECT_TRUE(LoadSave_WriteSaveFile("x.sav", "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("y.sav", "y", 1));
    EXPECT_EQ(Rename("in.bin", out), 1.0);
    EXPECT_TRUE(LoadSave_WriteSaveFile("y.sav", "y", 1));
    LoadSave_SetSaveBudget(saved);
}
