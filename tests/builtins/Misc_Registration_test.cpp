// The "Misc.." group's place in the function table (the order fixes every id that compiled code
// holds), with and without calls into native libraries, and its small built-ins that touch
// process state rather than a game.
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

// These four take ids 0 to 3 whether or not native calls are on, because they are registered ahead
// of the external block that can drop out.
const Registration kEvents[] = {
    {"event_inherited", 0}, {"event_perform", 2}, {"event_user", 1}, {"event_perform_object", 3}};

// Twenty-one names that are registered or left out as one block. The numbers for external_call0 to
// external_call8 run evenly from 1 to 9, but those for the numbered defines climb from 3 at
// external_define0 to 7 at external_define4 and then fall back to 3 from external_define5 on, so
// the table can't be filled in by a pattern.
const Registration kExternals[] = {
    {"external_define", -1}, {"external_call", -1}, {"external_free", 1},   {"external_define0", 3},
    {"external_call0", 1},   {"external_define1", 4}, {"external_call1", 2}, {"external_define2", 5},
    {"external_call2", 3},   {"external_define3", 6}, {"external_call3", 4}, {"external_define4", 7},
    {"external_call4", 5},   {"external_define5", 3}, {"external_call5", 6}, {"external_define6", 3},
    {"external_call6", 7},   {"external_define7", 3}, {"external_call7", 8}, {"external_define8", 3},
    {"external_call8", 9},
};

// Seventy-four names that follow the externals. A name inserted or moved here shifts the id of
// those after it, so the order matters as much as the numbers. window_handle comes first, which
// lets the tests use its id to see where this block starts.
const Registration kRest[] = {
    {"window_handle", 0}, {"window_device", 0}, {"show_debug_message", 1}, {"show_debug_overlay", 1},
    {"set_program_priority", 1}, {"set_application_title", 1}, {"alarm_set", 2}, {"alarm_get", 1},
    {"variable_global_exists", 1}, {"variable_global_get", 1}, {"variable_global_array_get", 2},
    {"variable_global_array2_get", 3}, {"variable_global_set", 2}, {"variable_global_array_set", 3},
    {"variable_global_array2_set", 4}, {"variable_local_exists", 1}, {"variable_local_get", 1},
    {"variable_local_array_get", 2}, {"variable_local_array2_get", 3}, {"variable_local_set", 2},
    {"variable_local_array_set", 3}, {"variable_local_array2_set", 4}, {"clipboard_has_text", 0},
    {"clipboard_set_text", 1}, {"clipboard_get_text", 0}, {"date_current_datetime", 0},
    {"date_current_date", 0}, {"date_current_time", 0}, {"date_create_datetime", 6}, {"date_create_date", 3},
    {"date_create_time", 3}, {"date_valid_datetime", 6}, {"date_valid_date", 3}, {"date_valid_time", 3},
    {"date_inc_year", 2}, {"date_inc_month", 2}, {"date_inc_week", 2}, {"date_inc_day", 2},
    {"date_inc_hour", 2}, {"date_inc_minute", 2}, {"date_inc_second", 2}, {"date_get_year", 1},
    {"date_get_month", 1}, {"date_get_week", 1}, {"date_get_day", 1}, {"date_get_hour", 1},
    {"date_get_minute", 1}, {"date_get_second", 1}, {"date_get_weekday", 1}, {"date_get_day_of_year", 1},
    {"date_get_hour_of_year", 1}, {"date_get_minute_of_year", 1}, {"date_get_second_of_year", 1},
    {"date_year_span", 2}, {"date_month_span", 2}, {"date_week_span", 2}, {"date_day_span", 2},
    {"date_hour_span", 2}, {"date_minute_span", 2}, {"date_second_span", 2}, {"date_compare_datetime", 2},
    {"date_compare_date", 2}, {"date_compare_time", 2}, {"date_date_of", 1}, {"date_time_of", 1},
    {"date_datetime_string", 1}, {"date_date_string", 1}, {"date_time_string", 1}, {"date_days_in_month", 1},
    {"date_days_in_year", 1}, {"date_leap_year", 1}, {"date_is_today", 1}, {"date_set_timezone", 1},
    {"date_get_timezone", 0},
};

// The function table and the externals switch are process-wide, so each test builds the table
// again through Register and TearDown puts the globals back for whatever test runs next.
class MiscRegistration : public ::testing::Test {
protected:
    // The switch has to be set before InitMiscFunctions, which decides by it whether the external
    // names go in. The table is emptied first so that ids count from 0 again.
    void Register(bool nativeCallsOff) {
        Runner_ExternalsDisabled = nativeCallsOff;
        Function_Free();
        InitMiscFunctions();
    }
    void TearDown() override {
        Runner_ExternalsDisabled = false;
        Function_Free();
        VariableHost_Reset();
    }
};

// The ids add up as 4 events, then 21 externals at 4 to 24, then window_handle at 25; with the 74
// remaining names that makes 99.
TEST_F(MiscRegistration, NinetyNineNamesInTheirOrderWithTheExternalsFlagged) {
    Register(false);
    EXPECT_EQ(g_BuiltinFunctions.count, 99);
    ExpectRegisteredInOrder(kEvents, 0);
    ExpectRegisteredInOrder(kExternals, 1);
    ExpectRegisteredInOrder(kRest, 0);
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("window_handle", &id));
    EXPECT_EQ(id, 25);
}

// 99 less the 21 externals leaves 78. No gap is kept for the missing names, so window_handle
// slides from 25 down to 4, right behind the events.
TEST_F(MiscRegistration, WithNativeCallsOffTheExternalNamesAreAbsentAndTheRestMoveUp) {
    Register(true);
    EXPECT_EQ(g_BuiltinFunctions.count, 78);
    ExpectRegisteredInOrder(kEvents, 0);
    ExpectRegisteredInOrder(kRest, 0);
    int32_t id = -1;
    EXPECT_TRUE(Function_Find("window_handle", &id));
    EXPECT_EQ(id, 4);
    for (const Registration& r : kExternals) EXPECT_FALSE(Function_Find(r.name, &id)) << r.name;
}

TEST_F(MiscRegistration, DebugOverlayFlagIsSetAndClearedAlone) {
    Register(false);
    // Another bit is set beforehand so that a built-in overwriting the whole word would be
    // noticed: 0x10 becomes 0x12 when switched on and returns to 0x10 when switched off. The
    // argument is given once as a bool and once as a real.
    DebugOverlay_Flags = 0x10;
    ArgValues on{Bool{true}};
    CallBuiltin("show_debug_overlay", on.values);
    EXPECT_EQ(DebugOverlay_Flags, 0x12);
    ArgValues off{0.0};
    CallBuiltin("show_debug_overlay", off.values);
    EXPECT_EQ(DebugOverlay_Flags, 0x10);
    // TearDown doesn't touch this global, so the test clears it itself.
    DebugOverlay_Flags = 0;
}

// The header pass decides whether native calls are off before it registers the built-ins, and
// takes the calling-convention constants away with them.
TEST(NativeCalls, OffUnderTheSteamHeaderFlagOrSwitch) {
    // The constants are filled in once, before the loop. Rows that expect them present after a row
    // that removed them therefore also check that a load brings them back.
    Constant_Free();
    Constant_InitBuiltins();
    struct Case {
        uint32_t flags;
        // The rows with native calls on follow rows with them off, and the last repeats the
        // second, to show that each load decides afresh and keeps nothing from the load before.
        bool steamSwitch, off;
    } cases[] = {{0x1002, false, true}, {0x2, false, false}, {0x2, true, true}, {0x2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " -steam " << c.steamSwitch);
        g_bSteamOption = c.steamSwitch;
        CGameBuilder b;
        b.header.version = 16;
        b.header.flags = c.flags;
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(b.Build(bytes, &error)) << error;
        // The vector frees its own buffer, so the game file is handed a separate MEM_ALLOC block,
        // which the test doesn't free itself; GameFile_Free ends each row.
        uint8_t* copy = static_cast<uint8_t*>(MEM_ALLOC(bytes.size()));
        std::memcpy(copy, bytes.data(), bytes.size());
        GameFile_Adopt(copy, bytes.size());
        ASSERT_TRUE(Code_Load()) << GameFile_LastError();
        EXPECT_EQ(Runner_ExternalsDisabled, c.off);
        EXPECT_EQ(Constant_FindExact("dll_cdecl") == nullptr, c.off);
        EXPECT_EQ(Constant_FindExact("dll_stdcall") == nullptr, c.off);
        // The control: only the calling-convention constants go away, other constants stay in
        // every row.
        EXPECT_NE(Constant_FindExact("ty_string"), nullptr);
        int32_t id = -1;
        EXPECT_EQ(Function_Find("external_define", &id), !c.off);
        GameFile_Free();
    }
    // There is no fixture here, so the switches and tables changed by the loop are reset by hand.
    g_bSteamOption = false;
    Runner_ExternalsDisabled = false;
    Constant_Free();
    Function_Free();
    VariableHost_Reset();
}

// From -2 to 2 the thread priority equals the value, and it jumps to -15 and 15 at the ends, -3
// and 3. The process class stays 0 from -2 to 1 and differs only at -3, 2 and 3. 7 and -4 lie
// outside the range and give the same pair as 0.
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
