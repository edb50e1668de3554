// The function ids that compiled code holds: after the start-up's registration every built-in
// stands at the id that its family's place and its own place in the design's lists give, with
// its declared argument count and flag. With calls into native libraries off, the external
// names are absent and every later name moves up.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/Console.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Startup.h"
#include "support/BuiltinFamilies.h"
#include "support/ErrorCapture.h"
#include "support/FamilyRegistration.h"
#include "vm/Code_Function.h"
#include "runner/Variable_Host.h"

namespace {

using builtin_families::Family;
using builtin_families::kFamilies;
using builtin_families::kMisc;
using builtin_families::Row;

// Registers every family as the start-up does, its log kept quiet.
void RegisterAll(bool nativeCallsOff) {
    Runner_ExternalsDisabled = nativeCallsOff;
    runner_test::RegisterAllFamilies();
}

TEST(Runner_Start_FunctionIds, EveryBuiltinStandsAtTheIdOfItsPlaceInTheFamilyOrder) {
    for (const bool nativeCallsOff : {false, true}) {
        SCOPED_TRACE(nativeCallsOff ? "native calls off" : "native calls on");
        RegisterAll(nativeCallsOff);
        int32_t expected = 0;
        std::set<std::string> seen;
        for (const Family& family : kFamilies) {
            for (const Row& row : *family.rows) {
                SCOPED_TRACE(std::string(family.label) + " " + row.name);
                int32_t id = -1;
                const bool external = family.rows == &kMisc && row.flag == 1;
                if (external && nativeCallsOff) {
                    EXPECT_FALSE(Function_Find(row.name, &id)) << "id " << id;
                    continue;
                }
                ASSERT_TRUE(Function_Find(row.name, &id));
                // script_execute resolves to an id of its own; its record still holds its place.
                if (id == FUNCTION_ID_SCRIPT_EXECUTE) id = expected;
                // A name registered twice is found at its first place; the second holds its id too.
                if (!seen.insert(row.name).second) {
                    EXPECT_LT(id, expected);
                    id = expected;
                }
                EXPECT_EQ(id, expected);
                const BuiltinFunction* record = Function_GetRecord(id);
                ASSERT_NE(record, nullptr);
                EXPECT_STREQ(record->name, row.name);
                EXPECT_EQ(record->argc, row.argc);
                EXPECT_EQ(record->flag, row.flag);
                ++expected;
            }
        }
        EXPECT_EQ(g_BuiltinFunctions.count, expected) << "built-ins registered beyond the lists";
    }
    Runner_ExternalsDisabled = false;
    Function_Free();
}

}  // namespace
