// Built-ins with a quick form (the map, list and grid reads, ds_map_add, abs, min and max) called
// in the shapes compiled code gives them: the plain loop tries the quick form on locals where
// they lie, on arguments pushed by constants, globals or other calls, and before the full call;
// the debug loop calls the routine, which tries the same form itself. Every argument kind must
// give the same result and the same error report in both loops, whether the quick form answers
// or leaves the call to the routine.
#include "Interp_Fixture.h"

#include <cstdio>

#include "builtins/Function_Math.h"
#include "data/DS_Functions.h"
#include "data/DS_Table.h"

namespace {

void Same(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_Assign(r, &a[0]); }
// The real 2 carrying property flags, and the real 2 marked as naming a ds_list.
void Flagged(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(r, 2);
    r->flags = 5;
}
void Marked(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(r, 2);
    r->kind |= VALUE_MARK_DS_LIST;
}

// A two-argument built-in whose routine and quick form the table swaps: both ways of each pair
// give the same answer, the sum or the product of two plain reals.
bool QuickSum(RValue* r, CInstance*, int32_t argc, const RValue* a0, const RValue* a1, const RValue*) {
    if (argc < 2 || a0->kind != VALUE_REAL || a1->kind != VALUE_REAL) return false;
    RValue_SetReal(r, a0->val + a1->val);
    return true;
}
bool QuickProduct(RValue* r, CInstance*, int32_t argc, const RValue* a0, const RValue* a1, const RValue*) {
    if (argc < 2 || a0->kind != VALUE_REAL || a1->kind != VALUE_REAL) return false;
    RValue_SetReal(r, a0->val * a1->val);
    return true;
}
void Sum(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_SetReal(r, a[0].val + a[1].val); }
void Product(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_SetReal(r, a[0].val * a[1].val); }
void Difference(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_SetReal(r, a[0].val - a[1].val); }

class InterpQuickBuiltins : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        int32_t id;
        if (!Function_Find("ds_map_create", &id)) InitDSFunctions();
        if (!Function_Find("abs", &id)) InitMathFunctions();
        if (!Function_Find("q_same", &id)) {
            Function_Add("q_same", Same, 1, 0);
            Function_Add("q_flagged", Flagged, 0, 0);
            Function_Add("q_marked", Marked, 0, 0);
        }
        SetGridAccessChecking(true);
    }
    void TearDown() override {
        Ds_DestroyAll();
        SetGridAccessChecking(true);
        InterpTest::TearDown();
    }
    // Every run starts without structures, so that both loops make the same ids.
    void BeforeOutcome() override { Ds_DestroyAll(); }
    // A result as its whole kind word (marks included), its flags and its value.
    std::string DescribeResult(const RValue& r, uint32_t kind) override {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "word %#x flags %u %.17g", r.kind, r.flags, kind == VALUE_REAL ? r.val : 0.0);
        return buffer;
    }
};

// The value under test, stored into local 0.
const char* const kKinds[] = {
    "push.d 2\nconv.d.v",
    "push.d 1\nconv.d.v",
    "push.d 2.5\nconv.d.v",
    "push.d -0.0\nconv.d.v",
    "push.d 0\npush.d 0\ndiv.d.d\nconv.d.v",  // NaN
    "push.d 1\npush.d 0\ndiv.d.d\nconv.d.v",  // infinity
    "push.d -1\nconv.d.v",
    "push.d 3000000000\nconv.d.v",
    "push.d 2147483648\npush.d -1\nmul.d.d\nconv.d.v",  // INT32_MIN
    "push.s \"2\"\nconv.s.v",
    "call.i t_undefined 0",
    "push.d 2\nconv.d.v\ncall.i t_int32 1",
    "push.d 1\nconv.d.v\npush.d 1\nconv.d.v\npush.d 1\nconv.d.v\ncall.i t_int64 3",  // 1 * 1 + 1
    "push.d 1\nconv.d.v\ncall.i t_bool 1",
    "push.d 2\nconv.d.v\ncall.i t_array 1",
    "call.i q_flagged 0",
    "call.i q_marked 0",
};

// The structures: three of each kind, whose last (id 2) holds the values, the one with id 1
// destroyed. Local 1 names the one with values, local 2 starts as the real 10.
const char* const kMaps =
    "call.i ds_map_create 0\npopz.v\ncall.i ds_map_create 0\npopz.v\ncall.i ds_map_create 0\npop.v.v local.1\n"
    "push.i.e 1\nconv.i.v\ncall.i ds_map_destroy 1\npopz.v\n"
    "push.d 7.5\nconv.d.v\npush.i.e 2\nconv.i.v\npush.l.v local.1\ncall.i ds_map_add 3\npopz.v\n"
    "push.s \"one\"\nconv.s.v\npush.i.e 1\nconv.i.v\npush.l.v local.1\ncall.i ds_map_add 3\npopz.v\n"
    "push.d -0.5\nconv.d.v\npush.i.e 0\nconv.i.v\npush.l.v local.1\ncall.i ds_map_add 3\npopz.v\n"
    "push.i.e 9\nconv.i.v\npush.s \"2\"\nconv.s.v\npush.l.v local.1\ncall.i ds_map_add 3\npopz.v\n";
// List 2 holds 0 (list 0's id, marked as a list), "six" and 7.5.
const char* const kLists =
    "call.i ds_list_create 0\npopz.v\ncall.i ds_list_create 0\npopz.v\ncall.i ds_list_create 0\npop.v.v local.1\n"
    "push.d 7.5\nconv.d.v\npush.s \"six\"\nconv.s.v\npush.i.e 0\nconv.i.v\npush.l.v local.1\ncall.i ds_list_add 4\npopz.v\n"
    "push.i.e 0\nconv.i.v\npush.l.v local.1\ncall.i ds_list_mark_as_list 2\npopz.v\n"
    "push.i.e 1\nconv.i.v\ncall.i ds_list_destroy 1\npopz.v\n";
// Grid 2 is 3 by 3, 7.5 at (2, 2) and "s" at (1, 2).
const char* const kGrids =
    "push.i.e 1\nconv.i.v\npush.i.e 1\nconv.i.v\ncall.i ds_grid_create 2\npopz.v\n"
    "push.i.e 1\nconv.i.v\npush.i.e 1\nconv.i.v\ncall.i ds_grid_create 2\npopz.v\n"
    "push.i.e 3\nconv.i.v\npush.i.e 3\nconv.i.v\ncall.i ds_grid_create 2\npop.v.v local.1\n"
    "push.d 7.5\nconv.d.v\npush.i.e 2\nconv.i.v\npush.i.e 2\nconv.i.v\npush.l.v local.1\ncall.i ds_grid_set 4\npopz.v\n"
    "push.s \"s\"\nconv.s.v\npush.i.e 2\nconv.i.v\npush.i.e 1\nconv.i.v\npush.l.v local.1\ncall.i ds_grid_set 4\npopz.v\n"
    "push.i.e 1\nconv.i.v\ncall.i ds_grid_destroy 1\npopz.v\n";

// Calls of a two-argument read f(local 1, local 0) in every shape whose step differs: the
// result pushed, added into the local beneath (s += f(...)), dropped, stored; the key pushed by
// another call, a constant, an extra argument; the value under test as the id.
std::vector<std::string> ReadBodies(const std::string& f) {
    const std::string call = "call.i " + f + " 2\n";
    return {
        "push.l.v local.0\npush.l.v local.1\n" + call + "ret.v",
        "push.l.v local.2\npush.l.v local.0\npush.l.v local.1\n" + call + "add.v.v\npop.v.v local.2\npush.l.v local.2\nret.v",
        "push.l.v local.0\npush.l.v local.1\n" + call + "popz.v\npush.l.v local.2\nret.v",
        "push.l.v local.0\npush.l.v local.1\n" + call + "pop.v.v local.2\npush.l.v local.2\nret.v",
        "push.l.v local.0\ncall.i q_same 1\npush.l.v local.1\n" + call + "ret.v",
        "push.l.v local.2\npush.l.v local.0\ncall.i q_same 1\npush.l.v local.1\n" + call + "add.v.v\nret.v",
        "push.l.v local.0\npush.i.e 2\nconv.i.v\n" + call + "ret.v",
        "push.i.e 2\nconv.i.v\npush.l.v local.0\n" + call + "ret.v",
        "push.i.e 5\nconv.i.v\npush.l.v local.0\npush.l.v local.1\ncall.i " + f + " 3\nret.v",
    };
}

struct Family {
    const char* structures;
    std::vector<std::string> bodies;
};

std::vector<Family> Families() {
    std::vector<Family> all = {
        {kMaps, ReadBodies("ds_map_find_value")},
        {kMaps, ReadBodies("ds_map_exists")},
        {kLists, ReadBodies("ds_list_find_value")},
        {kMaps,
         {
             // ds_map_add(m, k, k) dropped, its result, then the value found
             "push.l.v local.0\npush.l.v local.0\npush.l.v local.1\ncall.i ds_map_add 3\npopz.v\n"
             "push.l.v local.0\npush.l.v local.1\ncall.i ds_map_find_value 2\nret.v",
             "push.l.v local.0\npush.l.v local.0\npush.l.v local.1\ncall.i ds_map_add 3\nret.v",
             "push.l.v local.2\npush.l.v local.0\npush.i.e 3\nconv.i.v\npush.l.v local.1\ncall.i ds_map_add 3\n"
             "add.v.v\npop.v.v local.2\npush.i.e 3\nconv.i.v\npush.l.v local.1\ncall.i ds_map_find_value 2\n"
             "push.l.v local.2\nadd.v.v\nret.v",
             "push.d 1.5\nconv.d.v\npush.i.e 7\nconv.i.v\npush.l.v local.0\ncall.i ds_map_add 3\nret.v",
         }},
        {kGrids,
         {
             "push.l.v local.0\npush.l.v local.0\npush.l.v local.1\ncall.i ds_grid_get 3\nret.v",
             "push.i.e 2\nconv.i.v\npush.l.v local.0\npush.l.v local.1\ncall.i ds_grid_get 3\nret.v",
             "push.l.v local.0\npush.i.e 2\nconv.i.v\npush.l.v local.1\ncall.i ds_grid_get 3\npopz.v\npush.l.v local.2\nret.v",
             "push.l.v local.2\npush.i.e 2\nconv.i.v\npush.l.v local.0\npush.l.v local.1\ncall.i ds_grid_get 3\nadd.v.v\nret.v",
             "push.i.e 2\nconv.i.v\npush.i.e 2\nconv.i.v\npush.l.v local.0\ncall.i ds_grid_get 3\nret.v",
         }},
        {"",
         {
             "push.l.v local.0\ncall.i abs 1\nret.v",
             "push.l.v local.2\npush.l.v local.0\ncall.i abs 1\nadd.v.v\npop.v.v local.2\npush.l.v local.2\nret.v",
             "push.l.v local.0\ncall.i abs 1\npopz.v\npush.l.v local.2\nret.v",
             "push.l.v local.0\ncall.i q_same 1\ncall.i abs 1\nret.v",
             "push.l.v local.0\ncall.i max 1\nret.v",
             "push.l.v local.2\npush.l.v local.0\ncall.i max 2\nret.v",
             "push.l.v local.0\npush.l.v local.2\ncall.i min 2\nret.v",
             "push.l.v local.2\npush.l.v local.2\npush.l.v local.0\ncall.i min 2\nadd.v.v\npop.v.v local.2\npush.l.v local.2\nret.v",
             "push.d 2.5\nconv.d.v\npush.l.v local.0\npush.i.e 1\nconv.i.v\ncall.i max 3\nret.v",
             "push.l.v local.0\npush.l.v local.0\npush.l.v local.0\ncall.i min 3\nret.v",
             "push.l.v local.0\npush.d 2.5\nconv.d.v\npush.l.v local.0\npush.l.v local.2\ncall.i max 4\nret.v",
             "call.i min 0\nret.v",
             "push.i.e 1\nconv.i.v\npush.l.v local.0\npush.d 2.5\nconv.d.v\ncall.i max3 3\nret.v",
             // s += abs(k) as the last step of a loop's body, three times
             "top:\npush.l.v local.1\npush.i.e 3\nset.i.v lt\nbf done\npush.l.v local.1\npush.i.e 1\nadd.i.v\n"
             "pop.v.v local.1\npush.l.v local.2\npush.l.v local.0\ncall.i abs 1\nadd.v.v\npop.v.v local.2\nb top\n"
             "done:\npush.l.v local.2\nret.v",
         }},
    };
    return all;
}

std::string Program(const char* structures, const char* value, const std::string& body) {
    return Interp_LocalsProgram(value, "push.i.e 0\nconv.i.v", "push.i.e 10\nconv.i.v", std::string(structures) + body);
}

}  // namespace

TEST_F(InterpQuickBuiltins, SameOutcomeInBothLoopsForEveryKindOfArgument) {
    for (const Family& family : Families())
        for (const std::string& body : family.bodies)
            for (const char* value : kKinds) Both(Program(family.structures, value, body));
}

TEST_F(InterpQuickBuiltins, KnownResults) {
    const std::vector<std::string> map = ReadBodies("ds_map_find_value");
    const std::vector<std::string> exists = ReadBodies("ds_map_exists");
    const std::vector<std::string> list = ReadBodies("ds_list_find_value");
    const std::vector<Family> all = Families();
    const std::vector<std::string>& add = all[3].bodies;
    const std::vector<std::string>& grid = all[4].bodies;
    const std::vector<std::string>& math = all[5].bodies;
    struct Case {
        const char* structures;
        const char* value;
        std::string body;
        const char* expected;
    };
    const Case cases[] = {
        {kMaps, kKinds[0], map[0], "word 0 flags 0 7.5 | "},
        {kMaps, kKinds[0], map[1], "word 0 flags 0 17.5 | "},      // 10 + 7.5
        {kMaps, kKinds[1], map[0], "string one | "},
        {kMaps, kKinds[2], map[0], "word 0x5 flags 0 0 | "},       // no key 2.5: undefined
        {kMaps, kKinds[9], map[4], "word 0 flags 0 9 | "},         // the string key "2"
        {kMaps, kKinds[0], map[6], "word 0 flags 0 7.5 | "},       // the id 2 a constant
        {kMaps, kKinds[0], map[8], "word 0 flags 0 7.5 | "},       // an extra argument
        {kMaps, kKinds[15], map[0], "word 0 flags 0 7.5 | "},      // a key with flags
        {kMaps, kKinds[0], exists[0], "word 0 flags 0 1 | "},
        {kMaps, kKinds[2], exists[0], "word 0 flags 0 0 | "},
        {kMaps, kKinds[9], exists[5], "word 0 flags 0 11 | "},     // 10 + the string key found
        {kLists, kKinds[3], list[0], "word 0 flags 0 0 | "},       // list 0's id, its mark cleared
        {kLists, kKinds[2], list[0], "word 0 flags 0 7.5 | "},     // 2.5 is position 2
        {kLists, kKinds[6], list[0], "word 0x5 flags 0 0 | "},     // no position -1: undefined
        {kLists, kKinds[1], list[3], "string six | "},
        {kLists, kKinds[0], list[1], "word 0 flags 0 17.5 | "},
        {kMaps, kKinds[6], add[1], "word 0 flags 0 1 | "},         // a new key
        {kMaps, kKinds[0], add[1], "word 0 flags 0 0 | "},         // the key 2 is there
        {kMaps, kKinds[6], add[0], "word 0 flags 0 -1 | "},
        {kMaps, kKinds[2], add[2], "word 0 flags 0 13.5 | "},      // 10 + 1 + 2.5
        {kGrids, kKinds[0], grid[0], "word 0 flags 0 7.5 | "},
        {kGrids, kKinds[1], grid[1], "string s | "},
        {kGrids, kKinds[0], grid[3], "word 0 flags 0 17.5 | "},
        {"", kKinds[3], math[0], "word 0 flags 0 0 | "},           // abs(-0) is +0
        {"", kKinds[6], math[1], "word 0 flags 0 11 | "},
        {"", kKinds[4], math[0], "word 0 flags 0 0 | "},           // NaN reads as 0
        {"", kKinds[15], math[4], "word 0 flags 5 2 | "},          // max copies its argument whole
        {"", kKinds[15], math[9], "word 0 flags 5 2 | "},
        {"", kKinds[2], math[8], "word 0 flags 0 2.5 | "},
        {"", kKinds[0], math[6], "word 0 flags 0 2 | "},
        {"", kKinds[0], math[7], "word 0 flags 0 12 | "},
        {"", kKinds[7], math[10], "word 0 flags 0 3000000000 | "},
        {"", kKinds[0], math[11], "word 0 flags 0 0 | "},
        {"", kKinds[6], math[12], "word 0 flags 0 2.5 | "},
        {"", kKinds[6], math[13], "word 0 flags 0 13 | "},
        {"", kKinds[2], math[13], "word 0 flags 0 17.5 | "},
    };
    for (const Case& c : cases) EXPECT_EQ(Both(Program(c.structures, c.value, c.body)), c.expected) << c.body;
}

TEST_F(InterpQuickBuiltins, ErrorsOfTheFullRoutineNameTheirBuiltIn) {
    // Calls that the quick forms answer come first, so that nothing before the failing call
    // names a built-in; the failing call's own form then raises the error.
    const std::string quick = "push.i.e 2\nconv.i.v\npush.l.v local.1\ncall.i ds_list_find_value 2\npopz.v\n"
                              "push.l.v local.2\npush.l.v local.2\ncall.i max 2\npopz.v\n";
    struct Case {
        std::string body;
        const char* expected;
    };
    const Case cases[] = {
        {quick + "push.l.v local.0\npush.l.v local.1\ncall.i ds_list_find_value 2\nret.v",
         "ds_list_find_value argument 2 incorrect type"},
        {quick + "push.l.v local.0\ncall.i abs 1\nret.v", "abs argument 1 incorrect type"},
        {quick + "push.l.v local.2\npush.l.v local.0\ncall.i max 2\nret.v", "max argument 1 incorrect type"},
        {quick + "push.l.v local.0\npush.i.e 2\nconv.i.v\npush.l.v local.1\ncall.i ds_grid_get 3\nret.v",
         "ds_grid_get argument 3 incorrect type"},
    };
    const std::string structures = std::string(kLists) + kGrids;
    for (const Case& c : cases) {
        const std::string out = Both(Program(structures.c_str(), kKinds[10], c.body));
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    }
    // An id of a destroyed structure: the quick form refuses it and the routine reports it.
    for (const std::string& body : {ReadBodies("ds_map_find_value")[7], ReadBodies("ds_list_find_value")[7]}) {
        const std::string out = Both(Program(kLists, kKinds[1], body));
        EXPECT_NE(out.find("Data structure with index does not exist."), std::string::npos) << out;
    }
}

TEST_F(InterpQuickBuiltins, StringArgumentsOfAnsweredCallsAreReleasedOnce) {
    // A string key passed a thousand times to ds_map_exists, which its quick form answers after
    // the pushes counted the copies, and whose answer is dropped or added: the local's text keeps
    // one reference at the end.
    const std::string loop = std::string(".code t locals=3\n") + kMaps + R"(
    push.s "text"
    conv.s.v
    pop.v.v local.0
    push.i.e 0
    conv.i.v
    pop.v.v local.2
top:
    push.l.v local.2
    push.i 1000
    set.i.v lt
    bf done
    push.l.v local.0
    push.l.v local.1
    call.i ds_map_exists 2
    popz.v
    push.l.v local.2
    push.l.v local.0
    push.l.v local.1
    call.i ds_map_exists 2
    add.v.v
    pop.v.v local.2
    push.l.v local.2
    push.i.e 1
    add.i.v
    pop.v.v local.2
    b top
done:
    push.l.v local.0
    ret.v
)";
    for (bool debugLoop : {false, true}) {
        Ds_DestroyAll();
        g_VMDebuggerAttached = debugLoop;
        RValue r = Run(loop);
        g_VMDebuggerAttached = false;
        ASSERT_EQ(RValue_Kind(&r), VALUE_STRING);
        EXPECT_STREQ(RValue_GetString(&r), "text");
        EXPECT_EQ(r.pRefString->m_refCount, 1);
        RValue_Release(&r);
    }
}

TEST_F(InterpQuickBuiltins, CodeRunAgainFollowsTheTableWhenABuiltInIsReplaced) {
    // The same words run again after each replacement: f(3, 4) with its result taken, and
    // dropped with the count of calls kept in local 2 beside it.
    int32_t id;
    if (!Function_Find("q_swap", &id)) Function_Add("q_swap", Sum, 2, 0);
    Function_Replace("q_swap", Sum, QuickSum);
    AsmProgram program(R"(.code t locals=3
    push.d 3
    conv.d.v
    pop.v.v local.0
    push.d 4
    conv.d.v
    pop.v.v local.1
    push.l.v local.1
    push.l.v local.0
    call.i q_swap 2
    popz.v
    push.l.v local.1
    push.l.v local.0
    call.i q_swap 2
    ret.v
)");
    ASSERT_TRUE(program.ok()) << program.error();
    const auto run = [&program] {
        RValue result = RValue_MakeUndefined();
        Code_Execute(nullptr, nullptr, program.CodeAt(0), &result);
        const double answer = RValue_Kind(&result) == VALUE_REAL ? result.val : -1000;
        RValue_Release(&result);
        return answer;
    };
    EXPECT_EQ(run(), 7);
    Function_Replace("q_swap", Product, QuickProduct);
    EXPECT_EQ(run(), 12);
    Function_Replace("q_swap", Difference);  // no quick form: the routine answers
    EXPECT_EQ(run(), -1);
    Function_Replace("q_swap", Sum, QuickSum);
    EXPECT_EQ(run(), 7);
}

namespace {
// Answers anything with 99, kinds unseen: a quick form that must never be tried on values the
// words would refuse.
bool QuickAnything(RValue* r, CInstance*, int32_t, const RValue*, const RValue*, const RValue*) {
    RValue_SetReal(r, 99);
    return true;
}
// q_numbers's quick form answers only two plain reals, as the table's row says.
const BuiltinRegistration kNumbersRow = {"q_numbers", Sum, 2, 0, QuickSum, nullptr, true};
}  // namespace

TEST_F(InterpQuickBuiltins, AQuickFormThatLooksAtKindsItselfNeverSkipsTheReadOfAnUnsetLocal) {
    // Calls from locals try such a quick form without a look at the arguments' kinds. A local
    // never set (local 3), passed as an argument or lying beneath the arguments, still raises the
    // read's error; when the table later gives the built-in a quick form that answers anything
    // (and says nothing of kinds), the same words run again look at the kinds once more.
    int32_t id;
    if (!Function_Find("q_numbers", &id)) Function_AddFamily(&kNumbersRow, 1);
    Function_Replace("q_numbers", Sum, QuickSum);
    ASSERT_TRUE(Function_Find("q_numbers", &id));
    g_BuiltinFunctions.records[id].quickOnNumbers = true;  // as its row registered it
    const std::string start =
        ".code t locals=4\npush.d 3\nconv.d.v\npop.v.v local.0\npush.d 10\nconv.d.v\npop.v.v local.2\n";
    const char* const bodies[] = {
        "push.l.v local.3\npush.l.v local.0\ncall.i q_numbers 2\nret.v",
        "push.l.v local.0\npush.l.v local.3\ncall.i q_numbers 2\npopz.v\npush.l.v local.2\nret.v",
        ("push.l.v local.2\npush.l.v local.3\npush.l.v local.0\ncall.i q_numbers 2\nadd.v.v\npop.v.v local.2\n"
         "push.l.v local.2\nret.v"),
        "push.l.v local.3\npush.l.v local.0\npush.l.v local.0\ncall.i q_numbers 2\nadd.v.v\nret.v",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        Function_Replace("q_numbers", Sum, QuickSum);
        g_BuiltinFunctions.records[id].quickOnNumbers = true;
        AsmProgram program(start + body);
        ASSERT_TRUE(program.ok()) << program.error();
        const auto run = [&] {
            console.text.clear();
            Error_Reset();
            RValue result = RValue_MakeUndefined();
            Code_Execute(nullptr, nullptr, program.CodeAt(0), &result);
            const bool answered = RValue_Kind(&result) == VALUE_REAL && result.val == 99;
            RValue_Release(&result);
            return std::string(answered ? "99 | " : "") + console.text;
        };
        const std::string honest = run();
        EXPECT_NE(honest.find("not set before reading"), std::string::npos) << honest;
        Function_Replace("q_numbers", Sum, QuickAnything);
        const std::string replaced = run();
        EXPECT_EQ(replaced, honest);
    }
    // Numbers: the quick form answers (3 + 3), and 99 from the one that answers anything.
    Function_Replace("q_numbers", Sum, QuickSum);
    g_BuiltinFunctions.records[id].quickOnNumbers = true;
    EXPECT_EQ(Both(start + "push.l.v local.0\npush.l.v local.0\ncall.i q_numbers 2\nret.v"), "word 0 flags 0 6 | ");
    Function_Replace("q_numbers", Sum);
}
