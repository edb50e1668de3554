// With-blocks through the real runner, in the shapes a compiler gives them: the set each target
// stands for and its order, nesting, self and other, break, continue and exit inside the body,
// instances made, destroyed or deactivated while a block runs, and an error inside the body.
#include <gtest/gtest.h>

#include <string>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;

namespace {

const std::string kBreak = "    .word 0xBBF00000\n";  // popenv that leaves the block at once

// with (target) { body }: target pushes the int32 the block runs over; the labels start with
// name (one name per block of an entry). name_next is the popenv (what continue jumps to),
// name_end what break jumps to.
std::string With(const std::string& name, const std::string& target, const std::string& body) {
    return target + "    pushenv " + name + "_end\n" + name + "_body:\n" + body + name + "_next:\n    popenv " + name +
           "_body\n" + name + "_end:\n";
}
std::string Obj(int index) { return "    push.i.e " + std::to_string(index) + "\n"; }
// Runs body when self's tag is t.
std::string IfTag(const std::string& t, const std::string& body, const std::string& label) {
    return Var("self.$tag") + Text(t) + "    set.v.v eq\n    bf " + label + "\n" + body + label + ":\n";
}
const std::string kShowTag = Show(Var("self.$tag"));

// Objects: 0 obj_base, 1 obj_child (a child of obj_base), 2 obj_solo, 3 obj_empty (no
// instances). The room holds, in this order, a (obj_base), b and c (obj_child), d (obj_base)
// and s (obj_solo), ids 100001 to 100005.
std::string Game(const std::string& roomCode) {
    std::string tags;
    for (const char* t : {"a", "b", "c", "d", "s"}) tags += Entry(std::string("tag_") + t, Set("self.$tag", Text(t)));
    return RoomGame("format 16\nname \"With\"\nvariable instance tag slot=0\nvariable instance nothing slot=1\n"
                    "variable global target slot=0\n",
                    roomCode, tags,
                    "object obj_base\nobject obj_child parent=obj_base\nobject obj_solo\nobject obj_empty\n",
                    "  instance obj_base 0 0 id=100001 creation=1\n  instance obj_child 0 0 id=100002 creation=2\n"
                    "  instance obj_child 0 0 id=100003 creation=3\n  instance obj_base 0 0 id=100004 creation=4\n"
                    "  instance obj_solo 0 0 id=100005 creation=5\n");
}

TEST(WithShapesEndToEnd, EachShapeRunsOnItsSetInItsOrder) {
    const struct {
        const char* what;
        std::string code;
        std::string out;
        int exitCode;
    } cases[] = {
        {"an object's instances and its children's: three or more last to first, two first to last",
         With("w1", Obj(0), kShowTag) + With("w2", Obj(1), kShowTag) + With("w3", Obj(2), kShowTag),
         "d\nc\nb\na\nb\nc\ns\n", 0},
        {"all, an id, an id held in a variable, noone, an object without instances",
         With("w1", "    push.i.e -3\n", kShowTag) + With("w2", "    push.i 100001\n", kShowTag) +
             Set("global.$target", Num(100003)) + With("w3", Var("global.$target") + "    conv.v.i\n", kShowTag) +
             With("w4", "    push.i.e -4\n", kShowTag) + With("w5", Obj(3), kShowTag) + Say("end"),
         "s\nd\nc\nb\na\na\nc\nend\n", 0},
        {"other and self inside a block: other is the former self",
         With("w1", Obj(2),
              With("w2", Obj(1), With("w3", "    push.i.e -2\n", kShowTag) + With("w4", "    push.i.e -1\n", kShowTag))),
         "s\nb\ns\nc\n", 0},
        {"nested blocks over lists and pairs: other is the outer instance, self and other come back",
         With("w1", Obj(0), With("w2", Obj(0), Show(Var("other.$tag") + Var("self.$tag") + "    add.v.v\n"))) +
             With("w3", Obj(1), With("w4", Obj(1), Show(Var("other.$tag") + Var("self.$tag") + "    add.v.v\n"))) +
             With("w5", Obj(1), With("w6", Obj(0), "") + kShowTag),
         "dd\ndc\ndb\nda\ncd\ncc\ncb\nca\nbd\nbc\nbb\nba\nad\nac\nab\naa\nbb\nbc\ncb\ncc\nb\nc\n", 0},
        {"continue and break over a list; break over a pair",
         With("w1", Obj(0),
              IfTag("c", "    b w1_next\n", "not_c") + kShowTag + IfTag("b", kBreak + "    b w1_end\n", "not_b")) +
             With("w2", Obj(1), kShowTag + kBreak + "    b w2_end\n") + Say("after"),
         "d\nb\nb\nafter\n", 0},
        {"exit inside a block, leaving it first as a compiler does",
         With("w1", Obj(0), kShowTag + IfTag("c", kBreak + "    exit.i\n", "not_c")) + Say("not reached"), "d\nc\n",
         0},
        {"instances made in the body are not visited",
         With("w1", Obj(0), Do("instance_create", {Num(0), Num(0), Num(1)}) + kShowTag) +
             Show(Call("instance_number", {Num(0)})),
         "d\nc\nb\na\n8\n", 0},
        {"instances destroyed by the body are still visited by that block, not by later ones",
         With("w1", Obj(0), kShowTag + IfTag("d", With("w2", Obj(1), Do("instance_destroy")), "not_d")) +
             With("w3", Obj(0), kShowTag),
         "d\nc\nb\na\na\nd\n", 0},
        {"deactivated instances are skipped, and visited again once activated",
         Do("instance_deactivate_object", {Num(1)}) + With("w1", Obj(0), kShowTag) + With("w2", Obj(1), kShowTag) +
             Do("instance_activate_object", {Num(1)}) + With("w3", Obj(1), kShowTag),
         "a\nd\nb\nc\n", 0},
        {"an error inside the body ends the game there (a fatal error: exit code 255)",
         With("w1", Obj(0), kShowTag + IfTag("c", Var("self.$nothing") + "    popz.v\n", "not_c")) + Say("not reached"),
         "d\nc\n", 255},
    };
    for (const auto& c : cases) {
        runner_test::GameRun r = RunHeadless(Game(c.code));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.out << r.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(r.out, c.out) << c.what << "\n" << r.err;
        } else {
            EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.what << "\n" << r.out;
            EXPECT_NE(r.out.find("not set before reading it"), std::string::npos) << c.what << "\n" << r.out;
            EXPECT_EQ(r.out.find("not reached"), std::string::npos) << c.what << "\n" << r.out;
        }
    }
}

}  // namespace
