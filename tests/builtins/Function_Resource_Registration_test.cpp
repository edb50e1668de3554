// The resource family's registration by the data version of the general chunk: every name at its
// place with its count and flag for GEN8 (189) and for GEN7 / GENL (188), the routines handed
// over from above all taken by a row and run through it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/Function_Resource.h"
#include "foundation/Console.h"
#include "runner/GameFile_Load.h"
#include "support/BuiltinFamilies.h"
#include "support/ErrorCapture.h"
#include "vm/Code_Function.h"

namespace {

using builtin_families::Row;

void ExpectRegistered(const std::vector<Row>& rows) {
    ASSERT_EQ(g_BuiltinFunctions.count, static_cast<int32_t>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const BuiltinFunction& record = g_BuiltinFunctions.records[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(record.name, rows[i].name);
        EXPECT_EQ(record.argc, rows[i].argc);
        EXPECT_EQ(record.flag, rows[i].flag);
    }
}

TEST(Function_Resource, TheDataVersionChoosesTheRowsAndTheirCounts) {
    struct Case {
        int32_t version;
        const std::vector<Row>* rows;
        size_t expected;
    };
    for (const Case& c : {Case{800, &builtin_families::kResource, 189u}, Case{700, &builtin_families::kResource700, 188u}}) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(c.rows->size(), c.expected);
        Function_Free();
        g_GameHeaderDataVersion = c.version;
        InitResourceFunctions();
        ExpectRegistered(*c.rows);
    }
    g_GameHeaderDataVersion = 800;
    Function_Free();
}

TEST(Function_Resource, HandedOverRoutinesAllHaveTheirRowsAndRun) {
    EXPECT_EQ(Resource_UnknownRoutine(), nullptr);

    Function_Free();
    InitResourceFunctions();
    // A handed-over row runs its own routine: font_get_first of a missing font is -1.
    int32_t id = -1;
    ASSERT_TRUE(Function_Find("font_get_first", &id));
    RValue result{};
    RValue_SetReal(&result, 0);
    RValue arg{};
    RValue_SetReal(&arg, 12345);
    Function_GetRecord(id)->fn(&result, nullptr, nullptr, 1, &arg);
    EXPECT_EQ(result.val, -1);
    Function_Free();
}

}  // namespace
