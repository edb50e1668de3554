// Calls, returns, the value stack, malformed code and the object collector.
#include "Interp_Fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/MemoryManager.h"
#include "vm/Script_Main.h"
#include "vm/VM_Internal.h"
#include "vm/Variable_Access.h"

namespace {

// Script index -> entry of the program under test.
const AsmProgram* s_scripts = nullptr;
CCode* ScriptByIndex(int32_t index, const char** name) {
    CCode* c = s_scripts ? s_scripts->CodeAt(static_cast<size_t>(index)) : nullptr;
    if (c && name) *name = c->name;
    return c;
}

void ArgValue(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    int32_t i = static_cast<int32_t>(a[0].val);
    if (i < 0 || i >= g_VMArgCount) return;
    RValue v;
    std::memcpy(static_cast<void*>(&v), reinterpret_cast<uint8_t*>(g_VMArgs) + 16 * i, 16);
    RValue_Assign(r, &v);
}
void ArgCount(RValue* r, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(r, g_VMArgCount); }

class InterpRun : public InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        int32_t id;
        if (!Function_Find("t_arg", &id)) {
            Function_Add("t_arg", ArgValue, 1, 0);
            Function_Add("t_argc", ArgCount, 0, 0);
        }
        g_VMHooks.scriptCode = ScriptByIndex;
    }
    void TearDown() override {
        g_VMHooks.scriptCode = Script_CodeOf;
        s_scripts = nullptr;
        InterpTest::TearDown();
    }
    // Runs the entry named main of a program whose entries are also its scripts (index order).
    RValue RunScripts(const std::string& text, const char* entry = "main") {
        AsmProgram p(text);
        EXPECT_TRUE(p.ok()) << p.error();
        RValue r = RValue_MakeUndefined();
        if (!p.ok()) return r;
        s_scripts = &p;
        Code_Execute(nullptr, nullptr, p.Code(entry), &r);
        s_scripts = nullptr;
        return r;
    }
};

const char* kFactorial = R"(
.code fact locals=1 args=1
    push.i.e 0
    conv.i.v
    call.i t_arg 1
    pop.v.v local.0
    push.l.v local.0
    push.i 1
    set.i.v le
    bf recurse
    push.d 1
    conv.d.v
    ret.v
recurse:
    push.l.v local.0
    push.i 1
    sub.i.v
    call.i 100000 1
    push.l.v local.0
    mul.v.v
    ret.v
.code main
    push.d 10
    conv.d.v
    call.i 100000 1
    ret.v
)";

TEST_F(InterpRun, ScriptCallsNestOnOneStack) {
    RValue r = RunScripts(kFactorial);
    ASSERT_EQ(RValue_Kind(&r), VALUE_REAL);
    EXPECT_EQ(r.val, 3628800);
    EXPECT_EQ(console.text, "");
}

TEST_F(InterpRun, ArgumentCountFollowsTheCallee) {
    const char* text = R"(
.code callee
    call.i t_argc 0
    ret.v
.code main
    push.d 7
    conv.d.v
    push.d 8
    conv.d.v
    call.i 100000 2
    call.i t_argc 0
    add.v.v
    ret.v
)";
    RValue r = RunScripts(text);
    EXPECT_EQ(r.val, 2);  // 2 inside the callee, 0 again in main
}

TEST_F(InterpRun, ReturnsWithoutRetAndExit) {
    const char* text = R"(
.code noret
    push.d 5
    popz.d
.code leave
    exit.i
.code main
    call.i 100000 0
    call.i 100001 0
    add.v.v
    push.d 3
    conv.d.v
    add.v.v
    ret.v
)";
    RValue r = RunScripts(text);
    EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
    EXPECT_EQ(r.val, 3);
}

TEST_F(InterpRun, ScriptExecuteDropsTheIndex) {
    const char* text = R"(
.code callee
    call.i t_argc 0
    ret.v
.code main
    push.d 2
    conv.d.v
    push.d 1
    conv.d.v
    push.d 0
    conv.d.v
    call.i 499999 3
    ret.v
)";
    RValue r = RunScripts(text);
    EXPECT_EQ(r.val, 2);
}

TEST_F(InterpRun, BuiltinCallReplacesItsArguments) {
    RValue r = Run(".code t\npush.d 3\nconv.d.v\npush.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall.i t_digits 3\nret.v");
    EXPECT_EQ(r.val, 123);  // argument 0 is the last pushed
}

// Keeps a copy of its first argument and answers a copy of its second.
RValue s_kept = RValue_MakeUndefined();
void KeepFirst(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    RValue_Assign(&s_kept, &a[0]);
    RValue_Assign(r, &a[1]);
}

TEST_F(InterpRun, BuiltinCallReleasesEachArgumentOnce) {
    int32_t id;
    if (!Function_Find("t_keep", &id)) Function_Add("t_keep", KeepFirst, 2, 0);
    // Aligned arguments are read in place; a 4-byte value beneath misaligns them, and they are
    // then read from a copy. Either way the stack's references go exactly once.
    for (const char* beneath : {"", "push.i 7\n"}) {
        SCOPED_TRACE(beneath);
        std::string text = std::string(".code t\n") + beneath +
                           "push.s \"xy\"\nconv.s.v\npush.s \"ab\"\nconv.s.v\ncall.i t_keep 2\nret.v";
        RValue r = Run(text);
        ASSERT_EQ(RValue_Kind(&r), VALUE_STRING);
        ASSERT_EQ(RValue_Kind(&s_kept), VALUE_STRING);
        EXPECT_STREQ(r.pRefString->m_pText, "xy");
        EXPECT_STREQ(s_kept.pRefString->m_pText, "ab");
        EXPECT_EQ(r.pRefString->m_refCount, 1);
        EXPECT_EQ(s_kept.pRefString->m_refCount, 1);
        RValue_Release(&r);
        RValue_Release(&s_kept);
    }
    EXPECT_EQ(Run(".code t\npush.i 7\npush.d 2\nconv.d.v\npush.d 1\nconv.d.v\ncall.i t_digits 2\nret.v").val, 12);
}

TEST_F(InterpRun, RunawayRecursionEndsInAnErrorReport) {
    int32_t savedLimit = g_VMSettings.stackLimit;
    g_VMSettings.stackLimit = 1 << 20;
    const char* text = R"(
.code forever locals=1
    push.d 1
    conv.d.v
    pop.v.v local.0
    call.i 100000 0
    ret.v
.code main
    call.i 100000 0
    ret.v
)";
    RValue r = RunScripts(text);
    g_VMSettings.stackLimit = savedLimit;
    EXPECT_NE(console.text.find("Stack overflow"), std::string::npos) << console.text;
    EXPECT_EQ(g_RecordedExitCode, -1);
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED);
    EXPECT_EQ(g_pCurrentExec, nullptr);
}

TEST_F(InterpRun, StackGrowsAndArgumentsSurvive) {
    std::string text = ".code t\n";
    for (int i = 0; i < 1500; ++i) text += "push.d 1\nconv.d.v\n";
    for (int i = 0; i < 1499; ++i) text += "add.v.v\n";
    text += "push.i.e 0\nconv.i.v\ncall.i t_arg 1\nadd.v.v\nret.v\n";
    AsmProgram p(text);
    ASSERT_TRUE(p.ok()) << p.error();
    RValue arg = RValue_MakeReal(1000);
    RValue r = RValue_MakeUndefined();
    VMExec(p.CodeAt(0), nullptr, nullptr, &r, nullptr, 1, &arg);
    EXPECT_EQ(r.val, 2500);
}

TEST_F(InterpRun, MalformedCodeFailsCleanly) {
    struct {
        const char* code;
        const char* message;  // "" : ends quietly
    } cases[] = {
        {"popz.v", "Malformed code in t: at 00000000: a slot is used as another type than it holds"},
        {"add.d.d", "Malformed code"},
        {"push.i 1\nadd.v.v", "Malformed code"},
        {"push.i 1\nret.v", "Malformed code"},
        {"push.i.e 1\nbt +4\npush.d 1\npopz.d", "Malformed code"},
        {"b +1000", ""},
        {"push.i.e 1\nbt +5\npush.d 1\nb +2\npush.i.e 2\npopz.d", "the stack differs where paths meet"},
        // Paths that meet with a number on one and a string handle or a whole value on the other.
        {"push.i.e 1\nbt s\npush.i.e 2\nb m\ns:\npush.s \"x\"\nm:\npopz.i", "the stack differs where paths meet"},
        {"push.i.e 1\nbt v\npush.d 2\nconv.d.v\nb m\nv:\npush.l 2\npush.i.e 0\nm:\npopz.v",
         "the stack differs where paths meet"},
        {"b -1000", ""},
        {"push.i 1\nbt -1000", ""},
        {".word 0xC0000000", "an operand runs past the end"},
        {"call.i 99999 0", "call to unknown function"},
        {"call.i 600000 0", "unknown extension function"},
        {".word 0x01000000", "Execution Error"},  // an opcode byte the table does not have
        {"push.i 1\nret.e", ""},
        {"pushenv done\ndone:", "Malformed code"},  // no with-target on the stack
    };
    for (const auto& c : cases) {
        std::string out = RunError(std::string(".code t\n") + c.code);
        if (*c.message == 0) EXPECT_EQ(out, "") << c.code;
        else EXPECT_NE(out.find(c.message), std::string::npos) << c.code << " -> " << out;
    }
}

// Paths that meet holding plain numbers of one width agree whatever their types: a bool and an
// int32 (a compiled short circuit), a float and an int32, a double and an int64.
TEST_F(InterpRun, PathsMeetingWithSameWidthNumbersAreRun) {
    const struct {
        const char* code;
        double result;
    } cases[] = {
        {"push.i.e 1\nconv.i.b\nbf f\npush.i.e 0\nconv.i.b\nb m\nf:\npush.i.e 0\nm:\nconv.b.v\nret.v", 0},
        {"push.i.e 0\nconv.i.b\nbt t\npush.f 1.5\nb m\nt:\npush.i.e 2\nm:\npopz.i\npush.i.e 7\nconv.i.v\nret.v", 7},
        {"push.i.e 0\nbt t\npush.d 2.5\nb m\nt:\npush.l 3\nm:\nconv.d.v\nret.v", 2.5},
    };
    for (const auto& c : cases) {
        RValue r = Run(std::string(".code t\n") + c.code);
        EXPECT_EQ(console.text, "") << c.code;
        EXPECT_EQ(RValue_Kind(&r) == VALUE_BOOL || RValue_Kind(&r) == VALUE_REAL ? r.val : -99, c.result) << c.code;
        RValue_Release(&r);
        console.text.clear();
    }
}

TEST_F(InterpRun, ErrorInsideAScriptUnwindsItsFrames) {
    const char* text = R"(
.code inner locals=2
    push.d 4
    conv.d.v
    pop.v.v local.1
    push.i 1
    push.i 0
    div.i.i
    ret.i
.code main
    push.s "keep"
    conv.s.v
    call.i 100000 1
    ret.v
)";
    int32_t objects = ObjectTable_Count();
    RValue r = RunScripts(text);
    EXPECT_NE(console.text.find("DoDiv :: Divide by zero"), std::string::npos);
    EXPECT_NE(console.text.find("stack frame is"), std::string::npos) << console.text;
    EXPECT_EQ(ObjectTable_Count(), objects);  // both locals objects were freed
    RValue_Release(&r);
    // Nothing of a run stays behind: a second run ends with the blocks the first left.
    const int64_t blocks = MemoryManager::BlockCount();
    r = RunScripts(text);
    RValue_Release(&r);
    EXPECT_EQ(MemoryManager::BlockCount(), blocks);
}

TEST_F(InterpRun, LocalsAndGlobals) {
    static QVObjectBase* globals = nullptr;
    globals = QVObjectBase::Alloc(2, VALUE_UNSET);
    g_VMHooks.globalObject = [] { return globals; };
    RValue r = Run(R"(
.code t locals=2
    push.s "x"
    conv.s.v
    pop.v.v global.1
    push.g.v global.1
    push.s "y"
    add.s.v
    pop.v.v local.0
    push.l.v local.0
    ret.v
)");
    EXPECT_STREQ(RValue_GetString(&r), "xy");
    RValue_Release(&r);
    std::string out = RunError(".code t locals=1\npush.l.v local.0\nret.v");
    EXPECT_NE(out.find("local variable <unknown variable>(100000, -2147483648) not set before reading it."), std::string::npos) << out;
    g_VMHooks.globalObject = Variable_HookGlobalObject;
    QVObjectBase::Free(globals);
}

// The collector follows object slots and, since arrays can hold objects too, array elements.
TEST_F(InterpRun, CollectorFollowsArrayElements) {
    static QVObjectBase* root = nullptr;
    root = QVObjectBase::Alloc(1, VALUE_UNDEFINED);
    g_VMHooks.globalObject = [] { return root; };
    g_VMObjectRuntime = true;

    QVObjectBase* held = QVObjectBase::Alloc(0, VALUE_UNDEFINED);
    QVObjectBase* nested = QVObjectBase::Alloc(0, VALUE_UNDEFINED);
    QVObjectBase* loose = QVObjectBase::Alloc(0, VALUE_UNDEFINED);
    RValue obj;
    obj.v64 = 0;
    obj.flags = 0;
    obj.kind = VALUE_OBJECT;
    obj.pObj = held;
    RValue_ArraySet(&root->m_slots[0], &obj, 3);
    // An array inside the array, holding the second object; and the array holding itself.
    RValue inner = RValue_MakeUndefined();
    obj.pObj = nested;
    RValue_ArraySet(&inner, &obj, 0);
    RValue_ArraySet(&root->m_slots[0], &inner, 4);
    RValue_Release(&inner);
    RValue self;
    COPY_RValue(&self, &root->m_slots[0]);
    RValue_ArraySet(&root->m_slots[0], &self, 5);
    RValue_Release(&self);

    EXPECT_FALSE(GC_Collect(held));
    EXPECT_FALSE(GC_Collect(nested));
    EXPECT_TRUE(GC_Collect(loose));
    int32_t before = ObjectTable_Count();
    GC_Collect();
    EXPECT_EQ(ObjectTable_Count(), before - 1);
    EXPECT_EQ(held->m_tableIndex >= 0, true);

    g_VMObjectRuntime = false;
    EXPECT_FALSE(GC_Collect());
    g_VMHooks.globalObject = Variable_HookGlobalObject;
    // Break the self-reference before freeing.
    RValue* arr = &root->m_slots[0];
    RValue undef = RValue_MakeUndefined();
    RValue_ArraySet(arr, &undef, 5);
    QVObjectBase::Free(root);
    QVObjectBase::Free(held);
    QVObjectBase::Free(nested);
}

// A chain of objects each holding the next in a named property, far longer than the machine
// stack could follow one nested marking per link: the collector keeps every link it reaches and
// frees the object nothing reaches.
TEST_F(InterpRun, CollectorFollowsLongChainsOfNamedProperties) {
    constexpr int32_t kLinks = 100000;
    static QVObjectBase* root = nullptr;
    root = QVObjectBase::Alloc(1, VALUE_UNDEFINED);
    g_VMHooks.globalObject = [] { return root; };
    g_VMObjectRuntime = true;
    std::vector<QVObjectBase*> chain;
    for (int32_t i = 0; i < kLinks; ++i) chain.push_back(QVObjectBase::Alloc(0, VALUE_UNDEFINED));
    for (int32_t i = 0; i + 1 < kLinks; ++i) chain[static_cast<size_t>(i)]->AddObject("next", chain[static_cast<size_t>(i) + 1], 0);
    root->AddObject("head", chain.front(), 0);
    QVObjectBase* loose = QVObjectBase::Alloc(0, VALUE_UNDEFINED);

    EXPECT_FALSE(GC_Collect(chain.back()));
    EXPECT_TRUE(GC_Collect(loose));
    int32_t before = ObjectTable_Count();
    GC_Collect();
    EXPECT_EQ(ObjectTable_Count(), before - 1);
    EXPECT_GE(chain.back()->m_tableIndex, 0);

    g_VMObjectRuntime = false;
    g_VMHooks.globalObject = Variable_HookGlobalObject;
    for (QVObjectBase* o : chain) QVObjectBase::Free(o);
    QVObjectBase::Free(root);
}

// A long event that drops large objects gives their memory back before it ends: the collector
// runs at branches of the event's own code with nothing on the value stack, and keeps what the
// event still reaches (its locals, the globals, a value under a running script call or left on
// the value stack across a loop, as a switch's value is).
std::vector<double>* s_checked = nullptr;
void MakeGarbage(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
    // A megabyte of slots that nothing keeps once the caller drops it.
    QVObjectBase* o = QVObjectBase::Alloc(65536, VALUE_UNDEFINED);
    RValue v = RValue_MakeUndefined();
    v.kind = VALUE_OBJECT;
    v.pObj = o;
    RValue_Assign(r, &v);
}
void MakeKept(RValue* r, CInstance*, CInstance*, int32_t, RValue*) {
    QVObjectBase* o = QVObjectBase::Alloc(1, VALUE_UNDEFINED);
    RValue_SetReal(&o->m_slots[0], 42);
    RValue v = RValue_MakeUndefined();
    v.kind = VALUE_OBJECT;
    v.pObj = o;
    RValue_Assign(r, &v);
}
// Records the first slot of the object given, a number as it is (-1 for anything else).
void CheckKept(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) {
    double seen = RValue_Kind(&a[0]) == VALUE_REAL ? a[0].val : -1;
    if (RValue_Kind(&a[0]) == VALUE_OBJECT && a[0].pObj != nullptr && a[0].pObj->m_slotCount > 0 &&
        RValue_Kind(&a[0].pObj->m_slots[0]) == VALUE_REAL)
        seen = a[0].pObj->m_slots[0].val;
    s_checked->push_back(seen);
    RValue_SetReal(r, 0);
}
void CollectionCount(RValue* r, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(r, g_GCCollections); }
void ObjectCount(RValue* r, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(r, ObjectTable_Count()); }

// `rounds` objects of a megabyte made and dropped in a loop of local.N, each followed by 1,000
// empty rounds of local.M (branches enough for the collector's polls).
std::string ChurnLoop(const std::string& tag, int n, int m, int rounds) {
    const std::string N = "local." + std::to_string(n), M = "local." + std::to_string(m);
    return "    push.i 0\n    conv.i.v\n    pop.v.v " + N + "\n" + tag + "_outer:\n    push.l.v " + N +
           "\n    push.i " + std::to_string(rounds) + "\n    conv.i.v\n    set.v.v lt\n    bf " + tag +
           "_done\n    call.i t_garbage 0\n"
           "    pop.v.v " +
           M + "\n    push.i 0\n    conv.i.v\n    pop.v.v " + M + "\n" + tag + "_spin:\n    push.l.v " + M +
           "\n    push.i 1000\n    conv.i.v\n    set.v.v lt\n    bf " + tag + "_spun\n    push.l.v " + M +
           "\n    push.i 1\n    add.i.v\n    pop.v.v " + M + "\n    b " + tag + "_spin\n" + tag +
           "_spun:\n    push.l.v " + N + "\n    push.i 1\n    add.i.v\n    pop.v.v " + N + "\n    b " + tag +
           "_outer\n" + tag + "_done:\n";
}

TEST_F(InterpRun, LongEventsCollectWhatTheyDropAndKeepWhatTheyReach) {
    int32_t id;
    if (!Function_Find("t_garbage", &id)) {
        Function_Add("t_garbage", MakeGarbage, 0, 0);
        Function_Add("t_kept", MakeKept, 0, 0);
        Function_Add("t_check", CheckKept, 1, 0);
        Function_Add("t_collections", CollectionCount, 0, 0);
        Function_Add("t_objects", ObjectCount, 0, 0);
    }
    std::vector<double> checked;
    s_checked = &checked;
    static QVObjectBase* globals = nullptr;
    globals = QVObjectBase::Alloc(1, VALUE_UNDEFINED);
    g_VMHooks.globalObject = [] { return globals; };
    g_VMObjectRuntime = true;
    // A collection now sets how much more memory the event's collections wait for: at least 32
    // megabytes, and as much as is in use, up to 256. The first two churns below (which may not
    // collect) pass it between them; the third then collects.
    QVObjectBase_PurgePool();
    GC_Collect();
    const int64_t inUse = MemoryManager::BytesInUse() >> 20;
    const int rounds = static_cast<int>(std::min<int64_t>(std::max<int64_t>(inUse, 32), 256)) / 2 + 20;
    // Slot 0 of the locals holds the arguments object while the object runtime is on.
    const std::string text = ".code churn locals=3\n" + ChurnLoop("c", 1, 2, rounds) +
                             "    push.i 0\n    conv.i.v\n    ret.v\n"
                             ".code main locals=4\n"
                             "    call.i t_kept 0\n    pop.v.v local.1\n"
                             "    call.i t_kept 0\n    pop.v.v global.0\n"
                             // Held only by the value stack while a script churns.
                             "    call.i t_kept 0\n    call.i 100000 0\n    popz.v\n    call.i t_check 1\n    popz.v\n"
                             // Held only by the value stack while this code churns.
                             "    call.i t_kept 0\n" +
                             ChurnLoop("b", 2, 3, rounds) + "    call.i t_check 1\n    popz.v\n" +
                             ChurnLoop("a", 2, 3, rounds) +
                             "    call.i t_collections 0\n    call.i t_check 1\n    popz.v\n"
                             "    call.i t_objects 0\n    call.i t_check 1\n    popz.v\n"
                             "    push.l.v local.1\n    call.i t_check 1\n    popz.v\n"
                             "    push.g.v global.0\n    call.i t_check 1\n    popz.v\n"
                             "    exit.i\n";
    AsmProgram p(text);
    ASSERT_TRUE(p.ok()) << p.error();
    s_scripts = &p;
    const int32_t collections = g_GCCollections;
    const int32_t objects = ObjectTable_Count();
    // An event's run: no result, no flags.
    Code_Execute(nullptr, nullptr, p.Code("main"), nullptr);
    s_scripts = nullptr;
    EXPECT_EQ(console.text, "");
    // The last churn collected: the count read after it is past the one before the run, and of
    // the 3 x rounds objects made fewer than rounds are left. The objects held survived.
    ASSERT_EQ(checked.size(), 6u);
    EXPECT_EQ(checked[0], 42);
    EXPECT_EQ(checked[1], 42);
    EXPECT_GT(checked[2], collections);
    EXPECT_LT(checked[3] - objects, rounds) << checked[3] - objects;
    EXPECT_EQ(checked[4], 42);
    EXPECT_EQ(checked[5], 42);

    RValue_Release(&globals->m_slots[0]);
    GC_Collect();
    g_VMObjectRuntime = false;
    g_VMHooks.globalObject = Variable_HookGlobalObject;
    QVObjectBase::Free(globals);
    s_checked = nullptr;
}

}  // namespace

// Calls of scripts without locals are entered by the loop itself: recursion deep enough to grow
// the value stack several times still returns every level's value, and runaway recursion still
// ends in the report instead of exhausting memory.
TEST_F(InterpRun, DeepRecursionWithoutLocalsGrowsTheStackOrReportsTheOverflow) {
    const char* sum = R"(
.code sum
    push.i.e 0
    conv.i.v
    call.i t_arg 1
    push.i.e 0
    set.i.v le
    bf more
    push.i.e 0
    conv.i.v
    ret.v
more:
    push.i.e 0
    conv.i.v
    call.i t_arg 1
    push.i.e 0
    conv.i.v
    call.i t_arg 1
    push.i.e 1
    sub.i.v
    call.i 100000 1
    add.v.v
    ret.v
.code main
    push.i 3000
    conv.i.v
    call.i 100000 1
    ret.v
)";
    RValue r = RunScripts(sum);
    ASSERT_EQ(RValue_Kind(&r), VALUE_REAL) << console.text;
    EXPECT_EQ(r.val, 3000.0 * 3001.0 / 2.0);
    EXPECT_EQ(console.text, "");

    int32_t savedLimit = g_VMSettings.stackLimit;
    g_VMSettings.stackLimit = 1 << 20;
    const char* forever = R"(
.code forever
    push.d 1
    conv.d.v
    call.i 100000 1
    ret.v
.code main
    call.i 100000 0
    ret.v
)";
    r = RunScripts(forever);
    g_VMSettings.stackLimit = savedLimit;
    EXPECT_NE(console.text.find("Stack overflow"), std::string::npos) << console.text;
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED);
    EXPECT_EQ(g_pCurrentExec, nullptr);
}

// A text of the string table has one shared record: each push gains a reference on it, with or
// without the conv.s.v that makes it a value, and each drop or store lets go of its own, in
// both loops; what the code gives back holds one reference of its own.
TEST_F(InterpRun, TextConstantsShareTheirRecordAndLetItGo) {
    const std::string text =
        ".code t locals=2\n"
        " push.i.e 0\n conv.i.v\n pop.v.v local.0\n"
        "again:\n"
        " push.s \"ab\"\n conv.s.v\n popz.v\n"                    // pushed and dropped
        " push.s \"ab\"\n conv.s.v\n pop.v.v local.1\n"           // stored over itself
        " push.s \"ab\"\n popz.s\n"                               // a text slot
        " push.l.v local.1\n push.s \"cd\"\n add.s.v\n popz.v\n"  // joined
        " push.l.v local.0\n push.i.e 1\n add.i.v\n pop.v.v local.0\n"
        " push.l.v local.0\n push.i 1000\n set.i.v lt\n bt again\n"
        " push.l.v local.1\n ret.v\n";
    for (bool debugLoop : {false, true}) {
        AsmProgram p(text);
        ASSERT_TRUE(p.ok()) << p.error();
        RefString* shared = nullptr;
        for (int32_t i = 0; i < g_CodeGameData.stringCount; ++i) {
            int32_t length = 0;
            const char* s = Code_GetString(i, &length);
            // (Every text's record made now: the table keeps them, which is no leak of the run.)
            RefString* record = Code_GetStringRecord(i);
            if (s != nullptr && std::string(s, static_cast<size_t>(length)) == "ab") shared = record;
        }
        ASSERT_NE(shared, nullptr);
        const int32_t held = shared->m_refCount;
        const int32_t live = RefString_LiveCount();
        g_VMDebuggerAttached = debugLoop;
        RValue r = RValue_MakeUndefined();
        Code_Execute(nullptr, nullptr, p.CodeAt(0), &r);
        g_VMDebuggerAttached = false;
        ASSERT_EQ(RValue_Kind(&r), VALUE_STRING) << debugLoop;
        EXPECT_STREQ(RValue_GetString(&r), "ab");
        EXPECT_EQ(shared->m_refCount, held + 1) << debugLoop;
        RValue_Release(&r);
        EXPECT_EQ(shared->m_refCount, held) << debugLoop;
        EXPECT_EQ(RefString_LiveCount(), live) << debugLoop;
        EXPECT_EQ(console.text, "");
    }
}
