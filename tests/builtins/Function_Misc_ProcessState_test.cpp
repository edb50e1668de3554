// The "Misc.." group's built-ins that touch process state rather than a game, and the switch
// that takes the calls into native libraries away (the group's place in the function table is
// checked with every family's in Runner_Start_FunctionIds_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GameBuilder.h"
#include "builtins/Function_Game.h"
#include "builtins/Function_Misc.h"
#include "foundation/MemoryManager.h"
#include "runner/GameFile_Load.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_Globals.h"
#include "support/BuiltinCall.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Function.h"
#include "runner/Variable_Host.h"

using namespace builtin_test;

namespace {

// Both the externals switch and the function table are process-wide, so a test picks its state
// through Register and TearDown puts the switch back to false and empties the table for whatever
// runs next.
class MiscRegistration : public ::testing::Test {
protected:
    // The switch is set before InitMiscFunctions runs, so that registration sees it. Freeing the
    // table first keeps entries of an earlier registration from mixing with the new ones.
    void Register(bool nativeCallsOff) {
        Runner_ExternalsDisabled = nativeCallsOff;
        Function_Free();
        InitMiscFunctions();
    }
    void TearDown() override {
        Runner_ExternalsDisabled = false;
        Function_Free();
    }
};

// Starting from 0x10 shows that only bit 0x02 moves: 0x10 becomes 0x12 and then 0x10 again. The
// argument is a bool once and a real once, so both kinds are accepted.
TEST_F(MiscRegistration, DebugOverlayFlagIsSetAndClearedAlone) {
    Register(false);
    g_RunnerOptions.perParse.debugOverlayFlags = 0x10;
    ArgValues on{Bool{true}};
    CallBuiltin("show_debug_overlay", on.values);
    EXPECT_EQ(g_RunnerOptions.perParse.debugOverlayFlags, 0x12);
    ArgValues off{0.0};
    CallBuiltin("show_debug_overlay", off.values);
    EXPECT_EQ(g_RunnerOptions.perParse.debugOverlayFlags, 0x10);
    // TearDown does not touch the options, so the test clears the flags itself.
    g_RunnerOptions.perParse.debugOverlayFlags = 0;
}

// The header pass decides whether native calls are off before it registers the built-ins, and
// takes the calling-convention constants away with them.
TEST(NativeCalls, OffUnderTheSteamHeaderFlagOrSwitch) {
    Constant_Free();
    Constant_InitBuiltins();
    struct Case {
        // The two flag values differ only in bit 0x1000. The plain case comes after each of the
        // two "off" cases, which proves that a load brings the constants and functions back rather
        // than leaving them removed.
        uint32_t flags;
        bool steamSwitch, off;
    } cases[] = {{0x1002, false, true}, {0x2, false, false}, {0x2, true, true}, {0x2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " -steam " << c.steamSwitch);
        g_RunnerOptions.steam = c.steamSwitch;
        CGameBuilder b;
        b.header.version = 16;
        b.header.flags = c.flags;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(b.Build(bytes, &error)) << error;
        // GameFile_Adopt takes the buffer over, so it gets a MEM_ALLOC block instead of the
        // vector's own storage; the test never frees the block itself.
        uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
        std::memcpy(copy, bytes.data(), bytes.size());
        GameFile_Adopt(copy, bytes.size());
        ASSERT_TRUE(Code_Load()) << GameFile_LastError();
        EXPECT_EQ(Runner_ExternalsDisabled, c.off);
        EXPECT_EQ(Constant_FindExact("dll_cdecl") == nullptr, c.off);
        EXPECT_EQ(Constant_FindExact("dll_stdcall") == nullptr, c.off);
        // This constant has to be there in every case, so a missing dll_cdecl means a selective
        // removal and not an empty table.
        EXPECT_NE(Constant_FindExact("ty_string"), nullptr);
        int32_t id = -1;
        EXPECT_EQ(Function_Find("external_define", &id), !c.off);
        GameFile_Free();
    }
    g_RunnerOptions.steam = false;
    Runner_ExternalsDisabled = false;
    Constant_Free();
    Function_Free();
}

// Values -3 to 3 each have their own pair, for example 2 gives class 1 with thread priority 2, and
// 3 gives class 2 with 15. The values 7 and -4 lie just outside or well outside that range and
// give the same 0, 0 as value 0.
TEST(ProgramPriority, ValuesMapToClassAndThreadPriorityAndOthersActAsNormal) {
    struct Case {
        int32_t value, processClass, threadPriority;
    } cases[] = {{-3, -1, -15}, {-2, 0, -2}, {-1, 0, -1}, {0, 0, 0}, {1, 0, 1},
                 {2, 1, 2},     {3, 2, 15},  {7, 0, 0},   {-4, 0, 0}};
    for (const Case& c : cases) {
        const ProgramPriority p = Priority_FromValue(c.value);
        EXPECT_EQ(p.processClass, c.processClass) << c.value;
        EXPECT_EQ(p.threadPriority, c.threadPriority) << c.value;
    }
}

}  // namespace
