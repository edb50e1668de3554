// The ds_* built-ins through the built-in function table: id checks and their error text, results, rounded ids, nested-structure values and argument conventions.
#include "data/DS_TestSupport.h"

#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "vm/Argument_Convert.h"

#include <cmath>
#include <limits>

using namespace dstest;

// The empty subclass gives these tests a suite name of their own while taking all their behaviour
// from DsFixture. Many tests name structures by literal numbers, so they count on ids starting at
// 0 in each test and going up by one with each create.
class DS_Functions : public DsFixture {};

// Nothing is created beforehand, so even id 0 names no structure. The table mixes plain misses, a
// negative id and one far past the ids, over several structure types.
TEST_F(DS_Functions, RefusedIdsReportAndChangeNothing) {
    // The backing array of each initializer list lives as long as cases, because it is bound in
    // the initialization of that variable. The loop below can therefore still read the arguments.
    const struct {
        const char* name;
        std::initializer_list<Arg> args;
    } cases[] = {
        {"ds_stack_size", {5.0}},          {"ds_queue_head", {-1.0}},          {"ds_list_add", {3.0, 1.0}},
        {"ds_map_find_first", {2.0}},      {"ds_priority_find_min", {7.0}},    {"ds_grid_get", {0.0, 0.0, 0.0}},
        {"ds_stack_copy", {0.0, 9.0}},     {"ds_list_destroy", {1e6}},          {"ds_map_replace", {4.0, "k", 1.0}},
        {"ds_priority_read", {0.0, "F5010000"}},
    };
    for (const auto& c : cases) {
        Result r = Call(c.name, c.args);
        // The error must be the common id text and must not be fatal, so a script carries on after
        // naming a missing structure.
        EXPECT_TRUE(r.Reported(kIdError)) << c.name;
        EXPECT_FALSE(r.fatal) << c.name;
    }
}

// A call that gives only the id is refused by the stack push and the list add, with the same text
// as a bad id, but accepted by the queue's enqueue.
TEST_F(DS_Functions, ArgumentCountRules) {
    int32_t s = Id("ds_stack_create");
    EXPECT_TRUE(Call("ds_stack_push", {double(s)}).Reported(kIdError));
    EXPECT_EQ(Call("ds_stack_size", {double(s)}).Real(), 0);
    int32_t q = Id("ds_queue_create");
    // Without a value this is a quiet call that adds nothing: the size of 3 checked below comes
    // from the next call alone.
    EXPECT_EQ(Call("ds_queue_enqueue", {double(q)}).error, "");
    // Several values in one call go in from left to right, so 1 is dequeued first and 3 stands at
    // the tail.
    Call("ds_queue_enqueue", {double(q), 1.0, 2.0, 3.0});
    EXPECT_EQ(Call("ds_queue_size", {double(q)}).Real(), 3);
    EXPECT_EQ(Call("ds_queue_dequeue", {double(q)}).Real(), 1);
    EXPECT_EQ(Call("ds_queue_tail", {double(q)}).Real(), 3);
    int32_t l = Id("ds_list_create");
    EXPECT_TRUE(Call("ds_list_add", {double(l)}).Reported(kIdError));
}

// The types differ on a second destroy: lists and maps let it pass without an error, while stacks
// and priority queues report the id. Scripts can see this difference, so one shared rule for all
// types would break it.
TEST_F(DS_Functions, DestroyTwice) {
    int32_t l = Id("ds_list_create");
    Call("ds_list_destroy", {double(l)});
    EXPECT_EQ(Call("ds_list_destroy", {double(l)}).error, "");
    int32_t m = Id("ds_map_create");
    Call("ds_map_destroy", {double(m)});
    EXPECT_EQ(Call("ds_map_destroy", {double(m)}).error, "");
    int32_t s = Id("ds_stack_create");
    Call("ds_stack_destroy", {double(s)});
    EXPECT_TRUE(Call("ds_stack_destroy", {double(s)}).Reported(kIdError));
    int32_t p = Id("ds_priority_create");
    Call("ds_priority_destroy", {double(p)});
    EXPECT_TRUE(Call("ds_priority_destroy", {double(p)}).Reported(kIdError));
}

// The second argument selects the type to look in: here 1 finds the map and 5 the grid. Both
// structures have id 0 in tables of their own, so the same id with type 2 answers 0, as no list
// was made.
TEST_F(DS_Functions, ExistsNeverReports) {
    int32_t m = Id("ds_map_create");
    int32_t g = Id("ds_grid_create", {1.0, 1.0});
    EXPECT_EQ(Call("ds_exists", {double(m), 1.0}).Real(), 1);
    EXPECT_EQ(Call("ds_exists", {double(m), 2.0}).Real(), 0);
    EXPECT_EQ(Call("ds_exists", {double(g), 5.0}).Real(), 1);
    // An unknown type and, below, a negative id are answered without an error, unlike in the other
    // built-ins.
    Result r = Call("ds_exists", {double(m), 7.0});
    EXPECT_EQ(r.Real(), 0);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(Call("ds_exists", {-4.0, 1.0}).error, "");
}

// Each structure is filled with a value that tells its id, so the value read back shows which id a
// fraction was turned into.
TEST_F(DS_Functions, RoundedIds) {
    for (int i = 0; i < 4; ++i) Id("ds_queue_create");
    Call("ds_queue_enqueue", {1.0, 11.0});
    Call("ds_queue_enqueue", {2.0, 22.0});
    Call("ds_queue_copy", {0.0, 1.5});  // the source rounds: queue 2
    // 22 can only come from queue 2. Had 1.5 been truncated, the copy would have come from queue 1
    // and the head would be 11.
    EXPECT_EQ(Call("ds_queue_head", {0.0}).Real(), 22);
    for (int i = 0; i < 3; ++i) Id("ds_stack_create");
    Call("ds_stack_push", {1.0, 11.0});
    Call("ds_stack_copy", {0.0, 1.5});  // truncates: stack 1
    EXPECT_EQ(Call("ds_stack_top", {0.0}).Real(), 11);
    for (int i = 0; i < 4; ++i) Id("ds_map_create");
    Call("ds_map_add", {2.0, "k", 2.0});
    Call("ds_map_add", {3.0, "k", 3.0});
    // 2.5 going to 2 rules out rounding halves up, and 2.7 going to 3 on the next line rules out
    // truncation. Only rounding to nearest with halves to even fits both.
    EXPECT_EQ(Call("ds_map_find_value", {2.5, "k"}).Real(), 2);
    EXPECT_EQ(Call("ds_map_find_value", {2.7, "k"}).Real(), 3);
    EXPECT_EQ(Call("ds_map_find_value", {I32{3}, "k"}).Real(), 3);
}

// Ids that are no plain whole number name what the general converter makes of them (truncation
// or its rule for reals out of range), or nothing; the rounding built-ins round halves to even.
TEST_F(DS_Functions, IdsOutOfTheOrdinaryNameWhatTheConverterGives) {
    // Map i gets i + 1 entries, each holding the map's own id. Its size therefore identifies it
    // (map 3 has size 4), and so does the value under key 0, which all four maps have.
    for (int i = 0; i < 4; ++i) {
        const int32_t m = Id("ds_map_create");
        for (int k = 0; k <= i; ++k) Call("ds_map_add", {double(m), double(k), double(m)});
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The values cover both zeros, fractions on either side of zero, NaN, the infinities and reals
    // at and past the ends of the 32-bit and unsigned 32-bit ranges.
    for (double x : {-0.0, 0.999, 1.0, 3.5, -0.5, -1.0, nan, inf, -inf, 2147483647.0, 2147483648.0,
                     -2147483648.0, -2147483649.0, 4294967297.0, 4294967298.5, -4294967295.0}) {
        SCOPED_TRACE(x);
        RValue v = RValue_MakeReal(x);
        // The expected id is taken from the converter itself, so the test ties the built-in to the
        // converter's rule without spelling that rule out. For 3.5 it gives 3, and the size must
        // then be 4.
        const int32_t id = Argument_ConvertInt32(&v, 0);
        Result size = Call("ds_map_size", {x});
        if (id >= 0 && id < 4) {
            EXPECT_EQ(size.Real(), id + 1);
            EXPECT_EQ(size.error, "");
        } else {
            EXPECT_NE(size.error, "");
        }
    }
    // find_value rounds: -0 is map 0; NaN and reals past the ids name nothing.
    EXPECT_EQ(Call("ds_map_find_value", {-0.0, 0.0}).Real(), 0);
    // The value found is the map's id: 1.5 rounds to the even 2, where truncation would have
    // answered 1.
    EXPECT_EQ(Call("ds_map_find_value", {1.5, 0.0}).Real(), 2);
    EXPECT_EQ(Call("ds_map_find_value", {-0.4, 0.0}).Real(), 0);
    for (double x : {nan, inf, 2147483648.0, -2147483649.0})
        EXPECT_NE(Call("ds_map_find_value", {x, 0.0}).error, "") << x;
    // A whole-number key takes the short way, a string key the general one: both round the id
    // alike, halves to even, and name the same map or none.
    for (int32_t m = 0; m < 4; ++m) Call("ds_map_add", {double(m), "k", double(m)});
    // The values sit on each half and just beside it: 2.5 names map 2, 2.5000001 map 3, and 3.5
    // rounds to 4, which no map has. The last ones lie beyond 32 bits, where both ways must refuse
    // alike.
    for (double x : {-0.5, 0.5, 0.5000001, 1.4999999, 1.5, 2.5, 2.5000001, 3.4999999, 3.5, -0.5000001, -1.5,
                     2147483647.5, -2147483648.5, 9.2233720368547758e18, -9.2233720368547758e18, 1e300}) {
        SCOPED_TRACE(x);
        Result general = Call("ds_map_find_value", {x, "k"});
        Result quick = Call("ds_map_find_value", {x, 0.0});
        // The texts are compared even when both calls fail, so the two ways may not differ in what
        // they report either.
        EXPECT_EQ(quick.error, general.error);
        if (general.error.empty()) {
            // In the default rounding mode nearbyint also takes halves to even. For -0.5 it gives
            // -0, which compares equal to the 0 stored in map 0.
            EXPECT_EQ(general.Real(), std::nearbyint(x));
            EXPECT_EQ(quick.Real(), general.Real());
        }
    }
}

// Adds and lookups of whole-number keys take a short way when everything about them is plain:
// around it, the add truncates its id and the lookup rounds its own, values of every kind come
// back as stored with their marks left inside, a refused add answers 0, and a result that held
// a string before the call is released and overwritten.
TEST_F(DS_Functions, MapAddAndFindValueAroundTheirShortWay) {
    for (int i = 0; i < 4; ++i) Id("ds_map_create");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each id tried gets a new key, as an add answers 1 only for a key the map does not have yet.
    // A refused add uses up a key too, so the fourth value, 2.5, goes with 103 and the fifth, 3.5,
    // with 104.
    double key = 100;
    // The add truncates its id as the general converter does.
    for (double x : {-0.0, 0.999, 1.0, 2.5, 3.5, -0.5, -1.0, nan, inf, 2147483648.0, -2147483648.0, 4294967297.0}) {
        SCOPED_TRACE(x);
        RValue v = RValue_MakeReal(x);
        const int32_t id = Argument_ConvertInt32(&v, 0);
        Result added = Call("ds_map_add", {x, key, key});
        const bool named = id >= 0 && id < 4;
        EXPECT_EQ(added.Real(), named ? 1 : 0);
        EXPECT_EQ(added.error.empty(), named);
        if (named) {
            // The lookup uses the converted id, not x: 0.999 is added to map 0, but a lookup with
            // 0.999 would round to map 1.
            EXPECT_EQ(Call("ds_map_find_value", {double(id), key}).Real(), key);
        }
        // Only for a whole number within 32 bits do truncation and rounding agree, so only then
        // can x itself be used for the lookup. NaN drops out because it is not equal to itself.
        if (named && x == std::nearbyint(x) && std::fabs(x) < 2147483648.0) {
            EXPECT_EQ(Call("ds_map_find_value", {x, key}).Real(), key);
        }
        key += 1;
    }
    // The lookup rounds halves to even: 2.5 is map 2, 3.5 map 4, which does not exist.
    EXPECT_EQ(Call("ds_map_find_value", {2.5, 103.0}).Real(), 103);
    // Key 104 did go into map 3, by truncation. This check has to stand before the child map is
    // created below, since that map takes id 4 and the lookup would then find a map.
    EXPECT_TRUE(Call("ds_map_find_value", {3.5, 104.0}).Reported(kIdError));
    // The loop above has already left entries in map 0, so the final size check counts from here.
    const double before = Call("ds_map_size", {0.0}).Real();

    // Every kind of value in map 0's cells, in order and out of it.
    const int32_t child = Id("ds_map_create");
    // Key 6 comes before key 5 on purpose, so that one key arrives out of ascending order.
    const struct {
        double key;
        Arg value;
    } values[] = {{0, 7.5}, {1, "text"}, {2, I64{int64_t{1} << 40}}, {3, Bool{true}}, {4, Undef{}}, {6, I32{9}}, {5, -2.0}};
    for (const auto& v : values) EXPECT_EQ(Call("ds_map_add", {0.0, v.key, v.value}).Real(), 1) << v.key;
    EXPECT_EQ(Call("ds_map_add_map", {0.0, 7.0, double(child)}).Real(), 1);
    for (const auto& v : values) {
        SCOPED_TRACE(v.key);
        RValue want = MakeArg(v.value);
        Result got = Call("ds_map_find_value", {0.0, v.key});
        EXPECT_EQ(got.v.kind, want.kind);
        if (want.kind == VALUE_STRING) {
            // Strings are compared by their text. Undefined carries no value to compare, and the
            // other kinds are compared through v64, which shows a difference in any of its bits.
            EXPECT_EQ(got.Text(), RValue_GetString(&want));
        } else if (want.kind != VALUE_UNDEFINED) {
            EXPECT_EQ(got.v.v64, want.v64);
        }
        // MakeArg may have built a string, which this function then has to release itself.
        RValue_Release(&want);
        // The key exists by now, so the add is refused. That it also keeps the old value shows
        // further down, where key 0 still gives 7.5 and not 1.
        EXPECT_EQ(Call("ds_map_add", {0.0, v.key, 1.0}).Real(), 0);
    }
    // The stored cell is marked as a map, yet the result must have exactly the plain real kind.
    Result marked = Call("ds_map_find_value", {0.0, 7.0});
    EXPECT_EQ(marked.v.kind, VALUE_REAL);
    EXPECT_EQ(marked.Real(), child);

    // Over a result holding a string, as a call site may leave it.
    int32_t fn = -1;
    // The function is called through its table record because the result must hold a string before
    // the call. Both built-ins have to put a real in its place: 1 for the new key 8, and 7.5 for
    // the value under key 0.
    for (const char* name : {"ds_map_add", "ds_map_find_value"}) {
        ASSERT_TRUE(Function_Find(name, &fn));
        ArgValues args(std::string(name) == "ds_map_add" ? std::initializer_list<Arg>{0.0, 8.0, 3.25}
                                                          : std::initializer_list<Arg>{0.0, 0.0});
        RValue result = RValue_MakeUndefined();
        RValue_InitString(&result, "held before the call");
        Function_GetRecord(fn)->fn(&result, nullptr, nullptr, static_cast<int32_t>(args.values.size()), args.values.data());
        EXPECT_EQ(result.kind, VALUE_REAL) << name;
        EXPECT_EQ(result.val, std::string(name) == "ds_map_add" ? 1.0 : 7.5) << name;
        RValue_Release(&result);
    }
    EXPECT_EQ(Call("ds_map_find_value", {0.0, 8.0}).Real(), 3.25);
    // The nine new entries are the seven from the table, the child under key 7 and the value under
    // key 8. The refused repeats add none.
    EXPECT_EQ(Call("ds_map_size", {0.0}).Real(), before + 9);
}

TEST_F(DS_Functions, NestedValuesAndMarksStayInside) {
    int32_t m = Id("ds_map_create");
    // The lists get ids 0 to 3, so 3.7 finds a list only by truncation; rounded, it would be 4,
    // which does not exist.
    for (int i = 0; i < 4; ++i) Id("ds_list_create");
    // 3.7 names list 3; the map stores 3.7 marked as a list.
    std::vector<RValue> args = {RValue_MakeReal(m), MakeArg("l"), RValue_MakeReal(3.7)};
    Result added = CallWith("ds_map_add_list", args);
    EXPECT_EQ(added.Real(), 1);
    EXPECT_EQ(args[2].kind, VALUE_REAL | VALUE_MARK_DS_LIST);  // marked in the caller's array
    RValue_Release(&args[1]);
    Result found = Call("ds_map_find_value", {double(m), "l"});
    EXPECT_EQ(found.Kind(), VALUE_REAL);  // no mark reaches the script
    EXPECT_EQ(found.Real(), 3.7);
    // A marked value belongs to its map: clearing the map also destroys list 3, though only 3.7
    // was stored.
    Call("ds_map_clear", {double(m)});
    EXPECT_FALSE(g_DsLists.Exists(3));

    // A string of digits does not count as a list id here; the add is refused and answers 0.
    Result wrong = Call("ds_map_add_list", {double(m), "s", "3"});
    EXPECT_TRUE(wrong.Reported("Invalid list index for value"));
    EXPECT_EQ(wrong.Real(), 0);
    EXPECT_TRUE(Call("ds_map_add_map", {double(m), "s", 2.0}).Reported("Invalid map index for value"));
    int32_t inner = Id("ds_map_create");
    // The answer tells whether the key was there before. The first call finds no key, answers 0
    // and still stores the value, so the second one replaces it and answers 1.
    EXPECT_EQ(Call("ds_map_replace_map", {double(m), "n", double(inner)}).Real(), 0);
    EXPECT_EQ(Call("ds_map_replace_map", {double(m), "n", double(inner)}).Real(), 1);
    EXPECT_TRUE(Call("ds_map_replace_list", {double(m), "n", double(inner + 50)}).Reported("Invalid list index"));

    // List 0 is still there, since the clear above took only list 3 with it.
    int32_t l = 0;
    Call("ds_list_add", {double(l), double(inner)});
    Result marked = Call("ds_list_mark_as_map", {double(l), 0.0});
    EXPECT_EQ(marked.Kind(), VALUE_REAL);
    EXPECT_EQ(Call("ds_list_find_value", {double(l), 0.0}).Kind(), VALUE_REAL);
    // The mark is visible only in the list's own cell; the two results read through the built-ins
    // before it are plain reals.
    EXPECT_EQ(g_DsLists.Get(l)->At(0)->kind, VALUE_REAL | VALUE_MARK_DS_MAP);
    EXPECT_TRUE(Call("ds_list_find_value", {double(l), 5.0}).IsUndefined());
    EXPECT_TRUE(Call("ds_list_mark_as_list", {double(l), 5.0}).IsUndefined());
    // set_post hands the old value out without its mark.
    Result old = Call("ds_list_set_post", {double(l), 0.0, 8.0});
    EXPECT_EQ(old.Kind(), VALUE_REAL);
    EXPECT_EQ(old.Real(), inner);
    // Position 1 is one past the end of the one-item list, so the write makes the list longer. The
    // pre form answers with the new value, where the post form gives the old one.
    EXPECT_EQ(Call("ds_list_set_pre", {double(l), 1.0, 9.0}).Real(), 9);
    // Writing at position 3 of a list of two items extends it to four, so position 2 comes into
    // being as well.
    Call("ds_list_set", {double(l), 3.0, 1.0});
    EXPECT_EQ(Call("ds_list_size", {double(l)}).Real(), 4);
}

TEST_F(DS_Functions, MapBucketsAndIterationBuiltins) {
    int32_t m = Id("ds_map_create", {64.0});
    EXPECT_EQ(g_DsMaps.Get(m)->BucketCount(), 64);
    EXPECT_EQ(g_DsMaps.Get(Id("ds_map_create"))->BucketCount(), 4096);
    // Requested bucket counts are clamped: 0 becomes 1 and 1e9 becomes kMaxBuckets. Without an
    // argument a map gets 4096.
    EXPECT_EQ(g_DsMaps.Get(Id("ds_map_create", {0.0}))->BucketCount(), 1);
    EXPECT_EQ(g_DsMaps.Get(Id("ds_map_create", {1e9}))->BucketCount(), CDS_Map::kMaxBuckets);
    Call("ds_map_add", {double(m), "only", 1.0});
    EXPECT_EQ(Call("ds_map_find_first", {double(m)}).Text(), "only");
    EXPECT_EQ(Call("ds_map_find_last", {double(m)}).Text(), "only");
    // With a single entry the first and last key are the same, and a step in either direction ends
    // the iteration with undefined.
    EXPECT_TRUE(Call("ds_map_find_next", {double(m), "only"}).IsUndefined());
    EXPECT_TRUE(Call("ds_map_find_previous", {double(m), "only"}).IsUndefined());
    Call("ds_map_clear", {double(m)});
    EXPECT_TRUE(Call("ds_map_find_first", {double(m)}).IsUndefined());
    EXPECT_EQ(Call("ds_map_empty", {double(m)}).Real(), 1);
}

TEST_F(DS_Functions, PriorityBuiltins) {
    int32_t p = Id("ds_priority_create");
    Call("ds_priority_add", {double(p), "a", 5.0});
    Call("ds_priority_add", {double(p), "b", 1.0});
    EXPECT_EQ(Call("ds_priority_find_min", {double(p)}).Text(), "b");
    // Raising "b" from 1 to 9 moves it from the least to the greatest, so delete_max must now take
    // it ahead of "a" with 5.
    Call("ds_priority_change_priority", {double(p), "b", 9.0});
    EXPECT_EQ(Call("ds_priority_delete_max", {double(p)}).Text(), "b");
    EXPECT_EQ(Call("ds_priority_delete_min", {double(p)}).Text(), "a");
    // On an empty queue the deletes answer a real 0, while the finds below answer undefined. A
    // script can tell the two apart.
    Result none = Call("ds_priority_delete_min", {double(p)});
    EXPECT_EQ(none.Kind(), VALUE_REAL);
    EXPECT_EQ(none.Real(), 0);
    EXPECT_TRUE(Call("ds_priority_find_max", {double(p)}).IsUndefined());
    EXPECT_TRUE(Call("ds_priority_find_priority", {double(p), "zz"}).IsUndefined());
}

TEST_F(DS_Functions, ReadWithoutTextDoesNothing) {
    int32_t l = Id("ds_list_create");
    Call("ds_list_add", {double(l), 1.0});
    // An object value with a null pointer has no text to read from. The call must leave the list
    // with its one item and report nothing.
    RValue object = RValue_MakeUndefined();
    object.kind = VALUE_OBJECT;
    object.pObj = nullptr;
    Result r = Call("ds_list_read", {double(l), Raw{object}});
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(Call("ds_list_size", {double(l)}).Real(), 1);
}

TEST_F(DS_Functions, ListSortAndShuffleBuiltins) {
    int32_t l = Id("ds_list_create");
    Call("ds_list_add", {double(l), 3.0, "a", 1.0});
    // Ascending order puts reals before strings, giving 1, 3, "a"; descending starts with "a". The
    // direction may be given as a bool or as a real.
    Call("ds_list_sort", {double(l), Bool{true}});
    EXPECT_EQ(Call("ds_list_find_value", {double(l), 0.0}).Real(), 1);
    EXPECT_EQ(Call("ds_list_find_value", {double(l), 2.0}).Text(), "a");
    Call("ds_list_sort", {double(l), 0.0});
    EXPECT_EQ(Call("ds_list_find_value", {double(l), 0.0}).Text(), "a");
    // The order after a shuffle is not known, so only the size is checked.
    Call("ds_list_shuffle", {double(l)});
    EXPECT_EQ(Call("ds_list_size", {double(l)}).Real(), 3);
    int32_t c = Id("ds_list_create");
    Call("ds_list_copy", {double(c), double(l)});
    EXPECT_EQ(Call("ds_list_size", {double(c)}).Real(), 3);
    // The insert moves the copied items up by one, so the replace at position 1 overwrites what
    // was the first of them, whichever value the shuffle put there.
    Call("ds_list_insert", {double(c), 0.0, "first"});
    Call("ds_list_replace", {double(c), 1.0, "second"});
    EXPECT_EQ(Call("ds_list_find_value", {double(c), 0.0}).Text(), "first");
    EXPECT_EQ(Call("ds_list_find_value", {double(c), 1.0}).Text(), "second");
    EXPECT_EQ(Call("ds_list_empty", {double(c)}).Real(), 0);
}

