// The plain loop runs reads of variables of self (instance variables and built-in variables that
// are plain fields), their comparisons and operations with a constant, and constants stored into
// them, as single pre-decoded steps. The debug loop runs every word on its own: each program must
// give the same result and error report in both, whatever the variable holds.
#include "VarAccess_Fixture.h"

#include <cctype>
#include <string>

namespace {

// Every run is on a fresh instance of objA at x 1 (what one run stores stays out of the next),
// unless a test asks for no self.
class InterpSelfFused : public VarAccessTest {
protected:
    bool withSelf = true;
    void BeforeOutcome() override { runSelf = withSelf ? room->CreateInstance(1.0f, 0.0f, objA) : nullptr; }
};

// What hp (self.0) holds before the body runs; tag (self.1) is never set.
const char* const kHolds[] = {
    "push.d 7.5\nconv.d.v",
    "push.d -2\nconv.d.v",
    "push.s \"ab\"\nconv.s.v",
    "push.d 6\nconv.d.v\ncall.i t_int32 1",
    "call.i t_undefined 0",
    "push.d 3\nconv.d.v\ncall.i t_array 1",
};

// Bodies on self: each returns its answer. The built-in x is a float field (self is at x 1).
const char* const kBodies[] = {
    // a read alone
    "push.v self.0\nret.v",
    "push.v self.$x\nret.v",
    "push.v self.$image_speed\nret.v",
    "push.v self.1\nret.v",
    // compared with a constant of each form, a bt or bf after it or the bool kept
    "push.v self.0\npush.i 7\nset.i.v gt\nbf no\npush.d 1\nret.d\nno:\npush.d 2\nret.d",
    "push.v self.0\npush.d 7.5\nset.d.v eq\nbt yes\npush.d 1\nret.d\nyes:\npush.d 2\nret.d",
    "push.v self.0\npush.i.e -2\nset.i.v le\nret.b",
    "push.v self.$x\npush.i 1000000000\nset.i.v gt\nbf keep\npush.i.e 0\nconv.i.v\npop.v.v self.$x\nkeep:\npush.v self.$x\nret.v",
    "push.v self.$x\npush.d 0.5\nset.d.v ge\nbt yes\npush.d 1\nret.d\nyes:\npush.d 2\nret.d",
    "push.v self.$x\npush.i.e 1\nset.i.v ne\nret.b",
    "push.v self.1\npush.i.e 1\nset.i.v lt\nbf no\npush.d 1\nret.d\nno:\npush.d 2\nret.d",
    // an operation with a constant, its result pushed, stored into a local or combined further
    "push.v self.0\npush.i.e 3\nmul.i.v\nret.v",
    "push.v self.0\npush.d 0\ndiv.d.v\nret.v",
    "push.v self.0\npush.i.e 0\nmod.i.v\nret.v",
    "push.v self.$x\npush.i 255\nand.i.v\npush.i.e 4\nadd.i.v\nret.v",
    ".code u locals=1\npush.v self.$x\npush.d 0.25\nsub.d.v\npop.v.v local.0\npush.l.v local.0\nret.v",
    // x = x * 2 + 1 stored back through the general store
    "push.v self.$x\npush.i.e 2\nmul.i.v\npush.i.e 1\nadd.i.v\npop.v.v self.$x\npush.v self.$x\nret.v",
    // a constant stored, through a conv or by a pop of its own type
    "push.i.e 9\nconv.i.v\npop.v.v self.0\npush.v self.0\nret.v",
    "push.d 2.5\nconv.d.v\npop.v.v self.$x\npush.v self.$x\nret.v",
    "push.i 70000\npop.v.i self.$y\npush.v self.$y\nret.v",
    "push.d 0.1\npop.i.d self.0\npush.v self.0\nret.v",
    "push.d 0.1\nconv.d.v\npop.v.v self.$x\npush.v self.$x\npush.d 0.1\nset.d.v eq\nret.b",
    "push.i.e 4\nconv.i.v\npop.v.v self.1\npush.v self.1\nret.v",
    // ... into a read-only built-in variable, and one whose store goes through a method
    "push.i.e 3\nconv.i.v\npop.v.v self.$id\npush.d 5\nret.d",
    "push.d 1e300\nconv.d.v\npop.v.v self.$speed\npush.v self.$speed\nret.v",
    "push.i.e 12\nconv.i.v\npop.v.v self.$depth\npush.v self.$depth\nret.v",
    // a built-in variable that is no plain field
    "push.v self.$bbox_left\npush.i.e 0\nset.i.v ge\nret.b",
    // a computed value stored: into the variable it came from, into fields (one read-only, one
    // stored through a method) and into a variable never set
    "push.v self.0\npush.v self.0\nadd.v.v\npop.v.v self.0\npush.v self.0\nret.v",
    "push.v self.0\npop.v.v self.$x\npush.v self.$x\nret.v",
    "push.v self.$x\npush.v self.0\nsub.v.v\npop.v.v self.$y\npush.v self.$y\nret.v",
    "push.v self.0\npop.v.v self.$id\npush.d 5\nret.d",
    "push.v self.0\npop.v.v self.$direction\npush.v self.$hspeed\nret.v",
    "push.v self.0\npop.v.v self.1\npush.v self.1\nret.v",
    // a comparison's branch to the end of the words, and one back that closes a loop
    "push.v self.0\npush.i 7\nset.i.v gt\nbt out\npush.d 1\nret.d\nout:",
    "again:\npush.v self.$x\npush.d 1\nadd.d.v\npop.v.v self.$x\npush.v self.$x\npush.i 5\nset.i.v lt\nbt again\n"
    "push.v self.$x\nret.v",
};

// The text with each built-in variable $name written as its raw id (#id).
std::string Resolve(std::string text) {
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at)) {
        size_t end = at + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        const int32_t id = BuiltinVariable_Find(text.substr(at + 1, end - at - 1).c_str());
        EXPECT_GE(id, 0) << text.substr(at, end - at);
        text.replace(at, end - at, "#" + std::to_string(id));
    }
    return text;
}

std::string WithHp(const char* holds, const std::string& body) {
    if (body.rfind(".code", 0) == 0) {
        const size_t line = body.find('\n');
        return Resolve(body.substr(0, line + 1) + holds + "\npop.v.v self.0\n" + body.substr(line + 1));
    }
    return Resolve(std::string(".code t\n") + holds + "\npop.v.v self.0\n" + body);
}

}  // namespace

TEST_F(InterpSelfFused, SameOutcomeInBothLoopsForEveryKindOfValue) {
    for (const char* body : kBodies)
        for (const char* holds : kHolds) Both(WithHp(holds, body));
    // No self at all.
    withSelf = false;
    for (const char* body : kBodies) Both(Resolve(std::string(".code t\n") + body));
}

TEST_F(InterpSelfFused, KnownResults) {
    struct Case {
        int holds;
        int body;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, "real 7.5 | "},
        {0, 1, "real 1 | "},
        {0, 4, "real 1 | "},   // 7.5 > 7
        {1, 4, "real 2 | "},
        {0, 5, "real 2 | "},
        {0, 7, "real 1 | "},   // x stays 1
        {0, 8, "real 2 | "},
        {0, 11, "real 22.5 | "},
        {0, 14, "real 5 | "},  // (1 & 255) + 4
        {0, 15, "real 0.75 | "},
        {0, 16, "real 3 | "},
        {0, 17, "real 9 | "},
        {0, 18, "real 2.5 | "},
        {0, 19, "real 70000 | "},
        {0, 20, "real 0.10000000000000001 | "},
        {0, 22, "real 4 | "},
        {0, 24, "real inf | "},
        {0, 25, "real 12 | "},
        {0, 27, "real 15 | "},
        {2, 27, "string abab | "},
        {0, 28, "real 7.5 | "},
        {1, 29, "real 3 | "},   // 1 - -2
        {0, 32, "real 7.5 | "},
        {0, 34, "real 5 | "},  // x counts up from 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Both(WithHp(kHolds[c.holds], kBodies[c.body])), c.expected) << kBodies[c.body];
    }
    // x is a float: 0.1 stored reads back as the float nearest it, not equal to the real 0.1.
    EXPECT_EQ(Both(WithHp(kHolds[0], kBodies[21])).substr(0, 4), "kind");
}

TEST_F(InterpSelfFused, ValuesOfOtherKindsFailAsTheWordsDo) {
    // A variable never set, compared with a constant: the usual report.
    std::string out = Both(WithHp(kHolds[0], kBodies[10]));
    EXPECT_NE(out.find("Variable self.tag(100001, -2147483648) not set before reading it."), std::string::npos) << out;
    // A read-only built-in variable refuses the constant.
    out = Both(WithHp(kHolds[0], kBodies[23]));
    EXPECT_NE(out.find("Variable set failed id - read only variable?"), std::string::npos) << out;
    // A string compared with a number is no error: it is not greater. A mod by zero is one.
    EXPECT_EQ(Both(WithHp(kHolds[2], kBodies[4])), "real 2 | ");
    out = Both(WithHp(kHolds[0], kBodies[13]));
    EXPECT_NE(out.find("DoMod :: Divide by zero"), std::string::npos) << out;
}

namespace {

// value stored into variable, then compared with 7 by kind, the branch after it going to a
// return of 2 (else 1 is returned).
std::string CompareBody(const char* variable, const char* value, const char* kind, const char* branch) {
    return Resolve(std::string(".code t\npush.d ") + value + "\nconv.d.v\npop.v.v " + variable + "\npush.v " + variable +
                   "\npush.i 7\nset.i.v " + kind + "\n" + branch + " yes\npush.d 1\nret.d\nyes:\npush.d 2\nret.d");
}

}  // namespace

TEST_F(InterpSelfFused, EveryComparisonKindAndBranchOnEveryKindOfVariable) {
    // Each comparison kind with a bt and with a bf after it, on an instance variable, a float
    // field and an int field, for values below, at, within the epsilon of and above the
    // constant, a NaN (no comparison holds) and an infinity.
    const char* const kinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    const char* const variables[] = {"self.0", "self.$x", "self.$sprite_index"};
    const char* const values[] = {"6.5", "7", "7.000001", "7.5", "nan", "-inf"};
    for (const char* variable : variables)
        for (const char* value : values)
            for (const char* kind : kinds)
                for (const char* branch : {"bt", "bf"}) Both(CompareBody(variable, value, kind, branch));
    // An int field holds what its store rounds to (halves to even; NaN is INT32_MIN).
    struct Known {
        const char* variable;
        const char* value;
        const char* kind;
        const char* expected;  // with a bt
    };
    const Known known[] = {
        {"self.$sprite_index", "6.5", "ge", "real 1 | "},
        {"self.$sprite_index", "7.5", "gt", "real 2 | "},
        {"self.$sprite_index", "nan", "lt", "real 2 | "},
        {"self.$x", "-inf", "lt", "real 2 | "},
        {"self.$x", "7.000001", "eq", "real 2 | "},
        {"self.0", "7.5", "le", "real 1 | "},
        {"self.0", "7.000001", "eq", "real 2 | "},
    };
    for (const Known& c : known)
        EXPECT_EQ(Both(CompareBody(c.variable, c.value, c.kind, "bt")), c.expected) << c.variable << " " << c.value << " " << c.kind;
    // NaN compares false with every kind, so a bf is always taken.
    for (const char* kind : kinds) EXPECT_EQ(Both(CompareBody("self.0", "nan", kind, "bf")), "real 2 | ") << kind;
}

namespace {

// var is set to value, then var = var OP k stored back and compared with 7 by kind, a bt or bf
// after the comparison going forward to yes (which answers var + 1000; else var is answered).
std::string StepBranchBody(const char* variable, const char* value, const char* op, const char* kind, const char* branch) {
    const std::string set = value[0] != '\0' ? std::string("push.d ") + value + "\nconv.d.v\npop.v.v " + variable + "\n" : "";
    return Resolve(std::string(".code t\n") + set + "push.v " + variable + "\n" + op + "\npop.v.v " + variable + "\npush.v " +
                   variable + "\npush.i 7\nset.i.v " + kind + "\n" + branch + " yes\npush.v " + variable + "\nret.v\nyes:\npush.v " +
                   variable + "\npush.i 1000\nadd.i.v\nret.v");
}

}  // namespace

TEST_F(InterpSelfFused, StoredBackThenComparedWithAForwardBranch) {
    // v += 1 (or v -= -1) then if (v KIND 7): on instance variables and on fields stored straight
    // (image_index), through the coordinate's store (x, y), through a method (speed), or rounded
    // to an int (sprite_index), for values that land below, at, within the epsilon of and above 7,
    // on a NaN and on an infinity.
    const char* const kinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    const char* const variables[] = {"self.0", "self.1", "self.$x", "self.$y", "self.$image_index", "self.$speed", "self.$sprite_index"};
    const char* const values[] = {"5.5", "6", "6.000001", "6.5", "nan", "-inf", "1e300"};
    const char* const ops[] = {"push.i.e 1\nadd.i.v", "push.d -1\nsub.d.v"};
    for (const char* variable : variables)
        for (const char* value : values)
            for (const char* op : ops)
                for (const char* kind : kinds)
                    for (const char* branch : {"bt", "bf"}) Both(StepBranchBody(variable, value, op, kind, branch));
    // self.0 holding each kind of value; self.1 never set (the read reports it); no self at all.
    for (const char* holds : kHolds)
        for (const char* op : ops)
            for (const char* kind : kinds) {
                const std::string body = StepBranchBody("self.0", "", op, kind, "bf");
                Both(WithHp(holds, body.substr(std::string(".code t\n").size())));
            }
    std::string out = Both(StepBranchBody("self.1", "", ops[0], "gt", "bf"));
    EXPECT_NE(out.find("not set before reading it"), std::string::npos) << out;
    withSelf = false;
    for (const char* variable : {"self.0", "self.$x"}) Both(StepBranchBody(variable, "", ops[0], "gt", "bt"));
    withSelf = true;
    struct Known {
        const char* variable;
        const char* value;
        int op;
        const char* kind;
        const char* branch;
        const char* expected;
    };
    const Known known[] = {
        {"self.0", "6", 0, "ge", "bt", "real 1007 | "},
        {"self.0", "6", 1, "gt", "bt", "real 7 | "},
        {"self.0", "6", 0, "gt", "bf", "real 1007 | "},  // a bf goes to yes when 7 > 7 fails
        {"self.0", "6.000001", 0, "eq", "bt", "real 1007.000001 | "},
        {"self.0", "nan", 0, "ne", "bf", "real nan | "},  // NaN: no comparison holds
        {"self.$x", "6.5", 0, "gt", "bt", "real 1007.5 | "},
        {"self.$x", "1e300", 0, "ge", "bt", "real inf | "},   // the float field holds inf
        {"self.$image_index", "6.000001", 0, "eq", "bf", "real 7.0000009536743164 | "},
        {"self.$speed", "6", 1, "le", "bt", "real 1007 | "},
        {"self.$sprite_index", "6.5", 0, "gt", "bf", "real 1007 | "},  // 6.5 is stored as 6 (halves to even)
    };
    for (const Known& c : known)
        EXPECT_EQ(Both(StepBranchBody(c.variable, c.value, ops[c.op], c.kind, c.branch)), c.expected)
            << c.variable << " " << c.value << " " << c.kind << " " << c.branch;
}

TEST_F(InterpSelfFused, StoredBackThenComparedInLoopsAndJumpedInto) {
    // do { hp += 1 } until (hp >= 10): the branch goes back, and the loop ends in both loops.
    const std::string until = ".code t\nloop:\npush.v self.$x\npush.i.e 1\nadd.i.v\npop.v.v self.$x\npush.v self.$x\n"
                              "push.i 10\nset.i.v ge\nbf loop\npush.v self.$x\nret.v";
    EXPECT_EQ(Both(Resolve(until)), "real 10 | ");
    EXPECT_EQ(Both(WithHp(kHolds[1], "loop:\npush.v self.0\npush.i.e 1\nadd.i.v\npop.v.v self.0\npush.v self.0\n"
                                     "push.i 10\nset.i.v ge\nbf loop\npush.v self.0\nret.v")),
              "real 10 | ");
    // A branch from elsewhere into the comparison: it reads the variable as it is.
    const std::string into = ".code t\npush.i.e 1\nconv.i.v\npop.v.v self.0\npush.i.e 1\nbt test\n"
                             "push.v self.0\npush.i.e 5\nadd.i.v\npop.v.v self.0\ntest:\npush.v self.0\npush.i 3\nset.i.v gt\n"
                             "bf small\npush.d 1\nret.d\nsmall:\npush.v self.0\nret.v";
    EXPECT_EQ(Both(into), "real 1 | ");
    // The comparison of another variable than the one stored is its own step.
    const std::string other = ".code t\npush.v self.0\npush.i.e 1\nadd.i.v\npop.v.v self.0\npush.v self.$x\npush.i 3\n"
                              "set.i.v gt\nbf small\npush.d 1\nret.d\nsmall:\npush.v self.0\nret.v";
    EXPECT_EQ(Both(WithHp(kHolds[0], Resolve(other).substr(8))), "real 8.5 | ");
}

// Inside a with-block each instance's own variables are stored and compared: the instances
// of objB (hp 11 and 12, x 10 and 11) each add 1 to hp and x, and log the ones that pass 11.5.
TEST_F(InterpSelfFused, StoredBackThenComparedInsideAWithBlock) {
    const std::string text = Resolve(
        ".code t\npush.i.e 1\npushenv done\nbody:\n"
        "push.v self.0\npush.i.e 1\nadd.i.v\npop.v.v self.0\npush.v self.0\npush.i 12\nset.i.v gt\nbf small\n"
        "push.v self.0\ncall.i t_log 1\npopz.v\nsmall:\n"
        "push.v self.$x\npush.d 0.5\nadd.d.v\npop.v.v self.$x\npush.v self.$x\npush.i 11\nset.i.v lt\nbt left\n"
        "push.v self.$x\ncall.i t_log 1\npopz.v\nleft:\n"
        "popenv body\ndone:\npush.v self.0\nret.v");
    for (const bool debug : {false, true}) {
        VarAccessLog().clear();
        for (size_t i = 0; i < b.size(); ++i) {
            SetHp(b[i], double(11 + i));
            b[i]->x = float(10 + i);
        }
        runSelf = a[0];
        g_VMDebuggerAttached = debug;
        RValue r = Run(text);
        g_VMDebuggerAttached = false;
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
        EXPECT_EQ(r.val, 1.0) << "self after the block";
        RValue_Release(&r);
        EXPECT_EQ(VarAccessLog(), (std::vector<double>{13, 11.5})) << debug;
        EXPECT_EQ(b[0]->x, 10.5f);
        EXPECT_EQ(b[1]->x, 11.5f);
        EXPECT_TRUE(b[1]->bboxDirty) << "the coordinate's store marks the box";
    }
}

namespace {

// A copy of the argument that the last one (a real) names. (The last value pushed is the
// first argument.)
void Nth(RValue* r, CInstance*, CInstance*, int32_t argc, RValue* a) {
    RValue_Assign(r, &a[static_cast<int32_t>(a[argc - 1].val)]);
}

// hp (self.0) pushed among the arguments of a call of t_nth, which answers the argument that
// pick names (0: the last pushed); local 0 is 4.5, global 0 is 8.
std::string NthCall(const char* holds, const std::string& pushes, int pick, int count) {
    return Resolve(".code t locals=1\n" + std::string(holds) + "\npop.v.v self.0\npush.d 4.5\nconv.d.v\npop.v.v local.0\n" +
                   "push.d 8\nconv.d.v\npop.v.v global.0\npush.i.e " + std::to_string(pick) + "\nconv.i.v\n" + pushes +
                   "\ncall.i t_nth " + std::to_string(count + 1) + "\nret.v");
}

}  // namespace

TEST_F(InterpSelfFused, InstanceVariablesPushedForABuiltinCall) {
    int32_t id;
    if (!Function_Find("t_nth", &id)) Function_Add("t_nth", Nth, -1, 0);
    struct Shape {
        const char* pushes;
        int count;
    };
    // One to three pushes with the call (the pick's push makes a fourth for the longest).
    const Shape shapes[] = {
        {"push.v self.0", 1},
        {"push.v self.0\npush.l.v local.0", 2},
        {"push.l.v local.0\npush.v self.0", 2},
        {"push.v self.0\npush.g.v global.0\npush.v self.0", 3},
        {"push.i.e 3\nconv.i.v\npush.v self.0", 2},
        {"push.v self.1\npush.v self.0", 2},
        {"push.v self.$x\npush.v self.0", 2},
    };
    for (const Shape& s : shapes)
        for (int pick = 0; pick < s.count; ++pick)
            for (const char* holds : kHolds) Both(NthCall(holds, s.pushes, pick, s.count));
    struct Known {
        int holds;
        int shape;
        int pick;
        const char* expected;
    };
    const Known known[] = {
        {0, 0, 0, "real 7.5 | "},
        {0, 2, 1, "real 4.5 | "},
        {1, 2, 0, "real -2 | "},
        {0, 3, 1, "real 8 | "},
        {2, 3, 2, "string ab | "},
        {2, 3, 0, "string ab | "},
        {0, 4, 1, "real 3 | "},
        {0, 6, 1, "real 1 | "},  // self is at x 1
        {5, 0, 0, "kind 2 | "},  // an array goes the general way
    };
    for (const Known& c : known)
        EXPECT_EQ(Both(NthCall(kHolds[c.holds], shapes[c.shape].pushes, c.pick, shapes[c.shape].count)), c.expected)
            << shapes[c.shape].pushes << " " << c.pick;
    // A variable never set is reported as its read reports it, in both loops.
    const std::string out = Both(NthCall(kHolds[0], shapes[5].pushes, 1, 2));
    EXPECT_NE(out.find("not set before reading it"), std::string::npos) << out;
    // Without self the reads fail alike.
    withSelf = false;
    Both(Resolve(".code t\npush.i.e 0\nconv.i.v\npush.v self.0\ncall.i t_nth 2\nret.v"));
}

TEST_F(InterpSelfFused, InstanceVariablesPushedForABuiltinCallInsideAWithBlock) {
    // with (objB) t_log(hp, hp): each instance's own slot, then self's again after the block.
    const std::string text = Resolve(
        ".code t\npush.i.e 1\npushenv done\nbody:\npush.v self.0\npush.v self.0\ncall.i t_log 2\npopz.v\n"
        "popenv body\ndone:\npush.v self.0\ncall.i t_log 1\npopz.v\npush.d 0\nret.d");
    for (const bool debug : {false, true}) {
        VarAccessLog().clear();
        runSelf = a[1];
        g_VMDebuggerAttached = debug;
        RValue r = Run(text);
        g_VMDebuggerAttached = false;
        RValue_Release(&r);
        EXPECT_EQ(VarAccessLog(), (std::vector<double>{11, 11, 12, 12, 2})) << debug;
    }
}

namespace {

// a = a OP b on variables of self, then a answered, or (with a kind) compared with 7 and a bt
// or bf going forward to yes (which answers a + 1000). tag (self.1) is 2.5 unless unset is
// asked for; sprite_index is 3.
std::string PairBody(const char* a, const char* b, const char* op, const char* kind, const char* branch, bool unset = false) {
    std::string text = ".code t\n";
    if (!unset) text += "push.d 2.5\nconv.d.v\npop.v.v self.1\n";
    text += "push.i.e 3\nconv.i.v\npop.v.v self.$sprite_index\npush.v " + std::string(a) + "\npush.v " + b + "\n" + op +
            "\npop.v.v " + a + "\n";
    if (kind == nullptr) return text + "push.v " + a + "\nret.v";
    return text + "push.v " + a + "\npush.i 7\nset.i.v " + kind + "\n" + branch + " yes\npush.v " + a + "\nret.v\nyes:\npush.v " +
           a + "\npush.i 1000\nadd.i.v\nret.v";
}

}  // namespace

TEST_F(InterpSelfFused, AVariableOfSelfWithAnotherAddedOrTaken) {
    const char* const as[] = {"self.0", "self.$x", "self.$image_index", "self.$speed", "self.$sprite_index", "self.$id"};
    const char* const bs[] = {"self.0", "self.1", "self.$x", "self.$sprite_index", "self.$y", "self.$bbox_left"};
    const char* const ops[] = {"add.v.v", "sub.v.v"};
    const char* const kinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    for (const char* a : as)
        for (const char* b : bs)
            for (const char* op : ops) {
                for (const char* holds : kHolds) {
                    Both(WithHp(holds, PairBody(a, b, op, nullptr, nullptr).substr(8)));
                    Both(WithHp(holds, PairBody(a, b, op, "gt", "bf").substr(8)));
                }
                for (const char* kind : kinds)
                    for (const char* branch : {"bt", "bf"}) Both(WithHp(kHolds[0], PairBody(a, b, op, kind, branch).substr(8)));
                Both(WithHp(kHolds[0], PairBody(a, b, op, "lt", "bt", true).substr(8)));
            }
    withSelf = false;
    Both(Resolve(PairBody("self.0", "self.$x", "add.v.v", nullptr, nullptr)));
    Both(Resolve(PairBody("self.$x", "self.0", "add.v.v", "gt", "bf")));
    withSelf = true;
    struct Known {
        int holds;
        const char* a;
        const char* b;
        int op;
        const char* kind;
        const char* expected;  // with a bt
    };
    const Known known[] = {
        {0, "self.0", "self.1", 0, nullptr, "real 10 | "},
        {0, "self.0", "self.0", 1, nullptr, "real 0 | "},
        {0, "self.$x", "self.0", 0, nullptr, "real 8.5 | "},
        {0, "self.$x", "self.$sprite_index", 1, "lt", "real 998 | "},   // 1 - 3
        {0, "self.0", "self.$x", 1, "lt", "real 1006.5 | "},
        {1, "self.0", "self.1", 0, "eq", "real 0.5 | "},
        {0, "self.$image_index", "self.1", 0, "le", "real 1002.5 | "},
        {0, "self.$speed", "self.0", 1, "gt", "real -7.5 | "},
        {2, "self.0", "self.1", 0, nullptr, "kind 5 | "},  // a string and a real: the add's error
    };
    for (const Known& c : known) {
        const std::string out = Both(WithHp(kHolds[c.holds], PairBody(c.a, c.b, ops[c.op], c.kind, "bt").substr(8)));
        EXPECT_EQ(out.substr(0, std::string(c.expected).size()), c.expected) << c.a << " " << c.b << " " << out;
    }
}
