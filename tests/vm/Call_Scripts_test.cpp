// Scripts calling scripts and built-ins with arguments and return values, in code loaded from a
// game file (functions bound by name through the function chunk).
#include "CodeGame_Fixture.h"

namespace {

class CallScripts : public CodeGameTest {
protected:
    // The result of calling script name (its kind, and the number or text it holds) and the
    // report, run in the plain loop or in the debug loop.
    std::string Outcome(const char* name, bool debugLoop) {
        console.text.clear();
        Error_Reset();
        g_VMDebuggerAttached = debugLoop;
        RValue r = Call(name);
        g_VMDebuggerAttached = false;
        std::string out = "kind " + std::to_string(RValue_Kind(&r));
        if (RValue_Kind(&r) == VALUE_REAL) out += " " + std::to_string(r.val);
        if (RValue_Kind(&r) == VALUE_STRING) out += std::string(" ") + RValue_GetString(&r);
        RValue_Release(&r);
        return out + " | " + console.text;
    }
};

const char* kScripts = R"(
.code fib_code
    push.v self.$argument0
    push.i 2
    set.i.v lt
    bf recurse
    push.v self.$argument0
    ret.v
recurse:
    push.v self.$argument0
    push.i 1
    sub.i.v
    call.i fib 1
    push.v self.$argument0
    push.i 2
    sub.i.v
    call.i fib 1
    add.v.v
    ret.v
.code outer_code
    push.d 8
    conv.d.v
    push.d 7
    conv.d.v
    call.i inner 2
    call.i t_log 1
    popz.v
    push.v self.$argument_count
    call.i t_log 1
    popz.v
    push.d 8
    conv.d.v
    push.d 7
    conv.d.v
    push.i.e 2
    conv.i.v
    call.i script_execute 3
    popz.v
    exit.i
.code inner_code
    push.v self.$argument1
    push.v self.$argument0
    push.v self.$argument_count
    call.i t_log 3
    ret.v
.code noret_code
    push.d 5
    conv.d.v
    popz.v
.code callnoret_code
    call.i noret 0
    ret.v
.code text_code
    push.s "done"
    conv.s.v
    ret.v
.code digits_code
    push.d 3
    conv.d.v
    push.d 2
    conv.d.v
    push.d 1
    conv.d.v
    call.i t_digits 3
    ret.v
)";

void AddScripts(GameCodeDesc& code) {
    code.assembly = kScripts;
    code.scripts = {{"fib", "fib_code"}, {"outer", "outer_code"}, {"inner", "inner_code"},
                    {"noret", "noret_code"}, {"callnoret", "callnoret_code"}, {"text", "text_code"}, {"digits", "digits_code"}};
}

TEST_F(CallScripts, RecursiveScriptCalls) {
    AddScripts(code);
    ASSERT_TRUE(Load()) << loadError;
    EXPECT_EQ(CallReal("fib", {15}), 610);
    EXPECT_EQ(CallReal("fib", {1}), 1);
    EXPECT_EQ(console.text, "");
}

TEST_F(CallScripts, ArgumentsCountsAndResults) {
    AddScripts(code);
    ASSERT_TRUE(Load()) << loadError;
    CallReal("outer");
    // inner logs (argument_count, argument0, argument1) and returns the count of what it
    // logged; outer logs that, then its own argument_count after the call returned, then
    // script_execute(inner, 7, 8) enters inner with the two arguments after the index.
    EXPECT_EQ(CodeGameLog(), (std::vector<double>{2, 7, 8, 3, 0, 2, 7, 8})) << console.text;
    // A script without "ret" gives the real 0; "ret" of a string gives the string.
    EXPECT_EQ(CallReal("callnoret"), 0);
    RValue s = Call("text");
    ASSERT_EQ(RValue_Kind(&s), VALUE_STRING);
    EXPECT_STREQ(RValue_GetString(&s), "done");
    RValue_Release(&s);
    // A built-in call with three arguments leaves only its result (t_digits: 1, 2, 3 -> 123).
    EXPECT_EQ(CallReal("digits"), 123);
}

// A caller that watches errors silently (as the watch evaluation does) installs its own stop
// hook; the runs it starts keep it, so the hook sees the error that stops the code.
TEST_F(CallScripts, TheStopHookOfTheCallerSurvivesTheRun) {
    static int stops;
    stops = 0;
    struct Restore {
        ~Restore() {
            g_ErrorStopContext = VM_StopContext;
            Error_Suppressed = false;
        }
    } restore;
    code.assembly = R"(
.code failing_code locals=1
    push.d 1
    conv.d.v
    call.i t_log 1
    popz.v
    push.l.v local.0
    call.i t_log 1
    popz.v
    exit.i
)";
    code.scripts = {{"failing", "failing_code"}};
    ASSERT_TRUE(Load()) << loadError;
    g_ErrorStopContext = [](VMContext* context) {
        ++stops;
        VM_StopContext(context);
    };
    Error_Suppressed = true;
    CallReal("failing");
    CallReal("failing");
    EXPECT_EQ(stops, 2);
    EXPECT_TRUE(Error_CodeFailed);
    EXPECT_EQ(CodeGameLog(), (std::vector<double>{1, 1}));
    EXPECT_EQ(console.text, "");
}

// 500000 is the first extension function, not a script; 499999 is script_execute.
TEST_F(CallScripts, FunctionIdRanges) {
    static std::vector<int32_t> called;
    called.clear();
    g_VMHooks.extensionCall = [](int32_t id, int32_t argc, RValue*, RValue* result) {
        called.push_back(id);
        RValue_SetReal(result, 1000 + argc);
        return id < 2;
    };
    code.assembly = R"(
.code ext0
    call.i 500000 0
    ret.v
.code ext1
    push.d 4
    conv.d.v
    call.i 500001 1
    ret.v
.code ext9
    call.i 500009 0
    ret.v
.code missing
    call.i 100077 0
    ret.v
)";
    code.scripts = {{"ext0", "ext0"}, {"ext1", "ext1"}, {"ext9", "ext9"}, {"missing", "missing"}};
    ASSERT_TRUE(Load()) << loadError;
    EXPECT_EQ(CallReal("ext0"), 1000);
    EXPECT_EQ(CallReal("ext1"), 1001);
    EXPECT_EQ(called, (std::vector<int32_t>{0, 1}));
    console.text.clear();
    Error_Reset();
    CallReal("ext9");
    EXPECT_NE(console.text.find("DoCall :: call to unknown extension function 9"), std::string::npos) << console.text;
    console.text.clear();
    Error_Reset();
    CallReal("missing");
    EXPECT_NE(console.text.find("call to non-existent script"), std::string::npos) << console.text;
    g_VMHooks.extensionCall = nullptr;
}

}  // namespace

// An argument read followed by a constant operation runs as one step in the plain loop; the
// debug loop runs each word. Both must give the same result and the same report whatever the
// argument holds, and when the argument was not passed.
TEST_F(CallScripts, ArgumentWithAConstantGivesTheSameOutcomeInBothLoops) {
    code.assembly = R"(
.code argops_code
    push.v self.$argument0
    push.i 2
    set.i.v lt
    bf big
    push.v self.$argument0
    push.i.e 1
    sub.i.v
    ret.v
big:
    push.v self.$argument0
    push.d 0.5
    mul.d.v
    ret.v
.code second_code
    push.v self.$argument1
    push.i.e 1
    add.i.v
    ret.v
.code real_code
    push.d 7
    conv.d.v
    call.i argops 1
    ret.v
.code small_code
    push.d 1
    conv.d.v
    call.i argops 1
    ret.v
.code string_code
    push.s "ab"
    conv.s.v
    call.i argops 1
    ret.v
.code missing_code
    push.d 100
    conv.d.v
    push.d 4
    conv.d.v
    call.i second 1
    ret.v
)";
    code.scripts = {{"argops", "argops_code"}, {"second", "second_code"}, {"real", "real_code"},
                    {"small", "small_code"}, {"string", "string_code"}, {"missing", "missing_code"}};
    ASSERT_TRUE(Load()) << loadError;
    for (const char* name : {"real", "small", "string", "missing"}) {
        std::string plain = Outcome(name, false);
        EXPECT_EQ(plain, Outcome(name, true)) << name;
    }
    EXPECT_EQ(CallReal("real"), 3.5);
    EXPECT_EQ(CallReal("small"), 0);
    // argument1 was not passed (the real just above the arguments is the caller's own value):
    // it reads as undefined, whatever lies there.
    std::string missing = Outcome("missing", false);
    EXPECT_NE(missing.find("undefined value"), std::string::npos) << missing;
    EXPECT_NE(missing.find("missing_code"), std::string::npos) << missing;  // the calling frame
}

// An argument read on its own is one pre-decoded step in the plain loop: a plain value is
// copied, a string, an argument that was not passed and the arguments after a nested call
// returned give what the debug loop gives.
TEST_F(CallScripts, ArgumentReadsGiveTheSameOutcomeInBothLoops) {
    code.assembly = R"(
.code echo_code
    push.v self.$argument0
    ret.v
.code echo1_code
    push.v self.$argument1
    ret.v
.code pair_code
    push.v self.$argument1
    push.v self.$argument0
    sub.v.v
    ret.v
.code nested_code
    push.d 1
    conv.d.v
    call.i echo 1
    popz.v
    push.v self.$argument0
    ret.v
.code real_code
    push.d 7
    conv.d.v
    call.i echo 1
    ret.v
.code string_code
    push.s "ab"
    conv.s.v
    call.i echo 1
    ret.v
.code missing_code
    push.d 5
    conv.d.v
    call.i echo1 1
    ret.v
.code pairs_code
    push.d 3
    conv.d.v
    push.d 10
    conv.d.v
    call.i pair 2
    ret.v
.code nesting_code
    push.d 42
    conv.d.v
    call.i nested 1
    ret.v
)";
    code.scripts = {{"echo", "echo_code"},       {"echo1", "echo1_code"},     {"pair", "pair_code"},
                    {"nested", "nested_code"},   {"real", "real_code"},       {"string", "string_code"},
                    {"missing", "missing_code"}, {"pairs", "pairs_code"},     {"nesting", "nesting_code"}};
    ASSERT_TRUE(Load()) << loadError;
    for (const char* name : {"real", "string", "missing", "pairs", "nesting"}) {
        std::string plain = Outcome(name, false);
        EXPECT_EQ(plain, Outcome(name, true)) << name;
    }
    EXPECT_EQ(Outcome("real", false), "kind 0 7.000000 | ");
    EXPECT_EQ(Outcome("string", false), "kind 1 ab | ");
    EXPECT_EQ(Outcome("pairs", false), "kind 0 -7.000000 | ");  // argument1 - argument0
    EXPECT_EQ(Outcome("nesting", false), "kind 0 42.000000 | ");
    EXPECT_EQ(Outcome("missing", false), "kind 5 | ");  // an argument not passed reads as undefined
}

namespace {

// Script calls whose call site remembers its callee: what a script id leads to may change
// while the caller runs (another script look-up, code records replaced during a call), and
// string arguments are released on return. Both loops give the same log and result.
class CallSites : public CallScripts {
protected:
    static int32_t& Redirect() {
        static int32_t index = -1;
        return index;
    }
    // Every script id leads to script Redirect() from now on.
    static CCode* RedirectedLookup(int32_t, const char** name) {
        CScript* s = Script_GetByIndex(Redirect());
        if (s != nullptr && name != nullptr) *name = s->Name();
        return s != nullptr ? s->GetCode() : nullptr;
    }
    static void Relookup(RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
        Redirect() = static_cast<int32_t>(args[0].val);
        g_VMHooks.scriptCode = RedirectedLookup;
        RValue_SetReal(r, 0);
    }
    static void Changed(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
        VM_CodeChanged();
        RValue_SetReal(r, 0);
    }
    void AddBuiltins() override {
        Function_Add("t_relookup", Relookup, 1, 0);
        Function_Add("t_changed", Changed, 0, 0);
    }
    // The log and outcome of script name in one loop; the script look-up is the game's again
    // afterwards.
    std::string Run(const char* name, bool debugLoop) {
        CodeGameLog().clear();
        std::string out = Outcome(name, debugLoop);
        g_VMHooks.scriptCode = Script_CodeOf;
        std::string log;
        for (double d : CodeGameLog()) log += std::to_string(static_cast<int>(d)) + " ";
        return log + "| " + out;
    }
    // Each script gives the same log and outcome in the debug loop as in the plain loop, and
    // again in the plain loop with every callee remembered.
    void ExpectSameInBothLoops(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const std::string plain = Run(name, false);
            EXPECT_EQ(Run(name, true), plain) << name;
            EXPECT_EQ(Run(name, false), plain) << name;
        }
    }
};

// Assembly of a loop over local 0 (0, 1, ... n - 1) around body, at label.
std::string CountedLoop(const std::string& label, int n, const std::string& body) {
    return "    push.i.e 0\n    conv.i.v\n    pop.v.v local.0\n" + label + ":\n" + body +
           "    push.l.v local.0\n    push.i.e 1\n    add.i.v\n    pop.v.v local.0\n"
           "    push.l.v local.0\n    push.i.e " + std::to_string(n) + "\n    set.i.v lt\n    bt " + label + "\n";
}

TEST_F(CallSites, RememberedCalleesFollowChangesAndReleaseArguments) {
    code.assembly = R"(
.code one_code
    push.i.e 1
    conv.i.v
    ret.v
.code two_code
    push.i.e 2
    conv.i.v
    ret.v
.code bump_code
    call.i t_changed 0
    popz.v
    push.v self.$argument0
    push.i.e 1
    add.i.v
    ret.v
.code pick_code
    push.v self.$argument1
    ret.v
.code twice_code locals=1
    push.v self.$argument0
    pop.v.v local.0
    push.l.v local.0
    push.l.v local.0
    add.v.v
    ret.v
.code swap_code locals=1
)" + CountedLoop("top", 4, R"(    call.i one 0
    call.i t_log 1
    popz.v
    push.l.v local.0
    push.i.e 1
    set.i.v eq
    bf skip
    push.i.e 1
    conv.i.v
    call.i t_relookup 1
    popz.v
skip:
)") + R"(    exit.i
.code bumps_code locals=1
)" + CountedLoop("again", 3, R"(    push.l.v local.0
    call.i bump 1
    call.i t_log 1
    popz.v
)") + R"(    push.i.e 9
    conv.i.v
    ret.v
.code strings_code locals=1
)" + CountedLoop("more", 3, R"(    push.s "b"
    conv.s.v
    push.s "a"
    conv.s.v
    call.i pick 2
    popz.v
    push.l.v local.0
    call.i twice 1
    call.i t_log 1
    popz.v
)") + R"(    push.s "d"
    conv.s.v
    push.s "c"
    conv.s.v
    call.i pick 2
    ret.v
)";
    code.scripts = {{"one", "one_code"},   {"two", "two_code"},     {"bump", "bump_code"},
                    {"pick", "pick_code"}, {"twice", "twice_code"}, {"swap", "swap_code"},
                    {"bumps", "bumps_code"}, {"strings", "strings_code"}};
    ASSERT_TRUE(Load()) << loadError;
    // The site calls one twice, then every script id leads to two.
    const std::string swap = Run("swap", false);
    EXPECT_EQ(swap, "1 1 2 2 | kind 5 | ");  // exit leaves no result
    EXPECT_EQ(Run("swap", true), swap);
    EXPECT_EQ(Run("swap", false), swap);  // the remembered callee of the first run is not trusted
    // The code records change during each call: the caller goes on where it was.
    const std::string bumps = Run("bumps", false);
    EXPECT_EQ(bumps, "1 2 3 | kind 0 9.000000 | ");
    EXPECT_EQ(Run("bumps", true), bumps);
    // Strings passed and not returned are released; the one returned reaches the caller. The
    // loop also calls twice(i), whose local the remembered call sets up: 0, 2, 4.
    const std::string strings = Run("strings", false);
    EXPECT_EQ(strings, "0 2 4 | kind 1 d | ");
    EXPECT_EQ(Run("strings", true), strings);
}

// A script whose entry lies past the first of its words (an entry inside a block of words it
// shares) starts there on every call, with its callee remembered or not.
TEST_F(CallSites, RememberedCalleesStartAtTheirEntry) {
    code.assembly = R"(
.code late_code
    push.i.e 7
    conv.i.v
    ret.v
    push.v self.$argument0
    push.i.e 1
    add.i.v
    ret.v
.code calls_code locals=1
)" + CountedLoop("top", 3, R"(    push.l.v local.0
    call.i late 1
    call.i t_log 1
    popz.v
)") + R"(    exit.i
)";
    code.scripts = {{"late", "late_code"}, {"calls", "calls_code"}};
    ASSERT_TRUE(Load()) << loadError;
    CCode* late = nullptr;
    for (int32_t i = 0; Script_GetByIndex(i) != nullptr; ++i)
        if (std::string(Script_GetByIndex(i)->Name()) == "late") late = Script_GetByIndex(i)->GetCode();
    ASSERT_NE(late, nullptr);
    late->startOffset = 12;  // past push.i.e, conv.i.v and ret.v
    ExpectSameInBothLoops({"calls"});
    EXPECT_EQ(Run("calls", false), "1 2 3 | kind 5 | ");
}

}  // namespace

// A script that returns an argument (push.v self.argumentN, ret.v) or a real it has just
// computed (add.v.v, ret.v) returns it at once in the plain loop; at the top of a run (no
// caller) the words run as usual. Both loops give the same outcome.
TEST_F(CallScripts, ReturnsOfAnArgumentOrAResultGiveTheSameOutcomeInBothLoops) {
    AddScripts(code);
    code.assembly += R"(
.code fib10_code
    push.i.e 10
    conv.i.v
    call.i fib 1
    ret.v
.code echo_code
    push.v self.$argument0
    ret.v
.code sum_code
    push.d 1.5
    conv.d.v
    push.d 2
    conv.d.v
    add.v.v
    ret.v
.code calls_code
    push.s "s"
    conv.s.v
    call.i echo 1
    popz.v
    call.i sum 0
    push.d 4
    conv.d.v
    call.i echo 1
    add.v.v
    ret.v
)";
    code.scripts.insert(code.scripts.end(),
                        {{"fib10", "fib10_code"}, {"echo", "echo_code"}, {"sum", "sum_code"}, {"calls", "calls_code"}});
    ASSERT_TRUE(Load()) << loadError;
    const std::pair<const char*, const char*> cases[] = {
        {"fib10", "kind 0 55.000000 | "},
        {"echo", "kind 5 | "},  // at the top, with no argument passed
        {"sum", "kind 0 3.500000 | "},
        {"calls", "kind 0 7.500000 | "},  // a string argument returned and dropped, then sum + 4
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(Outcome(name, false), expected) << name;
        EXPECT_EQ(Outcome(name, true), expected) << name;
    }
}

// What a caller does with a call's result and how it passes arguments, in the shapes compiled
// code has: a result stored into a local, combined with a constant or a value, dropped, or
// returned again; a local or argument with a constant passed as the last argument; scripts that
// end with exit or at the end of their words; recursion deep enough to grow the value stack.
// The plain loop runs these through the remembered call and the return to the caller's records;
// both loops give the same log, result and report.
TEST_F(CallSites, CallResultsAndArgumentShapesGiveTheSameOutcomeInBothLoops) {
    code.assembly = R"(
.code inc_code
    push.v self.$argument0
    push.i.e 1
    add.i.v
    ret.v
.code plus2_code
    push.v self.$argument0
    push.i.e 1
    add.i.v
    call.i inc 1
    ret.v
.code quiet_code
    push.v self.$argument0
    call.i t_log 1
    popz.v
    exit.i
.code falls_code
    push.d 5
    conv.d.v
    popz.v
.code word_code
    push.s "w"
    conv.s.v
    ret.v
.code down_code
    push.v self.$argument0
    push.i.e 1
    set.i.v lt
    bf deeper
    push.i.e 0
    conv.i.v
    ret.v
deeper:
    push.v self.$argument0
    push.i.e 1
    sub.i.v
    call.i down 1
    push.i.e 1
    add.i.v
    ret.v
.code uses_code locals=1
    push.d 4
    conv.d.v
    call.i inc 1
    pop.v.v local.0
    push.l.v local.0
    push.i.e 1
    add.i.v
    call.i inc 1
    push.i.e 2
    mul.i.v
    call.i t_log 1
    popz.v
    push.l.v local.0
    call.i quiet 1
    push.i.e 3
    add.i.v
    call.i t_log 1
    popz.v
    push.v self.$argument_count
    call.i t_log 1
    popz.v
    call.i falls 0
    popz.v
    call.i word 0
    popz.v
    push.l.v local.0
    call.i inc 1
    popz.v
    push.l.v local.0
    push.l.v local.0
    call.i plus2 1
    sub.v.v
    call.i t_log 1
    popz.v
    push.l.v local.0
    push.i.e 1
    sub.i.v
    call.i t_log 1
    popz.v
    push.i 3000
    conv.i.v
    call.i down 1
    call.i t_log 1
    popz.v
    push.d 10
    conv.d.v
    call.i plus2 1
    ret.v
.code stringarg_code
    push.s "ab"
    conv.s.v
    call.i plus2 1
    ret.v
.code stringsum_code
    call.i word 0
    push.d 1
    conv.d.v
    call.i inc 1
    add.v.v
    ret.v
.code falls_sum_code
    call.i falls 0
    push.d 7
    conv.d.v
    call.i quiet 1
    add.v.v
    ret.v
)";
    code.scripts = {{"inc", "inc_code"},       {"plus2", "plus2_code"},         {"quiet", "quiet_code"},
                    {"falls", "falls_code"},   {"word", "word_code"},           {"down", "down_code"},
                    {"uses", "uses_code"},     {"stringarg", "stringarg_code"}, {"stringsum", "stringsum_code"},
                    {"fallsum", "falls_sum_code"}};
    ASSERT_TRUE(Load()) << loadError;
    // inc(inc(4) + 1) * 2; quiet(5) logs 5 and gives 0, + 3; the caller's argument count after
    // that return; local - plus2(local); local - 1 passed to a built-in; down(3000); plus2(10).
    EXPECT_EQ(Run("uses", false), "14 5 3 0 -2 4 3000 | kind 0 12.000000 | ");
    EXPECT_EQ(Run("fallsum", false), "7 | kind 0 0.000000 | ");
    ExpectSameInBothLoops({"uses", "stringarg", "stringsum", "fallsum"});
    // A string where a number is added reports in the callee, and a string beneath a returned
    // real in the caller, each with the frames of the calls.
    const std::string stringarg = Run("stringarg", false);
    EXPECT_NE(stringarg.find("plus2_code"), std::string::npos) << stringarg;
    EXPECT_NE(stringarg.find("stringarg_code"), std::string::npos) << stringarg;
    const std::string stringsum = Run("stringsum", false);
    EXPECT_NE(stringsum.find("stringsum_code"), std::string::npos) << stringsum;
}

// The steps a recursion's own words run in the plain loop: an argument compared with a constant
// before a bt or bf, an argument with a constant passed to a script of one argument, to one of
// two and to a built-in, and the sum of a call's result with the value beneath returned at once.
// An argument that is a string or was not passed, and a string beneath the sum inside a called
// script, give the debug loop's result and report, with the frames of the calls.
TEST_F(CallSites, RecursionStepsGiveTheSameOutcomeInBothLoops) {
    code.assembly = R"(
.code tri_code
    push.v self.$argument0
    push.i.e 1
    set.i.v ge
    bt more
    push.i.e 0
    conv.i.v
    ret.v
more:
    push.v self.$argument0
    push.i.e 1
    sub.i.v
    call.i tri 1
    push.v self.$argument0
    add.v.v
    ret.v
.code pair_code
    push.v self.$argument1
    push.v self.$argument0
    sub.v.v
    ret.v
.code shapes_code
    push.v self.$argument0
    push.i.e 10
    add.i.v
    call.i t_log 1
    popz.v
    push.d 100
    conv.d.v
    push.v self.$argument0
    push.i.e 1
    sub.i.v
    call.i pair 2
    ret.v
.code word_code
    push.s "w"
    conv.s.v
    ret.v
.code inc_code
    push.v self.$argument0
    push.i.e 1
    add.i.v
    ret.v
.code wordsum_code
    call.i word 0
    push.v self.$argument0
    push.i.e 1
    add.i.v
    call.i inc 1
    add.v.v
    ret.v
.code tri30_code
    push.i.e 30
    conv.i.v
    call.i tri 1
    push.i.e 5
    conv.i.v
    call.i shapes 1
    call.i t_log 1
    popz.v
    ret.v
.code tristring_code
    push.s "3"
    conv.s.v
    call.i tri 1
    ret.v
.code trimissing_code
    call.i tri 0
    ret.v
.code wordsums_code
    push.i.e 2
    conv.i.v
    call.i wordsum 1
    ret.v
)";
    code.scripts = {{"tri", "tri_code"},           {"pair", "pair_code"},         {"shapes", "shapes_code"},
                    {"word", "word_code"},         {"inc", "inc_code"},           {"wordsum", "wordsum_code"},
                    {"tri30", "tri30_code"},       {"tristring", "tristring_code"}, {"trimissing", "trimissing_code"},
                    {"wordsums", "wordsums_code"}};
    ASSERT_TRUE(Load()) << loadError;
    // shapes(5) logs 5 + 10 and returns pair(100, 4) = 100 - 4; tri(30) = 465.
    EXPECT_EQ(Run("tri30", false), "15 96 | kind 0 465.000000 | ");
    ExpectSameInBothLoops({"tri30", "tristring", "trimissing", "wordsums"});
    // A string or undefined argument does not compare as at least 1: the recursion ends at once.
    EXPECT_EQ(Run("tristring", false), "| kind 0 0.000000 | ");
    EXPECT_EQ(Run("trimissing", false), "| kind 0 0.000000 | ");
    const std::string report = Run("wordsums", false);
    EXPECT_NE(report.find("DoAdd :: Execution Error\nat wordsum_code"), std::string::npos) << report;
    EXPECT_NE(report.find("wordsums_code"), std::string::npos) << report;
}
