// Built-ins with a quick form in a whole game run by the runner, in the shapes compiled loops
// give them: a map filled past the cells its whole-number table had cleared (so that some adds
// are left to the routine), read back into a sum, a list, a grid and the math built-ins read
// from locals, and an error of a call that the quick form leaves to its routine.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

namespace {

// for (i = 0; i < 3000; i++) BODY, the counter in local 1.
std::string Loop(const std::string& label, const std::string& body) {
    return "    push.i.e 0\n    conv.i.v\n    pop.v.v local.1\n" + label + ":\n    push.l.v local.1\n    push.i 3000\n"
           "    set.i.v lt\n    bf " + label + "_end\n" + body +
           "    push.l.v local.1\n    push.i.e 1\n    add.i.v\n    pop.v.v local.1\n    b " + label + "\n" + label +
           "_end:\n";
}

const char kShow[] = "    call.i show_debug_message 1\n    popz.v\n";

}  // namespace

TEST(QuickForms_Game, CompiledCallShapesGiveTheRoutinesResults) {
    // local 0 the map, 1 the counter, 2 the sum, 3 a list, 4 a grid, 5 undefined
    const std::string code =
        "    call.i ds_map_create 0\n    pop.v.v local.0\n" +
        Loop("fill", "    push.l.v local.1\n    push.l.v local.1\n    push.l.v local.0\n    call.i ds_map_add 3\n"
                     "    popz.v\n") +
        "    push.i.e 0\n    conv.i.v\n    pop.v.v local.2\n" +
        Loop("look", "    push.l.v local.2\n    push.l.v local.1\n    push.l.v local.0\n    call.i ds_map_find_value 2\n"
                     "    add.v.v\n    pop.v.v local.2\n") +
        "    push.l.v local.2\n" + kShow +
        // an add of a key that is there answers 0; a missing key is undefined
        "    push.l.v local.2\n    push.i.e 5\n    conv.i.v\n    push.l.v local.0\n    call.i ds_map_add 3\n" + kShow +
        "    push.l.v local.1\n    push.l.v local.0\n    call.i ds_map_exists 2\n" + kShow +
        "    push.l.v local.1\n    push.l.v local.0\n    call.i ds_map_find_value 2\n" + kShow +
        // list [7.5, "x"]: s = 7.5 + list[0], then list[1] shown, list[2] undefined
        "    call.i ds_list_create 0\n    pop.v.v local.3\n    push.s \"x\"\n    conv.s.v\n    push.d 7.5\n"
        "    conv.d.v\n    push.l.v local.3\n    call.i ds_list_add 3\n    popz.v\n"
        "    push.d 7.5\n    conv.d.v\n    pop.v.v local.2\n    push.i.e 0\n    conv.i.v\n    pop.v.v local.1\n"
        "    push.l.v local.2\n    push.l.v local.1\n    push.l.v local.3\n    call.i ds_list_find_value 2\n"
        "    add.v.v\n    pop.v.v local.2\n    push.l.v local.2\n" + kShow +
        "    push.i.e 1\n    conv.i.v\n    push.l.v local.3\n    call.i ds_list_find_value 2\n" + kShow +
        "    push.i.e 2\n    conv.i.v\n    pop.v.v local.1\n"
        "    push.l.v local.1\n    push.l.v local.3\n    call.i ds_list_find_value 2\n" + kShow +
        // a 3 by 3 grid with 4 at (2, 2)
        "    push.i.e 3\n    conv.i.v\n    push.i.e 3\n    conv.i.v\n    call.i ds_grid_create 2\n    pop.v.v local.4\n"
        "    push.i.e 4\n    conv.i.v\n    push.i.e 2\n    conv.i.v\n    push.i.e 2\n    conv.i.v\n    push.l.v local.4\n"
        "    call.i ds_grid_set 4\n    popz.v\n"
        "    push.l.v local.1\n    push.l.v local.1\n    push.l.v local.4\n    call.i ds_grid_get 3\n" + kShow +
        // max(local 1, local 2, local 1) and min, abs of a difference
        "    push.l.v local.1\n    push.l.v local.2\n    push.l.v local.1\n    call.i max 3\n" + kShow +
        "    push.l.v local.1\n    push.l.v local.2\n    call.i min 2\n" + kShow +
        "    push.l.v local.1\n    push.i.e 9\n    sub.i.v\n    call.i abs 1\n" + kShow +
        // abs of undefined (the value of a missing key): the routine's own error
        "    push.i 3000\n    conv.i.v\n    push.l.v local.0\n    call.i ds_map_find_value 2\n    pop.v.v local.5\n"
        "    push.l.v local.5\n    call.i abs 1\n" + kShow;
    const std::string game = runner_test::RoomCodeGame("QuickForms", code, 6);
    runner_test::GameRun r = e2e::RunHeadless(game);
    EXPECT_EQ(r.out.rfind("4498500\n0\n0\nundefined\n15\nx\nundefined\n4\n15\n2\n7\n", 0), 0u) << r.out << r.err;
    EXPECT_NE(r.out.find("abs argument 1 incorrect type"), std::string::npos) << r.out;
}

TEST(QuickForms_Game, MapValuesOtherThanPlainRealsFoundByTheCompiledShape) {
    // local 0 the map, 1 the key, 2 a list: keys 0, 1 and 2 hold a string, a real with a
    // fraction and a list's mark; key 3 is missing. Each is read back by the shape the quick
    // form takes, which gives the plain real itself and leaves the others to the routine.
    auto find = [](int key) {
        return "    push.i.e " + std::to_string(key) +
               "\n    conv.i.v\n    pop.v.v local.1\n"
               "    push.l.v local.1\n    push.l.v local.0\n    call.i ds_map_find_value 2\n" +
               std::string(kShow);
    };
    const std::string code =
        "    call.i ds_map_create 0\n    pop.v.v local.0\n    call.i ds_list_create 0\n    pop.v.v local.2\n"
        "    push.s \"text\"\n    conv.s.v\n    push.i.e 0\n    conv.i.v\n    push.l.v local.0\n"
        "    call.i ds_map_add 3\n    popz.v\n"
        "    push.d 1.5\n    conv.d.v\n    push.i.e 1\n    conv.i.v\n    push.l.v local.0\n"
        "    call.i ds_map_add 3\n    popz.v\n"
        "    push.l.v local.2\n    push.i.e 2\n    conv.i.v\n    push.l.v local.0\n"
        "    call.i ds_map_add_list 3\n    popz.v\n" +
        find(0) + find(1) + find(2) + find(3) + find(1);
    const std::string game = runner_test::RoomCodeGame("QuickFormsMapValues", code, 3);
    runner_test::GameRun r = e2e::RunHeadless(game);
    EXPECT_EQ(r.out.rfind("text\n1.50\n0\nundefined\n1.50\n", 0), 0u) << r.out << r.err;
}
