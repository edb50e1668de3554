// JSON and script values: json_encode and json_decode called through the built-in table as
// compiled code calls them, and the conversion functions other modules call.
#include "data/DS_TestSupport.h"

#include <json-c/json.h>

#include <cmath>

#include "builtins/Function_File.h"
#include "builtins/Json_Convert.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "foundation/MemoryBudget.h"

namespace {

using namespace builtin_test;

class Json : public dstest::DsFixture {
protected:
    static void SetUpTestSuite() {
        DsFixture::SetUpTestSuite();
        int32_t id = -1;
        if (!Function_Find("json_encode", &id)) InitFileFunctions();
    }

    std::string Encode(int32_t map) { return Call("json_encode", {double(map)}).Text(); }
    int32_t Decode(Arg input) {
        Result r = Call("json_decode", {input});
        EXPECT_EQ(r.error, "");
        return static_cast<int32_t>(r.Real());
    }
    // The value stored under key in a map, marks included.
    const RValue* Member(int32_t map, const char* key) {
        CDS_Map* m = g_DsMaps.Get(map);
        if (m == nullptr) return nullptr;
        RValue k = RValue_MakeUndefined();
        RValue_InitString(&k, key);
        k.flags = 0;
        DsMapEntry* e = m->Find(k);
        RValue_Release(&k);
        return e != nullptr ? &e->value : nullptr;
    }
    std::string MemberText(int32_t map, const char* key) {
        const RValue* v = Member(map, key);
        const char* t = v != nullptr ? RValue_GetString(v) : nullptr;
        return t != nullptr ? t : "<none>";
    }
    // A map with the one member "k".
    int32_t MapOf(Arg value) {
        int32_t m = Id("ds_map_create");
        Call("ds_map_add", {double(m), "k", value});
        return m;
    }
};

TEST_F(Json, EncodesEachKindOfValueInTheSpacedForm) {
    RValue pointer = RValue_MakeUndefined();
    pointer.kind = VALUE_PTR;
    pointer.ptr = reinterpret_cast<void*>(uintptr_t{0xFF});
    struct Case {
        Arg value;
        const char* member;
    };
    const Case cases[] = {
        {1.0, "1.000000"},
        {-0.5, "-0.500000"},
        {1e20, "100000000000000000000.000000"},
        // What "%lf" writes for the numbers that are not finite.
        {std::nan(""), "nan"},
        {-std::nan(""), "-nan"},
        {HUGE_VAL, "inf"},
        {-HUGE_VAL, "-inf"},
        {"say \"hi\"\n/", "\"say \\\"hi\\\"\\n\\/\""},
        {Bool{true}, "null"},
        {I32{3}, "null"},
        {I64{3}, "null"},
        {Undef{}, "{ }"},
        {Raw{pointer}, "\"000000FF\""},
    };
    for (const Case& c : cases) EXPECT_EQ(Encode(MapOf(c.value)), std::string("{ \"k\": ") + c.member + " }");

    // Real keys give their integer part; nested lists and arrays of rows.
    int32_t m = Id("ds_map_create");
    Call("ds_map_add", {double(m), 3.7, "x"});
    EXPECT_EQ(Encode(m), "{ \"3\": \"x\" }");
    int32_t list = Id("ds_list_create");
    Call("ds_list_add", {double(list), 1.0, "two"});
    int32_t holder = Id("ds_map_create");
    Call("ds_map_add_list", {double(holder), "l", double(list)});
    EXPECT_EQ(Encode(holder), "{ \"l\": [ 1.000000, \"two\" ] }");
    RValue array = RValue_MakeUndefined();
    RValue one = RValue_MakeReal(1), two = RValue_MakeReal(2), three = RValue_MakeReal(3);
    RValue_ArraySet(&array, &one, 0);
    RValue_ArraySet(&array, &two, 1);
    RValue_ArraySet(&array, &three, ARRAY_COLUMNS_PER_ROW);
    EXPECT_EQ(Encode(MapOf(Raw{array})), "{ \"k\": [ 1.000000, 2.000000, 3.000000 ] }");
    RValue_Release(&array);

    EXPECT_EQ(Encode(999), "");
    EXPECT_EQ(Encode(-1), "");
    // A mark naming nothing is null.
    int32_t gone = Id("ds_list_create");
    int32_t dangling = Id("ds_map_create");
    Call("ds_map_add_list", {double(dangling), "l", double(gone)});
    Call("ds_list_destroy", {double(gone)});
    EXPECT_EQ(Encode(dangling), "{ \"l\": null }");
}

TEST_F(Json, StructuresMetAgainInsideThemselvesAreNull) {
    int32_t self = Id("ds_map_create");
    Call("ds_map_add_map", {double(self), "me", double(self)});
    EXPECT_EQ(Encode(self), "{ \"me\": null }");

    // list -> map -> the same list.
    int32_t outer = Id("ds_map_create");
    int32_t list = Id("ds_list_create");
    int32_t inner = Id("ds_map_create");
    Call("ds_map_add_list", {double(outer), "l", double(list)});
    Call("ds_list_add", {double(list), double(inner)});
    Call("ds_list_mark_as_map", {double(list), 0.0});
    Call("ds_map_add_list", {double(inner), "back", double(list)});
    EXPECT_EQ(Encode(outer), "{ \"l\": [ { \"back\": null } ] }");

    // The same map twice side by side is no cycle.
    int32_t shared = MapOf(1.0);
    int32_t pair = Id("ds_list_create");
    Call("ds_list_add", {double(pair), double(shared), double(shared)});
    Call("ds_list_mark_as_map", {double(pair), 0.0});
    Call("ds_list_mark_as_map", {double(pair), 1.0});
    int32_t top = Id("ds_map_create");
    Call("ds_map_add_list", {double(top), "p", double(pair)});
    EXPECT_EQ(Encode(top), "{ \"p\": [ { \"k\": 1.000000 }, { \"k\": 1.000000 } ] }");
}

TEST_F(Json, NestingBeyondTheLimitIsCutWithNull) {
    // A chain of lists each holding the next, far deeper than the limit: no stack overflow.
    int32_t first = Id("ds_list_create");
    int32_t prev = first;
    for (int i = 0; i < 2000; ++i) {
        int32_t next = Id("ds_list_create");
        Call("ds_list_add", {double(prev), double(next)});
        Call("ds_list_mark_as_list", {double(prev), 0.0});
        prev = next;
    }
    int32_t root = Id("ds_map_create");
    Call("ds_map_add_list", {double(root), "k", double(first)});
    std::string text = Encode(root);
    size_t opened = 0;
    for (char c : text) opened += c == '[';
    EXPECT_EQ(opened, static_cast<size_t>(kJsonMaxDepth - 1));  // the map itself is the first level
    EXPECT_NE(text.find("[ null ]"), std::string::npos);
}

// A structure held in several places is written in full at each (as it always was), and one
// that met itself, or was cut by the depth limit, still converts by the way it was reached.
TEST_F(Json, SharedStructuresAreWrittenAtEveryPlaceTheyAreMet) {
    // A diamond of three levels under a map and a list.
    int32_t m0 = MapOf(1.0);
    int32_t m1 = Id("ds_map_create");
    Call("ds_map_add_map", {double(m1), "a", double(m0)});
    Call("ds_map_add_map", {double(m1), "b", double(m0)});
    int32_t m2 = Id("ds_map_create");
    Call("ds_map_add_map", {double(m2), "a", double(m1)});
    Call("ds_map_add_map", {double(m2), "b", double(m1)});
    int32_t pair = Id("ds_list_create");
    Call("ds_list_add", {double(pair), double(m1), double(m1)});
    Call("ds_list_mark_as_map", {double(pair), 0.0});
    Call("ds_list_mark_as_map", {double(pair), 1.0});
    int32_t top = Id("ds_map_create");
    Call("ds_map_add_map", {double(top), "x", double(m2)});
    Call("ds_map_add_list", {double(top), "l", double(pair)});
    // (These maps iterate "b" before "a".)
    const std::string one = "{ \"b\": { \"k\": 1.000000 }, \"a\": { \"k\": 1.000000 } }";
    EXPECT_EQ(Encode(top),
              "{ \"x\": { \"b\": " + one + ", \"a\": " + one + " }, \"l\": [ " + one + ", " + one + " ] }");

    // Two maps holding each other, both reached from the top: each is cut where it meets
    // itself, which differs by the way in.
    int32_t a = Id("ds_map_create");
    int32_t b = Id("ds_map_create");
    Call("ds_map_add_map", {double(a), "b", double(b)});
    Call("ds_map_add_map", {double(b), "a", double(a)});
    int32_t both = Id("ds_list_create");
    Call("ds_list_add", {double(both), double(a), double(b), double(a)});
    for (double i : {0.0, 1.0, 2.0}) Call("ds_list_mark_as_map", {double(both), i});
    int32_t cyc = Id("ds_map_create");
    Call("ds_map_add_list", {double(cyc), "l", double(both)});
    EXPECT_EQ(Encode(cyc),
              "{ \"l\": [ { \"b\": { \"a\": null } }, { \"a\": { \"b\": null } }, { \"b\": { \"a\": null } } ] }");

    // A chain of five lists met near the top and again where the depth limit cuts its last.
    int32_t chain = Id("ds_list_create");
    for (int32_t prev = chain, i = 0; i < 4; ++i) {
        int32_t next = Id("ds_list_create");
        Call("ds_list_add", {double(prev), double(next)});
        Call("ds_list_mark_as_list", {double(prev), 0.0});
        prev = next;
    }
    int32_t deep = Id("ds_list_create");
    int32_t last = deep;
    constexpr int kDeep = kJsonMaxDepth - 6;  // the root map and the list of both come first
    for (int i = 1; i < kDeep; ++i) {
        int32_t next = Id("ds_list_create");
        Call("ds_list_add", {double(last), double(next)});
        Call("ds_list_mark_as_list", {double(last), 0.0});
        last = next;
    }
    Call("ds_list_add", {double(last), double(chain)});
    Call("ds_list_mark_as_list", {double(last), 0.0});
    int32_t ends = Id("ds_list_create");
    Call("ds_list_add", {double(ends), double(chain), double(deep)});
    Call("ds_list_mark_as_list", {double(ends), 0.0});
    Call("ds_list_mark_as_list", {double(ends), 1.0});
    int32_t root = Id("ds_map_create");
    Call("ds_map_add_list", {double(root), "l", double(ends)});
    std::string open, close;
    for (int i = 0; i < kDeep; ++i) {
        open += "[ ";
        close += " ]";
    }
    EXPECT_EQ(Encode(root), "{ \"l\": [ [ [ [ [ [ ] ] ] ] ], " + open + "[ [ [ [ null ] ] ] ]" + close + " ] }");
}

// Each map of a chain holds the next twice: the text doubles with every level. Forty levels
// would take terabytes: the encode is refused at once with an error instead of running the
// process out of memory, and twelve levels still give the whole text.
TEST_F(Json, SharingDoublingWithDepthIsRefusedWhenItCannotFit) {
    int32_t m = MapOf(1.0);
    for (int level = 1; level <= 40; ++level) {
        int32_t up = Id("ds_map_create");
        Call("ds_map_add_map", {double(up), "a", double(m)});
        Call("ds_map_add_map", {double(up), "b", double(m)});
        m = up;
        if (level == 12) {
            const std::string text = Encode(m);
            size_t leaves = 0;
            for (size_t at = text.find("\"k\""); at != std::string::npos; at = text.find("\"k\"", at + 1)) ++leaves;
            EXPECT_EQ(leaves, size_t{1} << 12);
        }
    }
    Result r = Call("json_encode", {double(m)});
    EXPECT_EQ(r.Text(), "");
    EXPECT_NE(r.error.find("json_encode: out of memory"), std::string::npos) << r.error;
    char* holder = VM_StrDup("old");
    Json_EncodeMap(m, &holder);
    EXPECT_STREQ(holder, "old");
    MEM_FREE(holder);
}

// Twenty levels of the same doubling write 2^20 leaves, about 35 MB of text. A structure met
// again is taken from what its first meeting made, so the objects made stay as few as the maps:
// a memory budget that holds the text with room to spare, but not an object for every place a
// leaf is written, still gives the whole text.
TEST_F(Json, SharingTwentyDeepMakesEachStructureOnce) {
    int32_t m = MapOf(1.0);
    for (int level = 1; level <= 20; ++level) {
        int32_t up = Id("ds_map_create");
        Call("ds_map_add_map", {double(up), "a", double(m)});
        Call("ds_map_add_map", {double(up), "b", double(m)});
        m = up;
    }
    const int64_t saved = MemoryBudget_Limit();
    MemoryBudget_SetLimit(MemoryBudget_Used() + (int64_t{96} << 20));
    Result r = Call("json_encode", {double(m)});
    MemoryBudget_SetLimit(saved);
    EXPECT_EQ(r.error, "");
    const std::string text = r.Text();
    size_t leaves = 0;
    for (size_t at = text.find("\"k\""); at != std::string::npos; at = text.find("\"k\"", at + 1)) ++leaves;
    EXPECT_EQ(leaves, size_t{1} << 20);
}

TEST_F(Json, DecodesNestedStructuresWithMarks) {
    int32_t m = Decode("{\"a\": [1, 2, {\"b\": null}], \"s\": \"t\", \"t\": true, \"f\": false}");
    ASSERT_GE(m, 0);
    const RValue* a = Member(m, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, VALUE_REAL | VALUE_MARK_DS_LIST);
    CDS_List* list = g_DsLists.Get(static_cast<int32_t>(a->val));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 3);
    EXPECT_EQ(list->At(0)->val, 1.0);
    EXPECT_EQ(list->At(1)->val, 2.0);
    EXPECT_EQ(list->At(2)->kind, VALUE_REAL | VALUE_MARK_DS_MAP);
    CDS_Map* inner = g_DsMaps.Get(static_cast<int32_t>(list->At(2)->val));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Size(), 0);  // the null member is left out
    EXPECT_EQ(MemberText(m, "s"), "t");
    EXPECT_EQ(Member(m, "t")->val, 1.0);
    EXPECT_EQ(Member(m, "f")->val, 0.0);
    // The outer map is made first: it has the lowest id.
    EXPECT_LT(m, static_cast<int32_t>(list->At(2)->val));

    // A null element of an array is the real 0.
    int32_t withNull = Decode("[null, 5]");
    const RValue* d = Member(withNull, "default");
    ASSERT_NE(d, nullptr);
    CDS_List* l = g_DsLists.Get(static_cast<int32_t>(d->val));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->At(0)->kind, VALUE_REAL);
    EXPECT_EQ(l->At(0)->val, 0.0);
    EXPECT_EQ(l->At(1)->val, 5.0);
}

// A text that is not an object is wrapped as the string member "default" as it stands, and
// what does not parse is wrapped once more; a text that fails both is refused with -1.
TEST_F(Json, TextThatIsNotAnObjectBecomesTheDefaultMemberOrIsRefused) {
    constexpr const char* kRefused = "<refused>";
    struct Case {
        Arg input;
        const char* member;  // the text of "default", or kRefused
    };
    const Case cases[] = {
        {"hello", "hello"},
        {5.0, "5.00"},
        {-2.125, "-2.12"},
        {"{bad}", "{bad}"},
        {"  ", "  "},
        {"", ""},
        // Escapes in the text are read as JSON's.
        {"tab\\tstop", "tab\tstop"},
        // A stray quote ends the string early: neither wrapping parses.
        {"a\"b", kRefused},
        {"\"", kRefused},
        {"say \"hi\"", kRefused},
        {"{\"a\":\"b\"c}", kRefused},
        {"[1 2]", kRefused},
        {"[\"a]", kRefused},
        {"back\\slash", kRefused},  // no such escape
    };
    for (const Case& c : cases) {
        const int32_t m = Decode(c.input);
        if (c.member == kRefused) {
            EXPECT_EQ(m, -1) << MemberText(m, "default");
            continue;
        }
        ASSERT_GE(m, 0) << c.member;
        EXPECT_EQ(MemberText(m, "default"), c.member);
        EXPECT_EQ(g_DsMaps.Get(m)->Size(), 1);
    }
    int32_t arr = Decode(" [1, 2] ");
    EXPECT_EQ(Member(arr, "default")->kind, VALUE_REAL | VALUE_MARK_DS_LIST);
}

TEST_F(Json, NumbersAreReadInFull) {
    int32_t m = Decode("{\"big\": 3000000000, \"neg\": -3000000000, \"u\": 18446744073709551615, \"d\": 0.25}");
    EXPECT_EQ(Member(m, "big")->val, 3000000000.0);
    EXPECT_EQ(Member(m, "neg")->val, -3000000000.0);
    EXPECT_EQ(Member(m, "u")->val, 18446744073709551615.0);
    EXPECT_EQ(Member(m, "d")->val, 0.25);

    // Decoding and encoding again: reals with six decimals, null members gone.
    EXPECT_EQ(Encode(Decode("{\"i\": 3, \"n\": null}")), "{ \"i\": 3.000000 }");
}

TEST_F(Json, WrongArgumentKindGetsTheConvertersMessage) {
    Result r = Call("json_decode", {Undef{}});
    EXPECT_NE(r.error.find("json_decode argument 1 incorrect type"), std::string::npos) << r.error;
    Result e = Call("json_encode", {Undef{}});
    EXPECT_NE(e.error.find("json_encode argument 1 incorrect type"), std::string::npos) << e.error;
}

TEST_F(Json, SecureMapFormsDecodeIntoExistingMapsWithoutReplacing) {
    int32_t m = MapOf(1.0);
    EXPECT_EQ(Json_DecodeToMap("{ \"k\": 2, \"b\": \"x\" }", m), -1);
    EXPECT_EQ(Member(m, "k")->val, 1.0);
    EXPECT_EQ(MemberText(m, "b"), "x");
    int32_t fresh = Json_DecodeToMap("{ \"z\": [ ] }", -1);
    EXPECT_EQ(Member(fresh, "z")->kind, VALUE_REAL | VALUE_MARK_DS_LIST);
    EXPECT_EQ(Json_DecodeToMap("[1]", -1), -1);
    EXPECT_EQ(Json_DecodeToMap("{ nope", -1), -1);
    EXPECT_EQ(Json_DecodeToMap(nullptr, -1), -1);

    char* holder = VM_StrDup("old");
    Json_EncodeMap(12345, &holder);
    EXPECT_STREQ(holder, "old");
    Json_EncodeMap(MapOf("v"), &holder);
    EXPECT_STREQ(holder, "{ \"k\": \"v\" }");
    MEM_FREE(holder);

    // The single-value conversions the object runtime uses.
    RValue v = RValue_MakeUndefined();
    json_object* big = json_tokener_parse("[ -9007199254740993, \"s\", null ]");
    JsonToValue(json_object_array_get_idx(big, 0), &v);
    EXPECT_EQ(v.val, -9007199254740992.0);
    JsonToValue(json_object_array_get_idx(big, 1), &v);
    EXPECT_STREQ(RValue_GetString(&v), "s");
    JsonToValue(json_object_array_get_idx(big, 2), &v);
    EXPECT_EQ(v.kind, VALUE_UNDEFINED);
    json_object_put(big);
    RValue real = RValue_MakeReal(2);
    json_object* two = JsonFromValue(&real);
    EXPECT_EQ(Json_ToText(two), "2.000000");
    json_object_put(two);
}

}  // namespace
