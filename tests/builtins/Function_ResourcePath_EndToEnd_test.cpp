// The path built-ins of the resource family through the real runner: queries of a game-file
// path and of missing ones, paths made and edited by script, and the errors of copying,
// appending and deleting, each answer printed with show_debug_message.
#include <gtest/gtest.h>

#include "support/GameCode.h"
#include "support/RunnerLaunch.h"

using namespace e2e;
using runner_test::GameRun;

namespace {

// A game whose room creation code runs `code`; the game file holds the path pth_a (0): open,
// straight, through (0, 0), (30, 40) and (30, 100), every speed 100: 110 long.
GameRun RunWithPath(const std::string& code) {
    return RunHeadless(RoomGame("format 16\nname \"E2EPaths\"\nvariable global p slot=0\n", code) +
                       "paths\npath pth_a open\n  point 0 0\n  point 30 40\n  point 30 100\nend\n");
}

}  // namespace

TEST(Function_ResourcePath_EndToEnd, QueriesOfAGameFilePathAndOfMissingOnes) {
    const std::string code =
        Show(Call("path_get_length", {Num(0)})) + Show(Call("path_get_time", {Num(0), Num(1)})) +
        Show(Call("path_get_time", {Num(0), Real(0.5)})) + Show(Call("path_get_number", {Num(0)})) +
        Show(Call("path_get_point_y", {Num(0), Num(2)})) + Show(Call("path_get_point_x", {Num(0), Num(99)})) +
        Show(Call("path_get_kind", {Num(0)})) + Show(Call("path_get_closed", {Num(0)})) +
        Show(Call("path_get_x", {Num(0), Num(1)})) + Show(Call("path_get_y", {Num(0), Real(0.5)})) +
        Show(Call("path_get_name", {Num(0)})) + Show(Call("path_exists", {Num(0)})) +
        // A missing path: -1 for the sizes, 0 for the flag, "<undefined>" for the name.
        Show(Call("path_get_length", {Num(5)})) + Show(Call("path_get_closed", {Num(5)})) +
        Show(Call("path_get_time", {Num(5), Num(1)})) + Show(Call("path_get_point_x", {Num(5), Num(0)})) +
        Show(Call("path_get_x", {Num(-1), Num(0)})) + Show(Call("path_name", {Num(5)})) +
        Show(Call("path_exists", {Num(5)}));
    GameRun r = RunWithPath(code);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "110\n110\n55\n3\n100\n0\n0\n0\n30\n45\npth_a\n1\n-1\n0\n-1\n-1\n-1\n<undefined>\n0\n");
}

TEST(Function_ResourcePath_EndToEnd, PathsMadeAndEditedByScript) {
    const std::string p = Var("global.$p");
    const std::string code =
        Set("global.$p", Call("path_add")) + Show(p) + Show(Call("path_get_name", {p})) +
        Show(Call("path_get_number", {p})) + Do("path_add_point", {p, Num(0), Num(0), Num(100)}) +
        Do("path_add_point", {p, Num(10), Num(0), Num(100)}) + Do("path_set_closed", {p, Num(0)}) +
        Show(Call("path_get_length", {p})) +
        // Appending the game file's path, then the path to itself.
        Do("path_append", {p, Num(0)}) + Show(Call("path_get_number", {p})) + Do("path_append", {p, p}) +
        Show(Call("path_get_number", {p})) + Do("path_clear_points", {p}) +
        Do("path_add_point", {p, Num(0), Num(0), Num(50)}) + Do("path_add_point", {p, Num(20), Num(0), Num(150)}) +
        Do("path_insert_point", {p, Num(1), Num(10), Num(10), Num(100)}) + Show(Call("path_get_point_y", {p, Num(1)})) +
        Do("path_change_point", {p, Num(1), Num(10), Num(-10), Num(100)}) + Show(Call("path_get_point_y", {p, Num(1)})) +
        Do("path_delete_point", {p, Num(1)}) + Show(Call("path_get_number", {p})) +
        // Travel time: 20 at the mean speed factor of 100.
        Show(Call("path_get_time", {p, Num(1)})) + Do("path_reverse", {p}) +
        Show(Call("path_get_point_x", {p, Num(0)})) + Show(Call("path_get_point_speed", {p, Num(0)})) +
        Do("path_shift", {p, Num(5), Num(7)}) + Show(Call("path_get_point_y", {p, Num(1)})) +
        Do("path_mirror", {p}) + Show(Call("path_get_point_x", {p, Num(0)})) +
        Do("path_rescale", {p, Num(2), Num(1)}) + Show(Call("path_get_point_x", {p, Num(1)})) +
        Do("path_set_kind", {p, Num(1)}) + Show(Call("path_get_kind", {p})) +
        Do("path_set_precision", {p, Num(3)}) + Show(Call("path_get_precision", {p})) +
        // Copies: a duplicate is a new index with the same points; assign copies into a path.
        Show(Call("path_duplicate", {p})) + Show(Call("path_get_number", {Num(2)})) +
        Do("path_assign", {p, Num(0)}) + Show(Call("path_get_number", {p})) +
        Show(Call("path_delete", {Num(2)})) + Show(Call("path_exists", {Num(2)}));
    GameRun r = RunWithPath(code);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "1\n__newpath1\n0\n10\n5\n10\n10\n-10\n2\n20\n20\n150\n7\n5\n35\n1\n3\n2\n2\n3\n1\n0\n");
}

TEST(Function_ResourcePath_EndToEnd, MisuseIsReportedAndChangesNothing) {
    const std::string code =
        // Appending to a missing path names both sides; a missing source appends nothing, quietly.
        Do("path_append", {Num(7), Num(0)}) + Do("path_append", {Num(0), Num(7)}) +
        Show(Call("path_get_number", {Num(0)})) + Show(Call("path_duplicate", {Num(9)})) +
        Do("path_assign", {Num(9), Num(0)}) + Show(Call("path_delete", {Num(9)})) +
        // The setters and point edits of a missing path do nothing.
        Do("path_add_point", {Num(9), Num(1), Num(1), Num(100)}) + Do("path_shift", {Num(9), Num(1), Num(1)}) +
        Show(Call("path_exists", {Num(9)})) + Show(Call("path_get_number", {Num(0)}));
    GameRun r = RunWithPath(code);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(CountOf(r.out, "\nAppending to non-existing path.\n"), 1) << r.out;
    EXPECT_EQ(CountOf(r.out, "\nAppending a non-existing path.\n"), 1) << r.out;
    EXPECT_EQ(CountOf(r.out, "\nTrying to duplicate non-existing path.\n"), 1) << r.out;
    EXPECT_EQ(CountOf(r.out, "\nError assigning a path.\n"), 1) << r.out;
    EXPECT_EQ(CountOf(r.out, "\nTrying to delete non-existing path.\n"), 1) << r.out;
    EXPECT_EQ(CountOf(r.out, "ERROR!!! :: "), 5) << r.out;
    EXPECT_EQ(CountOf(r.out, "\n3\n"), 2) << r.out;
}
