// Value ordering inside data structures, the per-kind id tables and the destruction of
// structures owned through marks.
#include "data/DS_TestSupport.h"

#include <cmath>
#include <limits>

#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Value.h"

using namespace dstest;

namespace {

struct CompareCase {
    Arg a, b;
    int32_t expected;
    const char* why;
};

}  // namespace

TEST(DS_Compare, TableOfKindPairs) {
    RValue noRecord = RValue_MakeUndefined();
    noRecord.kind = VALUE_STRING;
    noRecord.pRefString = nullptr;
    int x = 0, y = 0;
    RValue lowPtr = RValue_MakeUndefined(), highPtr = RValue_MakeUndefined();
    lowPtr.kind = highPtr.kind = VALUE_PTR;
    lowPtr.ptr = &x < &y ? static_cast<void*>(&x) : static_cast<void*>(&y);
    highPtr.ptr = &x < &y ? static_cast<void*>(&y) : static_cast<void*>(&x);
    const CompareCase cases[] = {
        {0.1 + 0.2, 0.3, 0, "reals within the precision are equal"},
        {16777217.0, 16777216.0, 0, "both become the same single-precision number"},
        {1.0, 2.0, -1, "less"},
        {2.0, 1.0, 1, "greater"},
        {3.0, I32{3}, 0, "real against int32"},
        {I32{3}, 3.0, 0, "int32 against real"},
        {Bool{true}, I64{1}, 0, "bool against int64"},
        {2.5, I64{2}, 0, "the real is truncated before the 64-bit compare"},
        {I32{5}, I32{7}, -1, "int32 pair"},
        {I32{INT32_MIN}, I32{1}, 1, "32-bit difference wraps around"},
        {I32{5}, I64{5}, 0, "int32 widened against int64"},
        {I32{1}, Bool{true}, 0, "int32 against bool"},
        {Undef{}, Undef{}, 0, "two undefined"},
        {"abc", "abd", -1, "byte-wise texts"},
        {"abd", "abc", 1, "byte-wise texts"},
        {"ab", "abc", -1, "a prefix orders first"},
        {"\xff", "a", 1, "bytes compare unsigned"},
        {Raw{noRecord}, "a", 1, "a string without record"},
        {1.0, "a", -1, "a real orders before any other kind"},
        {"a", 1.0, 1, "other kinds after a real"},
        {"a", Undef{}, 1, "mismatched pairs answer 1"},
        {Undef{}, "a", 1, "in both orders"},
        {Raw{lowPtr}, Raw{highPtr}, 1, "the lower address orders after"},
        {Raw{highPtr}, Raw{lowPtr}, -1, "the higher address before"},
        {Raw{lowPtr}, Raw{lowPtr}, 0, "the same address"},
        {std::numeric_limits<double>::quiet_NaN(), 1.0, 1, "NaN differences answer 1"},
    };
    for (const CompareCase& c : cases) {
        RValue a = MakeArg(c.a), b = MakeArg(c.b);
        EXPECT_EQ(DsValue_Compare(a, b, 1e-8), c.expected) << c.why;
        RValue_Release(&a);
        RValue_Release(&b);
    }
}

TEST(DS_Compare, PrecisionRules) {
    RValue a = RValue_MakeReal(1.0), b = RValue_MakeReal(1.4), c = RValue_MakeReal(1.6);
    Ds_SetPrecision(-0.5);
    EXPECT_EQ(DsPrecision, 0.5);
    EXPECT_EQ(DsValue_Compare(a, b, DsPrecision), 0);
    EXPECT_NE(DsValue_Compare(a, c, DsPrecision), 0);
    // With precision 0 an equal pair is never 0.
    EXPECT_EQ(DsValue_Compare(a, a, 0.0), 1);
    Ds_SetPrecision(1e-8);
}

class DS_Tables : public DsFixture {};

TEST_F(DS_Tables, LowestFreeIdIsReusedAndTablesGrowBySixteen) {
    int32_t a = Id("ds_list_create"), b = Id("ds_list_create"), c = Id("ds_list_create");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(c, 2);
    Call("ds_list_destroy", {1.0});
    EXPECT_EQ(Id("ds_list_create"), 1);
    Call("ds_list_destroy", {0.0});
    Call("ds_list_destroy", {1.0});
    EXPECT_EQ(Id("ds_list_create"), 0);
    EXPECT_EQ(Id("ds_list_create"), 1);
    EXPECT_EQ(Id("ds_list_create"), 3);

    for (int i = 0; i < 16; ++i) Id("ds_stack_create");
    EXPECT_EQ(g_DsStacks.capacity, 16);
    EXPECT_EQ(Id("ds_stack_create"), 16);
    EXPECT_EQ(g_DsStacks.capacity, 32);
}

TEST_F(DS_Tables, ClearingDestroysNestedStructuresAndSurvivesCycles) {
    int32_t list = Id("ds_list_create");
    int32_t map = Id("ds_map_create");
    int32_t inner = Id("ds_list_create");
    Call("ds_map_add_list", {double(map), "inner", double(inner)});
    Call("ds_list_add", {double(list), double(map)});
    Call("ds_list_mark_as_map", {double(list), 0.0});
    Call("ds_list_clear", {double(list)});
    EXPECT_FALSE(g_DsMaps.Exists(map));
    EXPECT_FALSE(g_DsLists.Exists(inner));
    EXPECT_TRUE(g_DsLists.Exists(list));

    // A list that owns itself, and two maps that own each other: clearing ends and frees.
    Call("ds_list_add", {double(list), double(list)});
    Call("ds_list_mark_as_list", {double(list), 0.0});
    Call("ds_list_clear", {double(list)});
    EXPECT_EQ(Call("ds_list_size", {double(list)}).Real(), 0.0);
    int32_t m1 = Id("ds_map_create"), m2 = Id("ds_map_create");
    Call("ds_map_add_map", {double(m1), "other", double(m2)});
    Call("ds_map_add_map", {double(m2), "other", double(m1)});
    Call("ds_map_destroy", {double(m1)});
    EXPECT_FALSE(g_DsMaps.Exists(m1));
    EXPECT_FALSE(g_DsMaps.Exists(m2));
}

TEST_F(DS_Tables, DeletingAMarkedValueLeavesTheStructureAlive) {
    int32_t list = Id("ds_list_create");
    int32_t map = Id("ds_map_create");
    Call("ds_list_add", {double(list), double(map)});
    Call("ds_list_mark_as_map", {double(list), 0.0});
    Call("ds_list_delete", {double(list), 0.0});
    EXPECT_TRUE(g_DsMaps.Exists(map));
    Call("ds_list_add", {double(list), double(map)});
    Call("ds_list_mark_as_map", {double(list), 0.0});
    Call("ds_list_clear", {double(list)});
    EXPECT_FALSE(g_DsMaps.Exists(map));
    EXPECT_EQ(Id("ds_map_create"), map);  // the id is free for reuse
}

namespace {

// Structures made and linked through the classes, as JSON decoding and the C-level entry points
// do: each link is a value marked as owning the next structure.
int32_t NewList() {
    int32_t id = g_DsLists.NewIndex();
    g_DsLists.Store(id, new CDS_List());
    return id;
}

int32_t NewMap() {
    int32_t id = g_DsMaps.NewIndex();
    g_DsMaps.Store(id, new CDS_Map(1));
    return id;
}

RValue Mark(int32_t id, uint32_t mark) {
    RValue v = RValue_MakeReal(id);
    v.kind |= mark;
    return v;
}

// A chain of n structures from a list, alternating lists and maps; each list's element 0 and
// each map's value "next" owns the next one. Answers the ids in chain order.
std::vector<std::pair<bool, int32_t>> BuildChain(int32_t n) {
    std::vector<std::pair<bool, int32_t>> chain;
    chain.emplace_back(false, NewList());
    RValue key = RValue_MakeUndefined();
    RValue_InitString(&key, "next");
    for (int32_t i = 1; i < n; ++i) {
        bool map = i % 2 == 1;
        int32_t id = map ? NewMap() : NewList();
        RValue link = Mark(id, map ? VALUE_MARK_DS_MAP : VALUE_MARK_DS_LIST);
        auto [parentIsMap, parent] = chain.back();
        if (parentIsMap) g_DsMaps.Get(parent)->Add(key, link);
        else g_DsLists.Get(parent)->Add(link);
        chain.emplace_back(map, id);
    }
    RValue_Release(&key);
    return chain;
}

int32_t LiveCount() {
    int32_t n = 0;
    for (int32_t i = 0; i < g_DsLists.count; ++i) n += g_DsLists.Exists(i) ? 1 : 0;
    for (int32_t i = 0; i < g_DsMaps.count; ++i) n += g_DsMaps.Exists(i) ? 1 : 0;
    return n;
}

}  // namespace

// Far deeper than the machine stack could follow one call per link: destroying the head, and the
// end of the game, each take the whole chain down.
TEST_F(DS_Tables, ChainsOfMarkedStructuresOfAnyDepthAreDestroyed) {
    constexpr int32_t kLinks = 200000;
    auto chain = BuildChain(kLinks);
    EXPECT_EQ(LiveCount(), kLinks);
    Call("ds_list_destroy", {double(chain.front().second)});
    EXPECT_EQ(LiveCount(), 0);

    BuildChain(kLinks);
    Ds_DestroyAll();  // what the end of the game does
    EXPECT_EQ(LiveCount(), 0);
    EXPECT_EQ(Id("ds_list_create"), 0);
    EXPECT_EQ(Id("ds_map_create"), 0);
}

// Clearing keeps the head; a chain whose last link owns its head again ends there: clearing the
// head stops at the head, which is being cleared; destroying from the middle takes the head too,
// whose own mark then names nothing.
TEST_F(DS_Tables, ClearingChainsAndChainsClosedOnTheirHead) {
    constexpr int32_t kLinks = 5000;
    auto chain = BuildChain(kLinks);
    Call("ds_list_clear", {double(chain.front().second)});
    EXPECT_EQ(LiveCount(), 1);
    EXPECT_TRUE(g_DsLists.Exists(chain.front().second));
    Ds_DestroyAll();

    auto closeChain = [](const std::vector<std::pair<bool, int32_t>>& c) {
        auto [lastIsMap, last] = c.back();
        RValue head = Mark(c.front().second, VALUE_MARK_DS_LIST);
        if (lastIsMap) g_DsMaps.Get(last)->Add(RValue_MakeReal(1), head);
        else g_DsLists.Get(last)->Add(head);
    };
    chain = BuildChain(kLinks);
    closeChain(chain);
    Call("ds_list_clear", {double(chain.front().second)});
    EXPECT_EQ(LiveCount(), 1);
    EXPECT_EQ(g_DsLists.Get(chain.front().second)->Size(), 0);
    Ds_DestroyAll();
    chain = BuildChain(kLinks);
    closeChain(chain);
    Call("ds_map_destroy", {double(chain[1].second)});
    EXPECT_EQ(LiveCount(), 0);
}

// Each create looks at a bounded number of free-id candidates, however many structures exist and
// however many ids were freed, and the lowest free id is still the one handed out.
TEST_F(DS_Tables, NewIdsStayCheapWithManyStructures) {
    constexpr int32_t kLists = 200000;
    int64_t before = g_DsLists.freeIds.Visits();
    for (int32_t i = 0; i < kLists; ++i) ASSERT_EQ(NewList(), i);
    EXPECT_LE(g_DsLists.freeIds.Visits() - before, 2 * kLists);

    for (int32_t i = kLists - 2; i >= 0; i -= 2) Call("ds_list_destroy", {double(i)});
    before = g_DsLists.freeIds.Visits();
    for (int32_t i = 0; i < kLists; i += 2) ASSERT_EQ(NewList(), i);
    EXPECT_LE(g_DsLists.freeIds.Visits() - before, 2 * kLists);
    EXPECT_EQ(NewList(), kLists);
    EXPECT_EQ(g_DsLists.capacity, kLists + 16);  // still counted 16 slots at a time
}
