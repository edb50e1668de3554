// Calls of built-ins as compiled code makes them: locals pushed as the arguments, the result
// dropped by a popz, added into a local, stored, compared or returned. The plain loop runs the
// pushes, the call and what takes its result as one step; the debug loop runs every word on its
// own. Each program here must give the same result and the same error report in both, whatever
// the locals and the results hold.
#include "Interp_Fixture.h"

#include <cstdio>

#include "vm/Argument_Convert.h"
#include "vm/Variable_Access.h"

namespace {

// A copy of the first argument, whatever it holds.
void First(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_Assign(r, &a[0]); }
// The first argument as a real plus one: the usual argument error for anything else.
void RealPlusOne(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_SetReal(r, Argument_GetReal(a, 0) + 1); }
// The real 2 carrying property flags.
void Flagged(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(r, 2);
    r->flags = 5;
}
// The flags of the first argument, as a real.
void FlagsOf(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { RValue_SetReal(r, a[0].flags); }
// The real 3 with the mark of a real that names a ds_list in its kind word.
void Marked(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(r, 3);
    r->kind |= 1u << 30;
}

// A copy of the first argument, made after the running context's value stack has moved to a
// larger block (as a run of code nested in a built-in may move it).
void GrowThenFirst(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    uint8_t* const moved = VM_GrowStack(reinterpret_cast<uint8_t*>(a), g_pCurrentExec, 256 * 1024);
    RValue_Assign(r, reinterpret_cast<RValue*>(moved));
}

class InterpBuiltinCall : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        int32_t id;
        if (!Function_Find("t_first", &id)) {
            Function_Add("t_first", First, -1, 0);
            Function_Add("t_real1", RealPlusOne, 1, 0);
            Function_Add("t_flagged", Flagged, -1, 0);
            Function_Add("t_flags", FlagsOf, 1, 0);
            Function_Add("t_marked", Marked, 0, 0);
            Function_Add("t_grow", GrowThenFirst, -1, 0);
        }
        // Globals 0 to 3, read through the global object as a game's are.
        savedGlobalHook = g_VMHooks.globalObject;
        Variable_CreateGlobalObject(4);
    }
    void TearDown() override {
        Variable_FreeGlobalObject();
        g_VMHooks.globalObject = savedGlobalHook;
        InterpTest::TearDown();
    }
    QVObjectBase* (*savedGlobalHook)() = nullptr;
    // Every result but a string as its kind, its flags and its value (0 unless a real).
    std::string DescribeResult(const RValue& r, uint32_t kind) override {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "kind %u flags %u %.17g", kind, r.flags, kind == VALUE_REAL ? r.val : 0.0);
        return buffer;
    }
};

// Locals 0 and 1 set from the given pushes, then body; local 2 starts as the real 10.
std::string Program(const std::string& first, const std::string& second, const std::string& body) {
    return Interp_LocalsProgram(first, second, "push.i.e 10\nconv.i.v", body);
}

const char* const kValues[] = {
    "push.d 7.5\nconv.d.v",
    "push.d 0\npush.d 0\ndiv.d.d\nconv.d.v",
    "push.s \"ab\"\nconv.s.v",
    "push.d 6\nconv.d.v\ncall.i t_int32 1",
    "call.i t_undefined 0",
    "push.d 1\nconv.d.v\ncall.i t_bool 1",
    "push.d 4\nconv.d.v\ncall.i t_array 1",
    "push.d 3\nconv.d.v\ncall.i t_flagged 1",
    "call.i t_marked 0",
};

// Bodies whose calls the plain loop runs as one step with what takes their result.
const char* const kBodies[] = {
    // the result dropped (ds_map_add(m, k, v);)
    "push.l.v local.1\npush.l.v local.0\ncall.i t_first 2\npopz.v\npush.l.v local.2\nret.v",
    "push.l.v local.0\ncall.i t_real1 1\npopz.v\npush.l.v local.2\nret.v",
    // added into a local beneath the arguments (s += ds_map_find_value(m, k))
    "push.l.v local.2\npush.l.v local.1\npush.l.v local.0\ncall.i t_first 2\nadd.v.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.2\npush.l.v local.0\ncall.i t_real1 1\nsub.v.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    // a result added to a value of any kind beneath it (a string joined, undefined refused), a
    // push beneath the call's one argument taken in its step, the sum left on the stack (the
    // argument a constant: which of two NaNs a sum keeps is the compiler's choice)
    "push.l.v local.1\npush.l.v local.0\ncall.i t_first 1\nadd.v.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.1\npush.d 7.5\nconv.d.v\ncall.i t_real1 1\nadd.v.v\nret.v",
    // the sum stored over a local of any kind (a string or an array replaced by a real)
    "push.l.v local.2\npush.l.v local.0\ncall.i t_real1 1\nadd.v.v\npop.v.v local.1\npush.l.v local.1\nret.v",
    // stored, returned, compared with a constant, combined with a constant and stored
    "push.l.v local.0\ncall.i t_first 1\npop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.0\npush.l.v local.1\ncall.i t_first 2\nret.v",
    "push.l.v local.0\ncall.i t_real1 1\npush.i.e 5\nset.i.v lt\nbf no\npush.d 1\nret.d\nno:\npush.d 2\nret.d",
    "push.l.v local.0\ncall.i t_real1 1\npush.i.e 3\nmul.i.v\npop.v.v local.2\npush.l.v local.2\nret.v",
    // flags of a result carried into a local
    "push.l.v local.0\ncall.i t_first 1\npop.v.v local.2\npush.l.v local.2\ncall.i t_flags 1\nret.v",
    // a constant argument among the locals, a string beneath them
    "push.s \"keep\"\nconv.s.v\npush.i.e 3\nconv.i.v\npush.l.v local.1\npush.l.v local.0\ncall.i t_first 3\npopz.v\nret.v",
    // the call is the last word: its result is what the run leaves
    "push.l.v local.1\ncall.i t_first 1",
    "push.l.v local.0\ncall.i t_real1 1\npopz.v",
    // results stored over a local's value, then over that result (a string over a string)
    "push.l.v local.0\ncall.i t_first 1\npop.v.v local.0\npush.l.v local.1\ncall.i t_first 1\npop.v.v local.0\n"
    "push.l.v local.0\nret.v",
    // constants and globals among the arguments: a constant between two locals, a global (a
    // copy of local 0, whatever it holds) over a whole constant, a real constant as the first
    // argument over a local, and the three kinds of constant as the only pushes
    "push.l.v local.1\npush.i.e 7\nconv.i.v\npush.l.v local.0\ncall.i t_first 3\nret.v",
    "push.l.v local.0\npop.v.v global.1\npush.i 100000\nconv.i.v\npush.g.v global.1\ncall.i t_first 2\n"
    "pop.v.v local.2\npush.l.v local.2\nret.v",
    "push.l.v local.0\npush.d -0.5\nconv.d.v\ncall.i t_first 2\nret.v",
    "push.l.v local.1\npop.v.v global.1\npush.d 1.5\nconv.d.v\npush.i 9\nconv.i.v\npush.i.e -2\nconv.i.v\n"
    "call.i t_first 3\npush.g.v global.1\ncall.i t_first 2\nret.v",
    // three locals as the three arguments, the result dropped or left
    "push.l.v local.2\npush.l.v local.1\npush.l.v local.0\ncall.i t_first 3\npopz.v\npush.l.v local.2\nret.v",
    "push.l.v local.2\npush.l.v local.1\npush.l.v local.0\ncall.i t_first 3\nret.v",
    // the sum stored back into the local read beneath the argument, whatever it holds (a real
    // with flags among them; the argument the real 10, so that no sum is of two NaNs)
    "push.l.v local.0\npush.l.v local.2\ncall.i t_real1 1\nadd.v.v\npop.v.v local.0\npush.l.v local.0\nret.v",
    // a loop's counter counted up to its bound from any kind of value (a real with flags, whose
    // flags the first store drops, among them), the call's result added in the body; the
    // counter's flags, the counter and the sum added at the end
    "top:\npush.l.v local.0\npush.i.e 9\nset.i.v lt\nbf done\npush.l.v local.2\npush.l.v local.1\ncall.i t_real1 1\n"
    "add.v.v\npop.v.v local.2\npush.l.v local.0\npush.i.e 1\nadd.i.v\npop.v.v local.0\nb top\ndone:\n"
    "push.l.v local.0\ncall.i t_flags 1\npush.l.v local.0\nadd.v.v\npush.l.v local.2\nadd.v.v\nret.v",
};

}  // namespace

TEST_F(InterpBuiltinCall, SameOutcomeInBothLoopsForEveryKindOfLocal) {
    for (const char* body : kBodies)
        for (const char* a : kValues)
            for (const char* b : kValues) Both(Program(a, b, body));
}

TEST_F(InterpBuiltinCall, KnownResults) {
    struct Case {
        const char* a;
        const char* b;
        const char* body;
        const char* expected;
    };
    const Case cases[] = {
        {kValues[0], kValues[0], kBodies[0], "kind 0 flags 0 10 | "},
        {kValues[0], kValues[0], kBodies[2], "kind 0 flags 0 17.5 | "},   // 10 + 7.5
        {kValues[0], kValues[0], kBodies[3], "kind 0 flags 0 1.5 | "},    // 10 - 8.5
        {kValues[2], kValues[0], kBodies[7], "string ab | "},
        {kValues[0], kValues[2], kBodies[8], "string ab | "},            // argument 0 is pushed last
        {kValues[0], kValues[0], kBodies[9], "kind 0 flags 0 2 | "},      // 8.5 is not below 5
        {kValues[0], kValues[0], kBodies[10], "kind 0 flags 0 25.5 | "},
        {kValues[7], kValues[0], kBodies[11], "kind 0 flags 0 5 | "},      // the flags stay with the value
        {kValues[0], kValues[2], kBodies[12], "string keep | "},
        {kValues[0], kValues[2], kBodies[13], "kind 5 flags 0 0 | "},     // no ret.v: undefined
        {kValues[3], kValues[0], kBodies[2], "kind 0 flags 0 16 | "},      // 10 + an int32 6
        {kValues[2], kValues[2], kBodies[15], "string ab | "},            // the first string's copy freed
        {kValues[2], kValues[0], kBodies[15], "kind 0 flags 0 7.5 | "},
        {kValues[0], kValues[2], kBodies[16], "kind 0 flags 0 7.5 | "},
        {kValues[2], kValues[0], kBodies[17], "string ab | "},
        {kValues[2], kValues[2], kBodies[18], "kind 0 flags 0 -0.5 | "},
        {kValues[2], kValues[7], kBodies[19], "kind 0 flags 7 2 | "},  // the global keeps its flags
        {kValues[0], kValues[0], kBodies[4], "kind 0 flags 0 15 | "},     // 7.5 + 7.5
        {kValues[2], kValues[2], kBodies[4], "string abab | "},
        {kValues[0], kValues[0], kBodies[5], "kind 0 flags 0 16 | "},     // 7.5 + 8.5
        {kValues[0], kValues[2], kBodies[6], "kind 0 flags 0 18.5 | "},   // 10 + 8.5 over a string
        {kValues[2], kValues[2], kBodies[20], "kind 0 flags 0 10 | "},
        {kValues[2], kValues[0], kBodies[21], "string ab | "},            // three locals, the first's value
        {kValues[7], kValues[0], kBodies[22], "kind 0 flags 0 13 | "},     // 2 with flags + 11: a plain sum
        {kValues[0], kValues[0], kBodies[22], "kind 0 flags 0 18.5 | "},   // 7.5 + 11
        {kValues[7], kValues[0], kBodies[23], "kind 0 flags 0 78.5 | "},   // 9 + 10 + 7 * 8.5
        {kValues[0], kValues[0], kBodies[23], "kind 0 flags 0 36.5 | "},   // 9.5 + 10 + 2 * 8.5
    };
    for (const Case& c : cases) EXPECT_EQ(Both(Program(c.a, c.b, c.body)), c.expected) << c.body;
}

TEST_F(InterpBuiltinCall, ArgumentErrorsAreReportedAlike) {
    // Undefined where a number is wanted: the built-in's own report, in both loops alike.
    for (const char* body : {kBodies[1], kBodies[3], kBodies[6], kBodies[9], kBodies[14]}) {
        std::string out = Both(Program(kValues[4], kValues[0], body));
        EXPECT_NE(out.find("t_real1 argument 1 incorrect type"), std::string::npos) << out;
    }
}

TEST_F(InterpBuiltinCall, ReferencesOfDroppedResultsAndArgumentsGoOnce) {
    // A string local passed a thousand times and its copies dropped: the local's text keeps one
    // reference at the end.
    const std::string loop = R"(
.code t locals=3
    push.s "text"
    conv.s.v
    pop.v.v local.0
    push.i.e 0
    conv.i.v
    pop.v.v local.1
top:
    push.l.v local.1
    push.i 1000
    set.i.v lt
    bf done
    push.l.v local.0
    push.l.v local.1
    call.i t_first 2
    popz.v
    push.l.v local.1
    push.l.v local.0
    call.i t_first 2
    popz.v
    push.l.v local.1
    push.i.e 1
    add.i.v
    pop.v.v local.1
    b top
done:
    push.l.v local.0
    ret.v
)";
    for (bool debugLoop : {false, true}) {
        g_VMDebuggerAttached = debugLoop;
        RValue r = Run(loop);
        g_VMDebuggerAttached = false;
        ASSERT_EQ(RValue_Kind(&r), VALUE_STRING);
        EXPECT_STREQ(RValue_GetString(&r), "text");
        EXPECT_EQ(r.pRefString->m_refCount, 1);
        RValue_Release(&r);
    }
}

TEST_F(InterpBuiltinCall, StringsAndArraysAmongTheArgumentsAreReleasedOnce) {
    // Two strings and an array as the arguments in each order (the array first, between and
    // last, and in calls of two), passed five hundred times with the result, a copy of the first,
    // dropped: at the end each local's value holds its one reference.
    const char* const orders[] = {
        "push.l.v local.2\npush.l.v local.1\npush.l.v local.0\ncall.i t_first 3",
        "push.l.v local.2\npush.l.v local.0\npush.l.v local.1\ncall.i t_first 3",
        "push.l.v local.1\npush.l.v local.2\npush.l.v local.0\ncall.i t_first 3",
        "push.l.v local.0\npush.l.v local.1\ncall.i t_first 2",
        "push.l.v local.1\npush.l.v local.0\ncall.i t_first 2",
        // a number constant between them, pushed on its own
        "push.l.v local.1\npush.d 2.5\nconv.d.v\npush.l.v local.0\npush.l.v local.2\ncall.i t_first 4",
    };
    for (const char* order : orders) {
        for (int returned = 0; returned < 3; ++returned) {
            const std::string text =
                ".code t locals=4\npush.s \"text\"\nconv.s.v\npop.v.v local.0\npush.d 4\nconv.d.v\n"
                "call.i t_array 1\npop.v.v local.1\npush.s \"more\"\nconv.s.v\npop.v.v local.2\n"
                "push.i.e 0\nconv.i.v\npop.v.v local.3\ntop:\npush.l.v local.3\npush.i 500\n"
                "set.i.v lt\nbf done\n" +
                std::string(order) +
                "\npopz.v\npush.l.v local.3\npush.i.e 1\nadd.i.v\npop.v.v local.3\nb top\ndone:\n"
                "push.l.v local." +
                std::to_string(returned) + "\nret.v";
            for (bool debugLoop : {false, true}) {
                g_VMDebuggerAttached = debugLoop;
                RValue r = Run(text);
                g_VMDebuggerAttached = false;
                if (returned == 1) {
                    ASSERT_EQ(RValue_Kind(&r), VALUE_ARRAY) << order;
                    EXPECT_EQ(r.pRefArray->refCount, 1) << order;
                } else {
                    ASSERT_EQ(RValue_Kind(&r), VALUE_STRING) << order;
                    EXPECT_STREQ(RValue_GetString(&r), returned == 0 ? "text" : "more") << order;
                    EXPECT_EQ(r.pRefString->m_refCount, 1) << order;
                }
                RValue_Release(&r);
            }
        }
    }
}

TEST_F(InterpBuiltinCall, AStringWhoseLastReferenceIsAnArgumentOrTheDroppedResultIsFreed) {
    // A string made by a concatenation, held by nothing but the pushed argument, passed five
    // hundred times: to a built-in that keeps nothing of it (the argument's release frees it) and
    // to one that answers a copy, which is dropped (the result's drop frees it). Both loops end
    // with as many strings alive as they began with, and the run's answer (the last string made
    // and kept) says the loop ran.
    for (const char* call : {"call.i t_flags 1", "call.i t_first 1"}) {
        const std::string text =
            ".code t locals=1\npush.i.e 0\nconv.i.v\npop.v.v local.0\ntop:\npush.l.v local.0\npush.i 500\n"
            "set.i.v lt\nbf done\npush.s \"made \"\nconv.s.v\npush.s \"text\"\nconv.s.v\nadd.v.v\n" +
            std::string(call) +
            "\npopz.v\npush.l.v local.0\npush.i.e 1\nadd.i.v\npop.v.v local.0\nb top\ndone:\n"
            "push.s \"made \"\nconv.s.v\npush.s \"text\"\nconv.s.v\nadd.v.v\nret.v";
        for (bool debugLoop : {false, true}) {
            const int32_t live = RefString_LiveCount();
            g_VMDebuggerAttached = debugLoop;
            RValue r = Run(text);
            g_VMDebuggerAttached = false;
            ASSERT_EQ(RValue_Kind(&r), VALUE_STRING) << call << debugLoop;
            EXPECT_STREQ(RValue_GetString(&r), "made text") << call << debugLoop;
            EXPECT_EQ(r.pRefString->m_refCount, 1) << call << debugLoop;
            RValue_Release(&r);
            // (The code's own texts are made on first use and kept with the code: those two at most.)
            EXPECT_LE(RefString_LiveCount(), live + 2) << call << debugLoop;
            EXPECT_GE(RefString_LiveCount(), live) << call << debugLoop;
        }
    }
}

TEST_F(InterpBuiltinCall, AnUnsetLocalAmongTheArgumentsIsReportedAlike) {
    // Local 3 is never set: pushed beside a string and a real local, before and after them.
    for (const char* pushes : {"push.l.v local.3\npush.l.v local.0\npush.l.v local.1",
                               "push.l.v local.0\npush.l.v local.1\npush.l.v local.3",
                               "push.l.v local.1\npush.l.v local.3"}) {
        const std::string text = ".code t locals=4\npush.s \"ab\"\nconv.s.v\npop.v.v local.0\npush.d 2\nconv.d.v\n"
                                 "pop.v.v local.1\n" + std::string(pushes) + "\ncall.i t_digits 2\npopz.v\npush.l.v local.0\nret.v";
        const std::string out = Both(text);
        EXPECT_NE(out.find("not set"), std::string::npos) << out;
    }
}

TEST_F(InterpBuiltinCall, ConstantsAndGlobalsArePassedInOrder) {
    // t_digits writes its arguments as digits, the first (pushed last) first.
    struct Case {
        const char* pushes;
        const char* argc;
        const char* expected;
    };
    const Case cases[] = {
        {"push.i.e 1\nconv.i.v\npush.g.v global.1\npush.l.v local.2", "3", "kind 0 flags 0 1031 | "},
        {"push.l.v local.2\npush.d 2\nconv.d.v\npush.g.v global.1", "3", "kind 0 flags 0 330 | "},
        {"push.g.v global.1\npush.g.v global.1\npush.i 4\nconv.i.v", "3", "kind 0 flags 0 433 | "},
        // four pushes: the last three go with the call, the first beneath them on its own
        {"push.i.e 5\nconv.i.v\npush.i.e 6\nconv.i.v\npush.g.v global.1\npush.i.e 1\nconv.i.v", "4",
         "kind 0 flags 0 1365 | "},
        // a constant of each kind pushed before a text, which the call's step does not take: the
        // text's digit reads 0
        {"push.d 7\nconv.d.v\npush.s \"ab\"\nconv.s.v\npush.g.v global.1", "3", "kind 0 flags 0 307 | "},
        {"push.i 8\nconv.i.v\npush.s \"ab\"\nconv.s.v\npush.g.v global.1", "3", "kind 0 flags 0 308 | "},
        {"push.i.e 9\nconv.i.v\npush.s \"ab\"\nconv.s.v\npush.g.v global.1", "3", "kind 0 flags 0 309 | "},
    };
    for (const Case& c : cases) {
        const std::string body = "push.i.e 3\nconv.i.v\npop.v.v global.1\n" + std::string(c.pushes) + "\ncall.i t_digits " +
                                 c.argc + "\nret.v";
        EXPECT_EQ(Both(Program(kValues[0], kValues[0], body)), c.expected) << body;
    }
}

TEST_F(InterpBuiltinCall, AnUnsetGlobalAmongTheArgumentsIsReportedAlike) {
    // Global 3 is never set: beside a constant and a local, and as the only push.
    for (const char* pushes : {"push.g.v global.3\npush.i.e 1\nconv.i.v\npush.l.v local.0",
                               "push.l.v local.0\npush.d 2\nconv.d.v\npush.g.v global.3", "push.g.v global.3"}) {
        const std::string text = ".code t locals=1\npush.d 2\nconv.d.v\npop.v.v local.0\n" + std::string(pushes) +
                                 "\ncall.i t_first 1\npopz.v\npush.l.v local.0\nret.v";
        const std::string out = Both(text);
        EXPECT_NE(out.find("not set"), std::string::npos) << out;
    }
}

TEST_F(InterpBuiltinCall, CallsAtEveryDistanceFromTheEndOfTheStacksRoom) {
    // k values pushed first bring the call's pushes nearer and nearer the low-water mark of a
    // run's first stack block (twice the first growth step, with the frame at its top), and past
    // it: wherever they fall, the call and its result are as they are in the debug loop (what
    // the call leaves added to the one beneath it).
    struct Shape {
        const char* call;
        int left;  // values the call leaves: its result and those beneath its arguments
        double sum;
    };
    const Shape shapes[] = {
        {"push.l.v local.0\ncall.i t_first 1", 1, 7.5},
        {"push.l.v local.2\npush.l.v local.0\ncall.i t_first 2", 1, 7.5},
        {"push.l.v local.2\npush.l.v local.1\npush.l.v local.0\ncall.i t_first 3", 1, 7.5},
        {"push.l.v local.2\npush.l.v local.0\ncall.i t_first 1", 2, 17.5},
        {"push.l.v local.2\npush.l.v local.1\npush.l.v local.0\ncall.i t_first 2", 2, 17.5},
        {"push.l.v local.2\npush.l.v local.1\npush.l.v local.0\ncall.i t_first 2\nadd.v.v\npop.v.v local.2\n"
         "push.l.v local.2",
         1, 17.5},
        {"push.l.v local.2\npush.i.e 3\nconv.i.v\npush.l.v local.0\ncall.i t_first 3", 1, 7.5},
        {"push.l.v local.2\npush.l.v local.1\npush.l.v local.0\ncall.i t_first 3\npopz.v\npush.i.e 0\nconv.i.v", 1, 0},
    };
    const int room = (2 * VM_STACK_INITIAL - VM_STACK_LOW_WATER) / 16;
    for (const Shape& shape : shapes) {
        for (int k = room - 24; k < room; ++k) {
            // k ones: a one whose copies double, then copies of sixteen and of one (each copy
            // grows the stack only when the low-water mark is that near), the call, and the sum
            // of what it leaves
            std::string body = "push.i.e 1\nconv.i.v\n";
            int ones = 1;
            for (; ones < 512; ones *= 2) body += "dup.v " + std::to_string(ones - 1) + "\n";
            for (; ones + 32 <= k; ones += 16) body += "dup.v 15\n";
            for (; ones < k; ++ones) body += "dup.v 0\n";
            body += std::string(shape.call) + "\n";
            for (int i = 1; i < shape.left + 1; ++i) body += "add.v.v\n";
            body += "ret.v";
            char expected[96];
            std::snprintf(expected, sizeof expected, "kind 0 flags 0 %.17g | ", 1 + shape.sum);
            ASSERT_EQ(Both(Program(kValues[0], kValues[0], body)), expected) << shape.call << " after " << k;
        }
    }
}

TEST_F(InterpBuiltinCall, ABuiltinThatMovesTheStackFindsItsArgumentsAndResultWhereTheyWent) {
    // The block moves while the built-in runs: its arguments are released and its result placed
    // in the new block, whatever the call's shape and whatever the locals hold.
    const char* const bodies[] = {
        "push.l.v local.0\ncall.i t_grow 1\nret.v",
        "push.l.v local.1\npush.l.v local.0\ncall.i t_grow 2\npopz.v\npush.l.v local.0\nret.v",
        "push.l.v local.2\npush.l.v local.1\npush.l.v local.0\ncall.i t_grow 3\nret.v",
        "push.l.v local.2\npush.l.v local.0\ncall.i t_grow 1\nadd.v.v\npop.v.v local.2\npush.l.v local.2\nret.v",
        "push.l.v local.2\npush.l.v local.1\npush.l.v local.0\ncall.i t_grow 2\nadd.v.v\nret.v",
        "push.l.v local.2\npush.i.e 3\nconv.i.v\npush.l.v local.0\ncall.i t_grow 3\nret.v",
    };
    const struct {
        const char* value;
        const char* expected[6];
    } cases[] = {
        {kValues[0], {"kind 0 flags 0 7.5 | ", "kind 0 flags 0 7.5 | ", "kind 0 flags 0 7.5 | ", "kind 0 flags 0 17.5 | ",
                      "kind 0 flags 0 17.5 | ", "kind 0 flags 0 7.5 | "}},
        // (a real added to a string: the error is the same in both loops)
        {kValues[2], {"string ab | ", "string ab | ", "string ab | ", "", "", "string ab | "}},
    };
    for (const auto& c : cases)
        for (size_t i = 0; i < std::size(bodies); ++i) {
            const std::string out = Both(Program(c.value, c.value, bodies[i]));
            if (c.expected[i][0] != '\0') {
                EXPECT_EQ(out, c.expected[i]) << bodies[i];
            }
        }
    // A string local passed to the call, its copy dropped, keeps one reference at the end.
    RValue r = Run(Program(kValues[2], kValues[0],
                           "push.l.v local.1\npush.l.v local.0\ncall.i t_grow 2\npopz.v\npush.l.v local.0\nret.v"));
    ASSERT_EQ(RValue_Kind(&r), VALUE_STRING);
    EXPECT_EQ(r.pRefString->m_refCount, 1);
    RValue_Release(&r);
}
