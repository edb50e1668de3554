// Data structures used by assembled script code: the interpreter calls the ds_* built-ins
// through the built-in function table with the arguments on its value stack.
#include "data/DS_TestSupport.h"

#include "vm/QVObjectBase.h"
#include "support/AsmRun.h"

using namespace dstest;

class DS_Script : public DsFixture {
protected:
    // Runs the first entry of the program; answers its result (the caller releases it).
    RValue Run(const std::string& text) {
        console.text.clear();
        return RunAssembly(text);
    }
    void TearDown() override {
        DsFixture::TearDown();
        QVObjectBase_PurgePool();
    }
};

// l = ds_list_create(); ds_list_add(l, 30, "x", 10, 20); ds_list_sort(l, true);
// return ds_list_find_value(l, 1) + ds_list_find_index(l, "x") * 1000
TEST_F(DS_Script, ListBuiltinsFromCode) {
    const char* text = R"(
.code main locals=1
    call.i ds_list_create 0
    pop.v.v local.0
    push.d 20
    conv.d.v
    push.d 10
    conv.d.v
    push.s "x"
    conv.s.v
    push.d 30
    conv.d.v
    push.l.v local.0
    call.i ds_list_add 5
    popz.v
    push.b true
    conv.b.v
    push.l.v local.0
    call.i ds_list_sort 2
    popz.v
    push.d 1
    conv.d.v
    push.l.v local.0
    call.i ds_list_find_value 2
    push.s "x"
    conv.s.v
    push.l.v local.0
    call.i ds_list_find_index 2
    push.d 1000
    conv.d.v
    mul.v.v
    add.v.v
    ret.v
)";
    RValue r = Run(text);
    ASSERT_EQ(RValue_Kind(&r), VALUE_REAL);
    EXPECT_EQ(r.val, 20 + 3 * 1000);
    RValue_Release(&r);
}

// m = ds_map_create(); ds_map_add(m, "hp", 7); t = ds_map_write(m); ds_map_clear(m);
// ds_map_read(m, t); return ds_map_find_value(m, "hp")
TEST_F(DS_Script, MapTextRoundTripFromCode) {
    const char* text = R"(
.code main locals=2
    call.i ds_map_create 0
    pop.v.v local.0
    push.d 7
    conv.d.v
    push.s "hp"
    conv.s.v
    push.l.v local.0
    call.i ds_map_add 3
    popz.v
    push.l.v local.0
    call.i ds_map_write 1
    pop.v.v local.1
    push.l.v local.0
    call.i ds_map_clear 1
    popz.v
    push.l.v local.1
    push.l.v local.0
    call.i ds_map_read 2
    popz.v
    push.s "hp"
    conv.s.v
    push.l.v local.0
    call.i ds_map_find_value 2
    ret.v
)";
    RValue r = Run(text);
    ASSERT_EQ(RValue_Kind(&r), VALUE_REAL);
    EXPECT_EQ(r.val, 7);
    RValue_Release(&r);
}

// A refused id reports the error text; an out-of-range grid read prints its line.
TEST_F(DS_Script, ErrorsFromCode) {
    const char* badId = R"(
.code main
    push.d 42
    conv.d.v
    call.i ds_stack_pop 1
    ret.v
)";
    RValue r = Run(badId);
    EXPECT_NE(console.text.find("Data structure with index does not exist."), std::string::npos) << console.text;
    RValue_Release(&r);
    Error_Reset();

    const char* grid = R"(
.code main locals=1
    push.d 2
    conv.d.v
    push.d 3
    conv.d.v
    call.i ds_grid_create 2
    pop.v.v local.0
    push.d 0
    conv.d.v
    push.d 3
    conv.d.v
    push.l.v local.0
    call.i ds_grid_get 3
    ret.v
)";
    RValue g = Run(grid);
    EXPECT_EQ(RValue_Kind(&g), VALUE_UNDEFINED);
    EXPECT_NE(console.text.find("Grid 0, index out of bounds reading [3,0] - size is [3,2]"), std::string::npos)
        << console.text;
    RValue_Release(&g);
}
