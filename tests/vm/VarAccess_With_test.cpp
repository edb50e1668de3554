// With-blocks visit the right instances in the right order, with self and other set, and
// leave the with-list as they found it.
#include "VarAccess_Fixture.h"

namespace {

using VarAccessWith = VarAccessTest;

// The body logs self's hp and other's hp * 100.
std::string WithOver(const std::string& target) {
    return ".code t\n " + target +
           "\n pushenv done\nbody:\n push.v other.0\n push.i 100\n mul.i.v\n push.v self.0\n call.i t_log 2\n popz.v\n"
           " popenv body\ndone:\n push.v self.0\n ret.v\n";
}

// Each test runs in the plain loop (which takes the next instance of a block from its
// pre-decoded popenv) and in the debug loop.
class VarAccessWithLoops : public VarAccessWith, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        VarAccessWith::SetUp();
        g_VMDebuggerAttached = GetParam();
    }
    void TearDown() override {
        g_VMDebuggerAttached = false;
        VarAccessWith::TearDown();
    }
};
INSTANTIATE_TEST_SUITE_P(BothLoops, VarAccessWithLoops, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Debug" : "Plain"; });

TEST_P(VarAccessWithLoops, VisitsTheSetInItsOrder) {
    struct Case {
        const char* target;
        std::vector<double> visits;  // hp of each self in order (other is always the caller)
    } cases[] = {
        {"push.i.e 0", {3, 2, 1}},                // three instances: last to first
        {"push.i.e 1", {11, 12}},                 // two instances: first to last
        {"push.i.e -3", {12, 11, 3, 2, 1}},       // all: five, from the last of the room's list
        {"push.i.e -4", {}},                      // noone: the body is skipped
        {"push.i.e 2", {}},                       // an object without instances
        {"push.i.e -1", {11}},                    // self: other becomes self
    };
    for (const Case& c : cases) {
        VarAccessLog().clear();
        double after = RunReal(WithOver(c.target), b[0], a[0]);
        EXPECT_EQ(after, 11) << c.target << ": self is restored";
        std::vector<double> expected;
        for (double v : c.visits) {
            expected.push_back(v);
            expected.push_back(1100);  // other is the former self
        }
        EXPECT_EQ(VarAccessLog(), expected) << c.target;
        EXPECT_EQ(VM_WithListCount(), 0) << c.target;
    }
    // other: self and other swap.
    VarAccessLog().clear();
    RunReal(WithOver("push.i.e -2"), b[0], a[2]);
    EXPECT_EQ(VarAccessLog(), (std::vector<double>{3, 1100}));
    // An instance id.
    VarAccessLog().clear();
    RunReal(WithOver("push.i " + std::to_string(a[1]->id)), b[0]);
    EXPECT_EQ(VarAccessLog(), (std::vector<double>{2, 1100}));
}

TEST_P(VarAccessWithLoops, SkipsDestroyedAndDeactivatedAndTakesPendingOnce) {
    Instance_SetMarked(a[1], 1);
    Instance_SetDeactivated(b[1], 1);
    // A pending instance of object 0 that is also in the object's own list is taken once.
    PtrArray_AddUnique(&ChangedObjectInstances, a[2]);
    VarAccessLog().clear();
    RunReal(WithOver("push.i.e 0"), b[0]);
    EXPECT_EQ(VarAccessLog(), (std::vector<double>{1, 1100, 3, 1100}));
    VarAccessLog().clear();
    RunReal(WithOver("push.i " + std::to_string(b[1]->id)), b[0]);
    EXPECT_TRUE(VarAccessLog().empty());
    ChangedObjectInstances.count = 0;
}

TEST_P(VarAccessWithLoops, NestedBlocksAndBreak) {
    // For each instance of object 0, a nested block over object 1 logs inner self * 10 + outer.
    const std::string nested = R"(.code t
    push.i.e 0
    pushenv outerDone
outer:
    push.i.e 1
    pushenv innerDone
inner:
    push.v self.0
    push.i 10
    mul.i.v
    push.v other.0
    add.v.v
    call.i t_log 1
    popz.v
    popenv inner
innerDone:
    popenv outer
outerDone:
    exit.i
)";
    RunOn(nested, b[0]);
    EXPECT_EQ(VarAccessLog(), (std::vector<double>{113, 123, 112, 122, 111, 121}));
    EXPECT_EQ(VM_WithListCount(), 0);
    // A break leaves after the first instance and restores self.
    VarAccessLog().clear();
    const std::string brk = R"(.code t
    push.i.e 0
    pushenv done
body:
    push.v self.0
    call.i t_log 1
    popz.v
    .word 0xBBF00000
    b after
    popenv body
done:
after:
    push.v self.0
    ret.v
)";
    EXPECT_EQ(RunReal(brk, b[1]), 12);
    EXPECT_EQ(VarAccessLog(), (std::vector<double>{3}));
    EXPECT_EQ(VM_WithListCount(), 0);
}

// A run that ends inside a block over three or more (an exit without the popenv that leaves
// the block first) gives the block's part of the with-list back when it ends: a later block of
// an enclosing run finds the list as it left it.
TEST_P(VarAccessWithLoops, ARunEndingInsideABlockGivesItsInstancesBack) {
    const std::string exitInside = R"(.code t
    push.i.e 0
    pushenv done
body:
    push.v self.0
    call.i t_log 1
    popz.v
    exit.i
    popenv body
done:
    exit.i
)";
    for (int run = 0; run < 3; ++run) {
        VarAccessLog().clear();
        RunOn(exitInside, b[0]);
        EXPECT_EQ(VarAccessLog(), (std::vector<double>{3}));
        EXPECT_EQ(VM_WithListCount(), 0) << run;
    }
}

TEST_F(VarAccessWith, LocalAndGlobalTargetsAreErrors) {
    for (const char* t : {"-7", "-5"}) {
        std::string out = RunErrorOn(WithOver(std::string("push.i.e ") + t), a[0]);
        EXPECT_NE(out.find(std::string("Cannot use ") + (t[1] == '7' ? "local" : "global") + " in with statement"),
                  std::string::npos)
            << out;
    }
}

}  // namespace
