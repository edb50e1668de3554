// Stacks, queues, lists, maps and priority queues: their operations and the edge cases that
// games depend on (growth steps, queue compaction, sort order, map iteration and matches).
#include "data/DS_TestSupport.h"

#include <cmath>
#include <limits>
#include <vector>

#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Stack.h"
#include "foundation/CRC32.h"
#include "support/ValueMakers.h"

using namespace dstest;

namespace {

using test_values::Str;

}  // namespace

// Two styles of test share this fixture: some drive the CDS_ classes as local objects, others go
// through ids and the ds_* built-ins by name. An id is good only until TearDown destroys every
// structure, so no test may rely on one left by another.
class DS_Structures : public DsFixture {};

// Seventeen pushes need one cell more than a step of 16, so the capacity must read 32. The pops
// then answer 16 down to 0, and an empty stack answers null from both Pop and Top.
TEST_F(DS_Structures, StackGrowsBySixteenAndPopsInReverse) {
    CDS_Stack s;
    for (int i = 0; i < 17; ++i) s.Push(RValue_MakeReal(i));
    EXPECT_EQ(s.Capacity(), 32);
    for (int i = 16; i >= 0; --i) {
        RValue* v = s.Pop();
        // Ends the test on a null, which the next line would otherwise read through.
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->val, i);
    }
    EXPECT_EQ(s.Pop(), nullptr);
    EXPECT_EQ(s.Top(), nullptr);
}

// A dequeue just advances the start index until that index is above both 16 and half of the 40
// cells in use. Start 17 passes the first limit but not the second, so nothing may move yet.
TEST_F(DS_Structures, QueueCompactsOnlyPastHalfAndSixteen) {
    CDS_Queue q;
    for (int i = 0; i < 40; ++i) q.Enqueue(RValue_MakeReal(i));
    for (int i = 0; i < 17; ++i) EXPECT_EQ(q.Dequeue()->val, i);
    EXPECT_EQ(q.Start(), 17);  // 17 is not above 40 / 2
    // Three more dequeues bring the start to 20, which equals the half and so still moves nothing.
    for (int i = 17; i < 20; ++i) q.Dequeue();
    RValue* v = q.Dequeue();  // the 21st: start 21 > 20, the rest moves to the front
    // The answered pointer is read after the move and must still show 20: compaction may not
    // disturb the value just handed out.
    EXPECT_EQ(v->val, 20);
    // 40 - 21 = 19 values remain. They fill cells 0 to 18, and the end index is 19, one past the
    // last value.
    EXPECT_EQ(q.Start(), 0);
    EXPECT_EQ(q.End(), 19);
    EXPECT_EQ(q.Head()->val, 21);
    EXPECT_EQ(q.Tail()->val, 39);

    CDS_Queue full, copy;
    // Exactly sixteen values, a full growth step, put the tail in the last cell of that step,
    // where a copy that is one cell short would lose it. Values start at 1 so that a zero cell
    // cannot pass for a copied one.
    for (int i = 0; i < 16; ++i) full.Enqueue(RValue_MakeReal(i + 1));
    copy.Assign(&full);
    EXPECT_EQ(copy.Tail()->val, 16);
    EXPECT_EQ(copy.Size(), 16);
    full.Clear();
    EXPECT_EQ(full.Size(), 0);
    full.Enqueue(RValue_MakeReal(7));
    // With one value queued, head and tail must be the same cell, not two cells with equal
    // contents.
    EXPECT_EQ(full.Head(), full.Tail());
    EXPECT_EQ(full.Values(), &full.Head()[0]);  // the next enqueue after a clear writes cell 0
}

TEST_F(DS_Structures, ListGrowthSetInsertDelete) {
    CDS_List l;
    for (int i = 0; i < 17; ++i) l.Add(RValue_MakeReal(i));
    EXPECT_EQ(l.Capacity(), 32);

    CDS_List s;
    // Setting index 5 of an empty list makes the size 6. The five skipped cells have never held a
    // value and read as reals.
    s.Set(5, RValue_MakeReal(9), nullptr);
    EXPECT_EQ(s.Size(), 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.At(i)->kind, VALUE_REAL);

    CDS_List c;
    for (int i = 0; i < 5; ++i) c.Add(RValue_MakeReal(i));
    c.Clear();
    // The same gap, but over cells that were used and then emptied. They stay undefined, so what a
    // skipped cell holds depends on whether the list has used it before.
    c.Set(5, RValue_MakeReal(9), nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.At(i)->kind, VALUE_UNDEFINED) << "cells emptied by clear";

    CDS_List d;
    d.Add(RValue_MakeReal(1));
    // With one value at index 0, these four calls all name an index outside the list: -1 for Set,
    // 2 for Insert, 1 for Replace and for Delete. Each must leave the list alone, so the size
    // stays 1.
    d.Set(-1, RValue_MakeReal(2), nullptr);
    d.Insert(2, RValue_MakeReal(2));
    d.Replace(1, RValue_MakeReal(2));
    d.Delete(1);
    EXPECT_EQ(d.Size(), 1);
    d.Insert(1, RValue_MakeReal(3));  // at count: appends
    EXPECT_EQ(d.At(1)->val, 3);

    // Set far past the end is refused, not a multi-gigabyte allocation.
    d.Set(2000000000, RValue_MakeReal(1), nullptr);
    EXPECT_EQ(d.Size(), 2);
}

// The key 0.30000001 differs from the stored 0.3 by about the 0.00000001 that the fixture sets as
// precision, and is still found at index 0. The int32 5 is found by the real 5, and an absent text
// answers -1.
TEST_F(DS_Structures, ListFindUsesThePrecision) {
    int32_t l = Id("ds_list_create");
    Call("ds_list_add", {double(l), 0.3, I32{5}});
    EXPECT_EQ(Call("ds_list_find_index", {double(l), 0.30000001}).Real(), 0);
    EXPECT_EQ(Call("ds_list_find_index", {double(l), 5.0}).Real(), 1);
    EXPECT_EQ(Call("ds_list_find_index", {double(l), "x"}).Real(), -1);
}

// A number is looked for by the comparison rule of every value: the first cell it compares
// equal to, whatever kinds the cells hold.
TEST_F(DS_Structures, ListFindOfANumberFollowsTheComparisonRule) {
    // The expected index comes from a plain scan with DsValue_Compare, so FindIndex may take any
    // shortcut as long as it answers the same cell. The list mixes a text, reals, an int32 and a
    // bool to cover cells whose number is stored in different ways.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CDS_List list;
    RValue text = Str("3");
    list.Add(text);
    // The list keeps its own reference to the string, so the one made here has to be given back.
    RValue_Release(&text);
    std::vector<RValue> cells;
    // The values sit where single precision runs out: 1e9 and 1e9 + 64 are neighbours there, and
    // 16777217 rounds to 16777216. A shortcut that compares doubles, or rounds differently from
    // the comparison rule, would pick another cell.
    for (double d : {nan, -inf, 0.1, 1e9, 1e9 + 64, -0.0, 16777217.0, 2.5}) cells.push_back(RValue_MakeReal(d));
    RValue i32 = RValue_MakeUndefined();
    RValue_SetInt32(&i32, 7);
    cells.push_back(i32);
    RValue b = RValue_MakeReal(1.0);
    // Changing just the kind leaves the number 1.0 in place, which gives a bool cell that holds
    // 1.0.
    b.kind = VALUE_BOOL;
    cells.push_back(b);
    for (const RValue& c : cells) list.Add(c);
    // The keys include exact hits, near misses such as 2.5000001 and 2.6, the halfway point 1e9 +
    // 32, zero against the stored -0.0, and the 3.0 that meets the text "3" in cell 0.
    for (double d : {nan, -inf, inf, 0.1 + 1e-9, 1e9 + 32, 0.0, 16777216.0, 7.0, 1.0, 3.0, 2.5000001, 2.6}) {
        SCOPED_TRACE(d);
        RValue key = RValue_MakeReal(d);
        int32_t expected = -1;
        // The scan stops at the first match, since a later equal cell must not win; with no match
        // the expected index stays -1.
        for (int32_t i = 0; i < list.Size() && expected < 0; ++i)
            if (DsValue_Compare(*list.At(i), key, DsPrecision) == 0) expected = i;
        EXPECT_EQ(list.FindIndex(key), expected);
    }
}

TEST_F(DS_Structures, ListSortMatchesTheInsertionSort) {
    // Reals before strings; descending reverses equal values.
    CDS_List l;
    RValue a = Str("a");
    l.Add(RValue_MakeReal(3));
    l.Add(a);
    l.Add(RValue_MakeReal(1));
    l.Sort(true);
    EXPECT_EQ(l.At(0)->val, 1);
    EXPECT_EQ(l.At(1)->val, 3);
    EXPECT_EQ(l.At(2)->kind, VALUE_STRING);
    RValue_Release(&a);

    CDS_List e;
    e.Add(RValue_MakeReal(1.0));
    e.Add(RValue_MakeReal(1.000000001));  // equal within the precision
    // Sorting in descending order must swap the two although they compare equal, so the later
    // 1.000000001 comes first.
    e.Sort(false);
    EXPECT_EQ(e.At(0)->val, 1.000000001);
    EXPECT_EQ(e.At(1)->val, 1.0);

    // A long list with ties (values equal in single precision) against a reference insertion
    // sort, both directions.
    for (bool ascending : {true, false}) {
        std::vector<double> values;
        // The whole parts run through 0 to 36 and repeat, and every third value gets a tiny
        // addition. For example i = 3 gives 3.000000003 and i = 40 gives 3: they tie in the sort,
        // yet an exact check can tell which was placed first.
        for (int i = 0; i < 300; ++i) values.push_back((i * 7919) % 37 + (i % 3 == 0 ? 1e-9 * i : 0.0));
        CDS_List big;
        for (double v : values) big.Add(RValue_MakeReal(v));
        std::vector<double> ref = values;
        for (size_t i = 1; i < ref.size(); ++i)
            for (size_t j = i; j >= 1; --j) {
                RValue x = RValue_MakeReal(ref[j - 1]), y = RValue_MakeReal(ref[j]);
                // Ascending swaps only when the left value is greater, so ties keep their order.
                // Descending swaps whenever the left value is not greater, so a tie (result 0)
                // also swaps and the later value moves in front.
                if ((DsValue_Compare(x, y, DsPrecision) > 0) != ascending) break;
                std::swap(ref[j - 1], ref[j]);
            }
        big.Sort(ascending);
        for (size_t i = 0; i < ref.size(); ++i)
            EXPECT_EQ(big.At(static_cast<int32_t>(i))->val, ref[i]) << i << (ascending ? " ascending" : " descending");
    }

    // NaN compares "after" in both orders, which no ordering can honour; the sort ends and
    // ranks NaN after every number when ascending and before them when descending.
    CDS_List withNan;
    // Quiet NaN values are mixed with numbers and one text, so the ranks of all three groups show
    // in a single list.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double v : {3.0, nan, 1.0, nan, 2.0}) withNan.Add(RValue_MakeReal(v));
    RValue text = Str("t");
    withNan.Add(text);
    RValue_Release(&text);
    withNan.Sort(true);
    EXPECT_EQ(withNan.At(0)->val, 1);
    EXPECT_EQ(withNan.At(1)->val, 2);
    EXPECT_EQ(withNan.At(2)->val, 3);
    // NaN is not equal to itself, so EXPECT_EQ on the number could not pass here.
    EXPECT_TRUE(std::isnan(withNan.At(3)->val));
    EXPECT_TRUE(std::isnan(withNan.At(4)->val));
    EXPECT_EQ(withNan.At(5)->kind, VALUE_STRING);
    // Sorting the sorted list the other way must give text, both NaN values, then 3, 2, 1.
    withNan.Sort(false);
    EXPECT_EQ(withNan.At(0)->kind, VALUE_STRING);
    EXPECT_TRUE(std::isnan(withNan.At(1)->val));
    EXPECT_EQ(withNan.At(3)->val, 3);
    EXPECT_EQ(withNan.At(5)->val, 1);
}

// The resulting order is not checked, because a shuffle may give any. The sum of 0 to 49, which is
// 1225, catches a value lost or doubled, and a list of one value must come through unchanged.
TEST_F(DS_Structures, ListShuffleKeepsTheValues) {
    CDS_List one;
    one.Add(RValue_MakeReal(42));
    one.Shuffle();
    EXPECT_EQ(one.At(0)->val, 42);
    CDS_List l;
    for (int i = 0; i < 50; ++i) l.Add(RValue_MakeReal(i));
    l.Shuffle();
    double sum = 0;
    for (int i = 0; i < 50; ++i) sum += l.At(i)->val;
    EXPECT_EQ(sum, 49 * 50 / 2);
}

TEST_F(DS_Structures, MapAddReplaceSetDelete) {
    int32_t m = Id("ds_map_create");
    EXPECT_EQ(Call("ds_map_add", {double(m), "a", 1.0}).Real(), 1);
    // Adding an existing key answers 0 and keeps the first value, as the lookup on the next line
    // confirms.
    EXPECT_EQ(Call("ds_map_add", {double(m), "a", 2.0}).Real(), 0);
    EXPECT_EQ(Call("ds_map_find_value", {double(m), "a"}).Real(), 1);
    // Replace stores the value even when the key is new; its answer tells whether the key was
    // there before, so 0 here still leaves "b" in the map and the second call answers 1.
    EXPECT_EQ(Call("ds_map_replace", {double(m), "b", 5.0}).Real(), 0);
    EXPECT_EQ(Call("ds_map_replace", {double(m), "b", 6.0}).Real(), 1);
    EXPECT_EQ(Call("ds_map_find_value", {double(m), "b"}).Real(), 6);
    EXPECT_TRUE(Call("ds_map_find_value", {double(m), "zz"}).IsUndefined());
    // set_post of a new key leaves the result as it was; of an old key answers the old value.
    Result r = Call("ds_map_set_post", {double(m), "c", 3.0});
    EXPECT_EQ(r.Kind(), VALUE_REAL);
    EXPECT_EQ(r.Real(), 0);
    EXPECT_EQ(Call("ds_map_set_post", {double(m), "c", 4.0}).Real(), 3);
    EXPECT_EQ(Call("ds_map_set_pre", {double(m), "c", 8.0}).Real(), 8);
    // Even with an id that names no map, set_pre reports the error and still answers the value it
    // was given.
    Result bad = Call("ds_map_set_pre", {99.0, "c", 9.0});
    EXPECT_TRUE(bad.Reported(kIdError));
    EXPECT_EQ(bad.Real(), 9);
    Call("ds_map_delete", {double(m), "c"});
    EXPECT_EQ(Call("ds_map_exists", {double(m), "c"}).Real(), 0);
    // Only "a" and "b" are left, since "c" was deleted.
    EXPECT_EQ(Call("ds_map_size", {double(m)}).Real(), 2);
}

// A map of reals only gives its blocks back without looking at each entry; a string arriving by
// any door, as key or value, after the reals, is still released when the map is cleared,
// deleted or read anew.
TEST_F(DS_Structures, MapReleasesStringsHoweverTheyArrived) {
    // Each door is one way for a string to enter the map: as key or value, over an existing entry
    // (key 7) or as a new one (key -3), from plain C text, or by copying another map.
    enum Door { kAddKey, kAddValue, kReplaceValue, kReplaceNew, kSetValue, kSetNew, kAddEntry, kCopy };
    for (Door door : {kAddKey, kAddValue, kReplaceValue, kReplaceNew, kSetValue, kSetNew, kAddEntry, kCopy}) {
        // Ending 0 clears the map, ending 1 reads a new text into it, and ending 2 leaves the
        // release to the destructor.
        for (int ending = 0; ending < 3; ++ending) {
            SCOPED_TRACE(testing::Message() << "door " << door << ", ending " << ending);
            // The count is taken before any string of this round exists, so each later check is
            // against a clean base.
            const int32_t live = RefString_LiveCount();
            {
                CDS_Map m(4);
                // A hundred real entries go in first, so the string arrives in a map that has held
                // nothing but numbers until then.
                for (int i = 0; i < 100; ++i) m.Add(RValue_MakeReal(i), RValue_MakeReal(i));
                RValue text = Str("a string value");
                RValue other = Str("another");
                switch (door) {
                    case kAddKey: m.Add(text, RValue_MakeReal(1)); break;
                    case kAddValue: m.Add(RValue_MakeReal(500), text); break;
                    case kReplaceValue: m.Replace(RValue_MakeReal(7), text); break;
                    case kReplaceNew: m.Replace(RValue_MakeReal(-3), text); break;
                    case kSetValue: m.Set(RValue_MakeReal(7), text, nullptr); break;
                    case kSetNew: m.Set(text, other, nullptr); break;
                    case kAddEntry: m.AddEntry("key text", 0, "value text"); break;
                    // The source map is destroyed at the end of this block, so the strings left in
                    // m must be held by its own references.
                    case kCopy: {
                        CDS_Map source(4);
                        source.Add(text, other);
                        m.Assign(&source);
                        break;
                    }
                }
                // Both local references go before the count is checked, so whatever is still alive
                // belongs to the map.
                RValue_Release(&text);
                RValue_Release(&other);
                EXPECT_GT(RefString_LiveCount(), live);
                if (ending == 0) m.Clear();
                if (ending == 1) {
                    // The leading 0 marks both key and value as numbers, so the new content adds
                    // no string to the count.
                    EXPECT_TRUE(m.ReadText("0:000000000000F03F:0000000000000040"));
                }
                // With ending 2 the map still holds its string here; that case is checked after
                // the inner scope has destroyed it.
                if (ending < 2) {
                    EXPECT_EQ(RefString_LiveCount(), live);
                }
            }
            EXPECT_EQ(RefString_LiveCount(), live);
        }
    }
}

TEST_F(DS_Structures, MapKeysOfOtherKinds) {
    CDS_Map m(16);
    RValue zero = RValue_MakeReal(0.0), negZero = RValue_MakeReal(-0.0);
    EXPECT_TRUE(m.Add(zero, RValue_MakeReal(1)));
    EXPECT_TRUE(m.Add(negZero, RValue_MakeReal(2)));  // different bytes, different keys
    RValue b = RValue_MakeUndefined();
    RValue_SetBool(&b, true);
    EXPECT_TRUE(m.Add(b, RValue_MakeReal(3)));
    EXPECT_TRUE(m.Add(b, RValue_MakeReal(4)));  // bools are never equal: two entries
    // A bool does not equal even itself as a key, so Delete finds nothing, the size stays 4 and
    // FindNext has no entry to start from.
    EXPECT_FALSE(m.Delete(b));
    EXPECT_EQ(m.Size(), 4);
    EXPECT_EQ(m.FindNext(b), nullptr);
    RValue i32 = RValue_MakeUndefined();
    RValue_SetInt32(&i32, 0);
    EXPECT_EQ(m.FindNext(i32), nullptr);
}

// The walk goes bucket by bucket and, inside a bucket, in the order of insertion. Scripts see this
// order through first and next, so a change to the hash or to the bucket chains would show here.
TEST_F(DS_Structures, MapIterationFollowsBucketsThenInsertion) {
    CDS_Map m(16);
    const char* keys[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"};
    std::vector<RValue> vals;
    for (const char* k : keys) {
        RValue key = Str(k);
        m.Add(key, RValue_MakeReal(1));
        RValue_Release(&key);
    }
    // Expected order: by CRC & 15, then insertion order.
    std::vector<std::string> expected;
    // Running over buckets outside and keys inside yields that order directly, because keys holds
    // the insertion order.
    for (uint32_t b = 0; b < 16; ++b)
        for (const char* k : keys)
            if ((CRC32_String(k) & 15u) == b) expected.push_back(k);
    std::vector<std::string> walked, backward;
    CDS_Map::Iterator it;
    for (DsMapEntry* e = it.Begin(&m); e != nullptr; e = it.Next()) walked.push_back(RValue_GetString(&e->key));
    EXPECT_EQ(walked, expected);
    // FindFirst / FindNext and FindLast / FindPrevious walk the same order.
    std::vector<std::string> forward;
    // Each step looks up the key of the entry before it, so the walk relies on the keys being
    // distinct.
    for (DsMapEntry* e = m.FindFirst(); e != nullptr; e = m.FindNext(e->key)) forward.push_back(RValue_GetString(&e->key));
    EXPECT_EQ(forward, expected);
    // The backward walk meets the entries last to first, so each is put in front to compare with
    // the same expected list.
    for (DsMapEntry* e = m.FindLast(); e != nullptr; e = m.FindPrevious(e->key))
        backward.insert(backward.begin(), RValue_GetString(&e->key));
    EXPECT_EQ(backward, expected);
    RValue absent = Str("nope");
    EXPECT_EQ(m.FindNext(absent), nullptr);
    RValue_Release(&absent);
}

// The copy carries over the list's id together with the ownership mark; no second list is made.
// Clearing b therefore destroys the list that a also names.
TEST_F(DS_Structures, MapCopySharesNestedStructures) {
    int32_t a = Id("ds_map_create"), b = Id("ds_map_create"), inner = Id("ds_list_create");
    Call("ds_map_add_list", {double(a), "l", double(inner)});
    Call("ds_map_copy", {double(b), double(a)});
    EXPECT_EQ(Call("ds_map_find_value", {double(b), "l"}).Real(), inner);
    Call("ds_map_clear", {double(b)});
    EXPECT_FALSE(g_DsLists.Exists(inner));
}

TEST_F(DS_Structures, CreateDsMapAndEntryPoints) {
    // After the count come groups of key, number and text, where a null text selects the number.
    // "status" appears twice, and the first value, 200, stays, so three groups give two entries.
    int32_t m = CreateDsMap(3, "status", 200.0, (const char*)nullptr, "result", 0.0, "ok", "status", 5.0,
                            (const char*)nullptr);
    EXPECT_EQ(Call("ds_map_find_value", {double(m), "status"}).Real(), 200);
    EXPECT_EQ(Call("ds_map_find_value", {double(m), "result"}).Text(), "ok");
    EXPECT_EQ(Call("ds_map_size", {double(m)}).Real(), 2);
    EXPECT_TRUE(DsMap_AddRealNoCheck(m, "x", 1.5));
    EXPECT_FALSE(DsMap_AddRealNoCheck(m, "x", 2.5));
    EXPECT_TRUE(DsMap_AddStringNoCheck(m, "y", "why"));
    // 2 to the power 40 does not fit in 32 bits; it must come back as an int64, not as a real.
    DsMap_AddInt64(m, "big", int64_t{1} << 40);
    Result big = Call("ds_map_find_value", {double(m), "big"});
    EXPECT_EQ(big.Kind(), VALUE_INT64);
    EXPECT_EQ(big.v.v64, int64_t{1} << 40);
    int32_t l = DsList_Create();
    DsMap_AddList(m, "list", l);
    int32_t nested = DsMap_Create();
    DsList_AddMap(l, nested);
    DsMap_Destroy(m);  // destroys the list it owns, which destroys the map it owns
    EXPECT_FALSE(g_DsLists.Exists(l));
    EXPECT_FALSE(g_DsMaps.Exists(nested));
    EXPECT_EQ(CreateDsMap(0), m);  // an empty map with the freed id

    int32_t q = DsQueue_Create();
    // Each pair is a number and a text, and a null text selects the number, so this queues 1.0 and
    // then "two". The pointer entry goes in behind them and comes out last.
    DsQueue_EnqueueValues(q, 2, 1.0, (const char*)nullptr, 0.0, "two");
    int marker = 0;
    DsQueue_EnqueuePointers(q, 1, 0.0, static_cast<void*>(&marker));
    EXPECT_EQ(DsQueue_Size(q), 3);
    RValue out = RValue_MakeReal(0);
    DsQueue_Dequeue(q, &out);
    EXPECT_EQ(out.val, 1.0);
    DsQueue_Dequeue(q, &out);
    EXPECT_STREQ(RValue_GetString(&out), "two");
    DsQueue_Dequeue(q, &out);
    EXPECT_EQ(out.kind, VALUE_PTR);
    EXPECT_EQ(out.ptr, &marker);
    RValue_Release(&out);
    DsQueue_Clear(q);
    // An id that names no queue gives size 0.
    EXPECT_EQ(DsQueue_Size(-1), 0);
}

// The entry points the result maps and lists of the store services and the skeleton built-ins
// are filled with, and the tables the debugger's views read.
TEST_F(DS_Structures, EntryPointsClearAndAddByKindAndTablesListEveryKind) {
    int32_t m = DsMap_Create();
    DsMap_AddInt(m, "n", -7);
    Result n = Call("ds_map_find_value", {double(m), "n"});
    // An int is stored as a real, unlike the int64 further down, which keeps its own kind.
    EXPECT_EQ(n.Kind(), VALUE_REAL);
    EXPECT_EQ(n.Real(), -7);
    DsMap_Clear(m);
    EXPECT_EQ(Call("ds_map_size", {double(m)}).Real(), 0);

    int32_t l = DsList_Create();
    DsList_AddInt64(l, (int64_t{1} << 40) + 1);
    Result big = Call("ds_list_find_value", {double(l), 0.0});
    EXPECT_EQ(big.Kind(), VALUE_INT64);
    EXPECT_EQ(big.v.v64, (int64_t{1} << 40) + 1);
    DsList_Clear(l);
    EXPECT_EQ(Call("ds_list_size", {double(l)}).Real(), 0);

    // A bad id is the data-structure error for each, and adds nothing anywhere.
    const std::string before = console.text;
    DsMap_Clear(m + 100);
    DsMap_AddInt(m + 100, "n", 1);
    DsList_Clear(l + 100);
    DsList_AddInt64(l + 100, 1);
    // Only what was printed after the snapshot counts, so earlier output cannot add to the four
    // expected reports.
    const std::string reported = console.text.substr(before.size());
    size_t errors = 0;
    for (size_t at = reported.find(kIdError); at != std::string::npos; at = reported.find(kIdError, at + 1)) ++errors;
    EXPECT_EQ(errors, 4u) << reported;
    // These calls bypass the fixture's Call, which resets the error state after each built-in, so
    // the reset is done by hand.
    Error_Reset();
    EXPECT_EQ(Call("ds_map_size", {double(m)}).Real(), 0);
    EXPECT_EQ(Call("ds_list_size", {double(l)}).Real(), 0);

    // Each table holds the structures of its kind by id, with its count.
    int32_t s = Id("ds_stack_create"), q = Id("ds_queue_create"), p = Id("ds_priority_create");
    int32_t count = -1;
    CDS_Stack** stacks = DsStack_GetTable(&count);
    // The id is used as an index into the table, so the count has to be above it before the read.
    ASSERT_GT(count, s);
    EXPECT_EQ(stacks[s], g_DsStacks.Get(s));
    CDS_Queue** queues = DsQueue_GetTable(&count);
    ASSERT_GT(count, q);
    EXPECT_EQ(queues[q], g_DsQueues.Get(q));
    CDS_Priority** priorities = DsPriority_GetTable(&count);
    ASSERT_GT(count, p);
    EXPECT_EQ(priorities[p], g_DsPriorities.Get(p));
    // Rules out that the stack comparison above passed with null on both sides.
    EXPECT_NE(stacks[s], nullptr);
}

TEST_F(DS_Structures, PriorityMinMaxAndRemoval) {
    CDS_Priority p;
    RValue a = Str("a"), b = Str("b"), c = Str("c");
    p.Add(a, RValue_MakeReal(5));
    p.Add(b, RValue_MakeReal(1));
    p.Add(c, RValue_MakeReal(1));
    // "b" and "c" share priority 1, and the one added first is the minimum; once it is removed,
    // "c" follows.
    EXPECT_STREQ(RValue_GetString(p.FindMin()), "b");
    RValue out = RValue_MakeReal(0);
    // The removed value is handed over in out, and the caller has to release it.
    p.DeleteMin(&out);
    EXPECT_STREQ(RValue_GetString(&out), "b");
    RValue_Release(&out);
    EXPECT_STREQ(RValue_GetString(p.FindMin()), "c");
    EXPECT_STREQ(RValue_GetString(p.FindMax()), "a");
    p.ChangePriority(RValue_MakeReal(77), RValue_MakeReal(0));  // absent: nothing
    p.DeleteValue(RValue_MakeReal(77));
    EXPECT_EQ(p.Size(), 2);
    RValue_Release(&a);
    RValue_Release(&b);
    RValue_Release(&c);

    CDS_Priority e;
    e.DeleteMax(&out);
    // After a removal from an empty queue, out must read as real 0, although it last held the
    // string "b".
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.val, 0);
    EXPECT_EQ(e.FindMin(), nullptr);
    for (int i = 0; i < 17; ++i) e.Add(RValue_MakeReal(i), RValue_MakeReal(i));
    // Values and priorities sit in separate arrays, and both must have grown to 32 for the 17th
    // entry.
    EXPECT_EQ(e.ValueCapacity(), 32);
    EXPECT_EQ(e.PriorityCapacity(), 32);

    // A real priority is lower than a text priority.
    CDS_Priority mixed;
    RValue textPriority = Str("b");
    mixed.Add(RValue_MakeReal(1), textPriority);
    mixed.Add(RValue_MakeReal(2), RValue_MakeReal(3));
    EXPECT_EQ(mixed.FindMin()->val, 2);
    RValue_Release(&textPriority);
}

// An array's owner field points at the cell that holds it, so each operation that moves cells must
// set it again. The test moves one array by growth, insert, delete, sort and shuffle, and compares
// the owner with the cell's address.
TEST_F(DS_Structures, ArrayOwnershipFollowsMovedCells) {
    RValue arr = RValue_MakeUndefined();
    arr.kind = VALUE_ARRAY;
    arr.pRefArray = RefArray_Create(nullptr);
    CDS_List l;
    l.Add(arr);
    RValue_Release(&arr);
    ASSERT_EQ(l.At(0)->pRefArray->owner, l.At(0));
    for (int i = 0; i < 40; ++i) l.Insert(0, RValue_MakeReal(i));  // growth and shifts
    // Forty inserts at the front push the array from index 0 to 40; deleting the first cell then
    // brings it back to 39.
    EXPECT_EQ(l.At(40)->pRefArray->owner, l.At(40));
    l.Delete(0);
    EXPECT_EQ(l.At(39)->pRefArray->owner, l.At(39));
    l.Sort(true);
    l.Shuffle();
    // Its place is unknown after the shuffle, so the array is found by its kind.
    for (int i = 0; i < l.Size(); ++i)
        if (l.At(i)->kind == VALUE_ARRAY) {
            EXPECT_EQ(l.At(i)->pRefArray->owner, l.At(i));
        }
}
