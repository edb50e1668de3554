// Whole variables read and written through the instance types a compiler writes besides the
// builder's own shapes: push.v of a local or a global (which the plain loop runs as push.l.v and
// push.g.v), local-else-self, other, global-else-self, an object's index and an instance id in
// the word or on the stack. The loop reads and writes the slot in place when it holds a value;
// every other case goes to the general handlers, with their own reports. Each program gives the
// same outcome in the plain and the debug loop.
#include "VarAccess_Fixture.h"

#include <cstdio>
#include <string>

namespace {

class VarAccessForms : public VarAccessTest {
protected:
    // The result (a string's text, a real, else its kind) and the report of one run on a[0]
    // (other b[0]) in the plain loop, checked against the debug loop's.
    std::string Outcome(const std::string& text) {
        std::string plain = OneLoop(text, false);
        EXPECT_EQ(plain, OneLoop(text, true)) << text;
        return plain;
    }
    std::string OneLoop(const std::string& text, bool debugLoop) {
        console.text.clear();
        Error_Reset();
        g_VMDebuggerAttached = debugLoop;
        RValue r = RunOn(text, a[0], b[0]);
        g_VMDebuggerAttached = false;
        char buffer[64];
        std::string out;
        if (RValue_Kind(&r) == VALUE_STRING) {
            out = std::string("string ") + RValue_GetString(&r);
        } else if (RValue_Kind(&r) == VALUE_REAL) {
            std::snprintf(buffer, sizeof buffer, "real %g", r.val);
            out = buffer;
        } else {
            out = "kind " + std::to_string(RValue_Kind(&r));
        }
        RValue_Release(&r);
        return out + " | " + console.text;
    }
    // The word pair of push.v (pop.v.v) of instance slot `slot` of the instance with the id,
    // the id held in the word (bit 30).
    static std::string ById(bool push, int32_t id, int32_t slot) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, " .word 0x%08X\n .word 0x%08X\n",
                      (push ? 0xC0050000u : 0x45550000u) | static_cast<uint32_t>(id - 100000),
                      0xE0000000u | static_cast<uint32_t>(100000 + slot));
        return buffer;
    }
};

TEST_F(VarAccessForms, ReadsGiveTheValueOrTheGeneralReport) {
    const std::string id = std::to_string(b[1]->id);
    RValue text;
    RValue_InitString(&text, "ab");
    Variable_Instance_SetValue(b[0], 100001, ARRAY_INDEX_NONE, &text);  // other's tag
    RValue_Release(&text);
    const struct {
        std::string code;
        std::string outcome;
    } cases[] = {
        // a local through push.v (-7), alone, in an operation with a constant and as a call's
        // argument; a text
        {".code t locals=1\n push.d 2.5\n conv.d.v\n pop.v.v local.0\n push.v local.0\n ret.v\n", "real 2.5 | "},
        {".code t locals=1\n push.d 2.5\n conv.d.v\n pop.v.v local.0\n push.v local.0\n push.i.e 1\n add.i.v\n ret.v\n",
         "real 3.5 | "},
        {".code t locals=2\n push.d 4\n conv.d.v\n pop.v.v local.1\n push.v local.1\n push.v local.1\n call.i t_log 2\n"
         " popz.v\n push.v local.1\n ret.v\n",
         "real 4 | "},
        {".code t locals=1\n push.s \"ab\"\n conv.s.v\n pop.v.v local.0\n push.v local.0\n ret.v\n", "string ab | "},
        // unset, or no such local: the general push's report, not push.l.v's
        {".code t locals=1\n push.v local.0\n ret.v\n", "not set before reading it."},
        {".code t\n push.v local.0\n ret.v\n", "Push :: Execution Error - Variable Get -7."},
        // a global through push.v (-5), in a call's arguments
        {".code t\n push.d 6\n conv.d.v\n pop.v.v global.2\n push.v global.2\n call.i t_log 1\n popz.v\n"
         " push.v global.2\n ret.v\n",
         "real 6 | "},
        // local-else-self: the local when the slot is there, else self's
        {".code t locals=1\n push.d 8\n conv.d.v\n pop.v.v local.0\n push.v localself.0\n ret.v\n", "real 8 | "},
        {".code t\n push.v localself.0\n ret.v\n", "real 1 | "},
        // other: a real, a text, an unset variable
        {".code t\n push.v other.0\n ret.v\n", "real 11 | "},
        {".code t\n push.v other.1\n ret.v\n", "string ab | "},
        {".code t\n push.v other.2\n ret.v\n", "Variable other."},
        // global-else-self on a name not marked global: self's
        {".code t\n push.v builtin.0\n ret.v\n", "real 1 | "},
        // an object's first live instance, an instance id in the word and on the stack
        {".code t\n push.v 1.0\n ret.v\n", "real 11 | "},
        {".code t\n" + ById(true, b[1]->id, 0) + " ret.v\n", "real 12 | "},
        {".code t\n push.i " + id + "\n push.v stack.0\n ret.v\n", "real 12 | "},
        {".code t\n push.i " + id + "\n push.v stack.1\n ret.v\n", "Variable "},
        {".code t\n push.i 300000\n push.v stack.0\n ret.v\n", "Unable to find any instance for object index '300000'"},
    };
    for (const auto& c : cases) {
        const std::string out = Outcome(c.code);
        if (c.outcome.find(" | ") != std::string::npos)
            EXPECT_EQ(out, c.outcome) << c.code;
        else
            EXPECT_NE(out.find(c.outcome), std::string::npos) << c.code << " -> " << out;
    }
    // The unset local's report is the general push's, naming the local's instance type.
    EXPECT_NE(Outcome(".code t locals=1\n push.v local.0\n ret.v\n").find("Variable local."), std::string::npos);
    EXPECT_NE(Outcome(".code t locals=1\n push.l.v local.0\n ret.v\n").find("local variable "), std::string::npos);
}

TEST_F(VarAccessForms, WritesReachWhatTheGeneralStoreReaches) {
    // An object's index: every live instance of it, one or several.
    Outcome(".code t\n push.d 5\n conv.d.v\n pop.v.v 1.0\n exit.i\n");
    EXPECT_EQ(Hp(b[0]), 5);
    EXPECT_EQ(Hp(b[1]), 5);
    Instance_SetMarked(b[1], 1);
    Outcome(".code t\n push.d 6\n conv.d.v\n pop.v.v 1.0\n exit.i\n");
    EXPECT_EQ(Hp(b[0]), 6);
    EXPECT_EQ(Hp(b[1]), 5);
    // ... and one that waits among the object changes beside the object's one instance.
    CInstance* changed = new CInstance(0, 0, 300000, objB, false);
    PtrArray_AddUnique(&ChangedObjectInstances, changed);
    Outcome(".code t\n push.d 7\n conv.d.v\n pop.v.v 1.0\n exit.i\n");
    EXPECT_EQ(Hp(b[0]), 7);
    EXPECT_EQ(Hp(changed), 7);
    ChangedObjectInstances.count = 0;
    Instance_Delete(changed);
    // An instance id in the word and on the stack: that instance only; a destroyed one fails.
    Outcome(".code t\n push.d 8\n conv.d.v\n" + ById(false, a[2]->id, 0) + " exit.i\n");
    EXPECT_EQ(Hp(a[2]), 8);
    Outcome(".code t\n push.i " + std::to_string(a[1]->id) +
            "\n push.s \"cd\"\n conv.s.v\n pop.v.v stack.0\n"
            " push.i " +
            std::to_string(a[1]->id) + "\n push.v stack.0\n ret.v\n");
    EXPECT_EQ(Outcome(".code t\n push.i " + std::to_string(a[1]->id) + "\n push.v stack.0\n ret.v\n"), "string cd | ");
    EXPECT_NE(
        Outcome(".code t\n push.i " + std::to_string(b[1]->id) + "\n push.d 1\n conv.d.v\n pop.v.v stack.0\n exit.i\n")
            .find("Unable to find any instance for object index '" + std::to_string(b[1]->id) + "'"),
        std::string::npos);
    // Other, local-else-self (the local when there is one, else self) and global-else-self (the
    // global when the name is marked, else self).
    EXPECT_EQ(Outcome(".code t\n push.d 9\n conv.d.v\n pop.v.v other.0\n push.v other.0\n ret.v\n"), "real 9 | ");
    EXPECT_EQ(Hp(b[0]), 9);
    EXPECT_EQ(Outcome(".code t locals=1\n push.d 3\n conv.d.v\n pop.v.v localself.0\n push.v local.0\n ret.v\n"),
              "real 3 | ");
    EXPECT_EQ(Hp(a[0]), 1);
    Outcome(".code t\n push.d 4\n conv.d.v\n pop.v.v localself.0\n exit.i\n");
    EXPECT_EQ(Hp(a[0]), 4);
    Outcome(".code t\n push.d 10\n conv.d.v\n pop.v.v builtin.0\n exit.i\n");
    EXPECT_EQ(Hp(a[0]), 10);
    GlobalVarFlags[0] = 1;
    Outcome(".code t\n push.d 20\n conv.d.v\n pop.v.v builtin.0\n exit.i\n");
    GlobalVarFlags[0] = 0;
    EXPECT_EQ(Hp(a[0]), 10);
    EXPECT_EQ(Global(0), 20);
}

// The instance an id reaches is remembered by the code that reached it until an instance comes,
// goes or is destroyed: a read and a write that reached it once fail as the general access fails
// once it is destroyed, in the same run or a later one.
TEST_F(VarAccessForms, AnInstanceIdIsLookedUpAgainOnceInstancesChange) {
    int32_t fn;
    if (!Function_Find("t_mark", &fn))
        Function_Add(
            "t_mark",
            [](RValue* r, CInstance*, CInstance*, int32_t, RValue* args) {
                Instance_SetMarked(Instance_Lookup(static_cast<int32_t>(args[0].val)), 1);
                RValue_SetReal(r, 0.0);
            },
            1, 0);
    const std::string id = std::to_string(b[1]->id);
    for (const char* access :
         {" push.i ID\n push.v stack.0\n popz.v\n", " push.i ID\n push.d 4\n conv.d.v\n pop.v.v stack.0\n",
          " .word 0xC005LOW\n .word 0xE00186A0\n popz.v\n"}) {
        std::string body = access;
        if (body.find("ID") != std::string::npos) body.replace(body.find("ID"), 2, id);
        if (body.find("LOW") != std::string::npos) {
            char low[8];
            std::snprintf(low, sizeof low, "%04X", static_cast<unsigned>(b[1]->id - 100000));
            body.replace(body.find("LOW"), 3, low);
        }
        // Twice in one run, destroyed after the first.
        std::string loop = ".code t locals=1\n push.i.e 0\n conv.i.v\n pop.v.v local.0\nagain:\n";
        loop += body;
        loop += " push.l.v local.0\n push.i.e 1\n add.i.v\n pop.v.v local.0\n";
        loop += " push.l.v local.0\n push.i.e 2\n set.i.v lt\n bf out\n push.i ";
        loop += id;
        loop += "\n conv.i.v\n call.i t_mark 1\n popz.v\n b again\nout:\n push.d 5\n conv.d.v\n ret.v\n";
        for (bool debugLoop : {false, true}) {
            Instance_SetMarked(b[1], 0);
            const std::string out = OneLoop(loop, debugLoop);
            EXPECT_NE(out.find("Unable to find any instance for object index '" + id + "'"), std::string::npos)
                << body << debugLoop << " -> " << out;
        }
        // The same code run again after the instance was destroyed between the runs.
        Instance_SetMarked(b[1], 0);
        AsmProgram p(".code t\n" + body + " push.d 5\n conv.d.v\n ret.v\n");
        ASSERT_TRUE(p.ok()) << p.error();
        for (int run = 0; run < 2; ++run) {
            console.text.clear();
            Error_Reset();
            RValue r = RValue_MakeUndefined();
            Code_Execute(a[0], b[0], p.CodeAt(0), &r);
            RValue_Release(&r);
            EXPECT_EQ(console.text.find("Unable to find") != std::string::npos, run == 1)
                << body << run << console.text;
            Instance_SetMarked(b[1], 1);
        }
    }
    Instance_SetMarked(b[1], 0);
}

// Elements of arrays read and stored through each instance type, whatever the element, the
// value or the variable holds, give the same outcome in both loops (the debug loop runs the
// general handlers).
TEST_F(VarAccessForms, ElementReadsAndStoresAsTheGeneralHandlers) {
    const std::string idB = std::to_string(b[0]->id);
    // Fills four elements of `v` (index 0: a real, 1: a text, 2: an array, 4: undefined; index
    // 3 is whatever growing the array leaves there).
    auto fill = [](const std::string& v) {
        return " push.i.e 0\n push.d 2.5\n conv.d.v\n pop.v.v " + v +
               "[]\n"
               " push.i.e 1\n push.s \"ab\"\n conv.s.v\n pop.v.v " +
               v +
               "[]\n"
               " push.i.e 2\n push.d 3\n conv.d.v\n call.i t_array 1\n pop.v.v " +
               v +
               "[]\n"
               " push.i.e 4\n call.i t_undefined 0\n pop.v.v " +
               v + "[]\n";
    };
    const struct {
        std::string store;  // where fill writes
        std::string read;   // the same variable as the read names it, before its index
    } holders[] = {
        {"self.1", " push.v self.1"},       {"global.1", " push.v global.1"},         {"local.0", " push.v local.0"},
        {"local.0", " push.v localself.0"}, {"other.1", " push.v other.1"},           {"self.1", " push.v builtin.1"},
        {"other.1", " push.v 1.1"},         {"other.1", " PUSH_ID\n push.v stack.1"},
    };
    for (const auto& h : holders) {
        for (const char* index : {"0", "1", "2", "3", "4", "5", "-1", "32000", "40000"}) {
            std::string read = h.read;
            if (read.find("PUSH_ID") != std::string::npos) read.replace(read.find("PUSH_ID"), 7, "push.i " + idB);
            // (the index is pushed after the instance)
            const size_t last = read.rfind(" push.v");
            read.insert(last, " push.i " + std::string(index) + "\n");
            const std::string code = ".code t locals=1\n" + fill(h.store) + read + "[]\n ret.v\n";
            Outcome(code);
        }
        // Not an array: a real held whole.
        std::string read = h.read;
        if (read.find("PUSH_ID") != std::string::npos) read.replace(read.find("PUSH_ID"), 7, "push.i " + idB);
        read.insert(read.rfind(" push.v"), " push.i.e 0\n");
        Outcome(".code t locals=1\n push.d 1\n conv.d.v\n pop.v.v " + h.store + "\n" + read + "[]\n ret.v\n");
    }
    // Stores into an element through each form: of each kind of value over each kind of element,
    // at each index (past the end, negative, in a further row), into an array shared with a
    // copy, then read back through the copy and through the variable.
    const struct {
        std::string store;  // the variable as fill names it
        std::string write;  // the store's words before its index, after the value
    } writers[] = {
        {"self.1", ""},  {"global.1", ""},      {"local.0", ""},       {"local.0", "localself"},
        {"other.1", ""}, {"self.1", "builtin"}, {"other.1", "object"}, {"other.1", "id"},
    };
    for (const auto& h : writers) {
        std::string target = h.store;
        std::string before;  // pushed before the index (an instance popped by the store)
        if (h.write == "localself") target = "localself.0";
        if (h.write == "builtin") target = "builtin.1";
        if (h.write == "object") target = "1.1";
        if (h.write == "id") {
            target = "stack.1";
            before = " push.i " + idB + "\n";
        }
        for (const char* value : {" push.d 7\n conv.d.v\n", " push.s \"cd\"\n conv.s.v\n", " call.i t_undefined 0\n",
                                  " push.d 1\n conv.d.v\n call.i t_array 1\n"})
            for (const char* index : {"0", "1", "2", "4", "5", "-1", "32001"})
                for (int shared = 0; shared < 3; ++shared) {
                    // 1: global 3 shares the array its holder owns; 2: the holder shares the array
                    // global 3 owns (a store copies it first).
                    const std::string setup =
                        shared == 2   ? fill("global.3") + " push.v global.3\n pop.v.v " + h.store + "\n"
                        : shared == 1 ? fill(h.store) + " push.v " + h.store + "\n pop.v.v global.3\n"
                                      : fill(h.store);
                    std::string code = ".code t locals=1\n";
                    code += setup;
                    code += before;
                    code += " push.i ";
                    code += index;
                    code += "\n";
                    code += value;
                    code += " pop.v.v ";
                    code += target;
                    code += "[]\n push.i ";
                    code += index;
                    code += "\n push.v ";
                    code += h.store;
                    code += "[]\n";
                    if (shared != 0) {
                        code += " push.i ";
                        code += index;
                        code += "\n push.v global.3[]\n add.v.v\n";
                    }
                    code += " ret.v\n";
                    Outcome(code);
                }
    }
    // Known values.
    EXPECT_EQ(Outcome(".code t\n" + fill("self.1") +
                      " push.i.e 1\n push.d 7\n conv.d.v\n pop.v.v self.1[]\n"
                      " push.i.e 1\n push.v self.1[]\n ret.v\n"),
              "real 7 | ");
    EXPECT_EQ(Outcome(".code t\n" + fill("self.1") +
                      " push.v self.1\n pop.v.v global.3\n push.i.e 0\n push.d 7\n conv.d.v\n"
                      " pop.v.v self.1[]\n push.i.e 0\n push.v global.3[]\n ret.v\n"),
              "real 7 | ");  // the owner writes in place: the copy shares the record
    EXPECT_EQ(Outcome(".code t\n" + fill("self.1") + " push.i.e 0\n push.v self.1[]\n ret.v\n"), "real 2.5 | ");
    EXPECT_EQ(Outcome(".code t\n" + fill("global.1") + " push.i.e 1\n push.v global.1[]\n ret.v\n"), "string ab | ");
    EXPECT_EQ(Outcome(".code t\n" + fill("other.1") + " push.i " + idB + "\n push.i.e 0\n push.v stack.1[]\n ret.v\n"),
              "real 2.5 | ");
    EXPECT_NE(Outcome(".code t\n" + fill("self.1") + " push.i.e 9\n push.v self.1[]\n ret.v\n").find("out of range"),
              std::string::npos);
}

// Built-in variables read by their getters: through self (none without a self instance) and
// through push.b.v, the same in both loops.
TEST_F(VarAccessForms, BuiltinVariablesReadByTheirGetters) {
    const std::string room = std::to_string(BuiltinVariable_Find("room"));
    const std::string id = std::to_string(BuiltinVariable_Find("id"));
    const std::string count = std::to_string(BuiltinVariable_Find("instance_count"));
    EXPECT_EQ(Outcome(".code t\n push.v self.#" + id + "\n ret.v\n"), "real " + std::to_string(a[0]->id) + " | ");
    EXPECT_EQ(Outcome(".code t\n push.v self.#" + count + "\n ret.v\n"), "real 5 | ");
    EXPECT_EQ(Outcome(".code t\n push.b.v builtin.#" + count + "\n ret.v\n"), "real 5 | ");
    EXPECT_EQ(Outcome(".code t\n push.v self.#" + room + "\n ret.v\n"),
              Outcome(".code t\n push.b.v builtin.#" + room + "\n ret.v\n"));
    // No self instance: the general push answers.
    for (bool debugLoop : {false, true}) {
        console.text.clear();
        Error_Reset();
        g_VMDebuggerAttached = debugLoop;
        RValue r = RunOn(".code t\n push.v self.#" + id + "\n ret.v\n", nullptr);
        g_VMDebuggerAttached = false;
        EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED) << debugLoop;
        EXPECT_NE(console.text, "") << debugLoop;
        RValue_Release(&r);
    }
}

}  // namespace
