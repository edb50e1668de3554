// The numeric built-ins through the real runner: the edge cases games rely on (rounding to even,
// the single-precision snaps of the trigonometric and direction built-ins, the angle rules,
// which argument min and max keep), the random sequences of a fresh game and of a seed, and the
// non-fatal errors (whose exit code under -headless is not this family's to check).
#include "support/ValueCases.h"

namespace {

using namespace value_cases;

// Pi in double precision. The built-ins narrow it to single precision, so radtodeg gives a value
// just off 180 that prints as 180.00, not 180.
const double kPi = 3.141592653589793;

// The printed form is part of each check: an exact whole number prints without decimals and other
// reals with two. Thus "5.00" for lengthdir_x(10, 60) means almost 5, while "0" for sin(pi) means
// the tiny remainder was snapped to exactly 0.
TEST(MathEndToEnd, EdgeCasesPrintAsGamesExpect) {
    // Some rules behind the numbers: y grows downwards, so a target at y = 5 lies at 270 degrees.
    // angle_difference wraps -340 to 20, and a half turn comes out as -180. An even-sized median
    // takes the upper middle value, 3 out of 1 to 4. clamp applies the upper limit last, so
    // clamp(5, 10, 0) goes to 10 and then to 0. min compares "2" as a number but returns the
    // original string.
    ExpectCases({
        {"round(2.5)", F("round", {R(2.5)}), "2"},
        {"round(3.5)", F("round", {R(3.5)}), "4"},
        {"round(-2.5)", F("round", {R(-2.5)}), "-2"},
        {"round(1e10) (outside 32 bits)", F("round", {R(1e10)}), "-2147483648"},
        {"floor(-1.5)", F("floor", {R(-1.5)}), "-2"},
        {"ceil(1.2)", F("ceil", {R(1.2)}), "2"},
        {"sign(-3)", F("sign", {R(-3)}), "-1"},
        {"frac(-1.25)", F("frac", {R(-1.25)}), "-0.25"},
        {"sqr(3)", F("sqr", {R(3)}), "9"},
        {"log2(8)", F("log2", {R(8)}), "3"},
        {"logn(2, 8): the base first", F("logn", {R(2), R(8)}), "3"},
        {"power(2, 10)", F("power", {R(2), R(10)}), "1024"},
        {"string(ln(0))", F("string", {F("ln", {R(0)})}), "-inf"},
        {"exp(0)", F("exp", {R(0)}), "1"},
        {"degtorad(180)", F("degtorad", {R(180)}), "3.14"},
        {"radtodeg(pi) (pi in single precision)", F("radtodeg", {R(kPi)}), "180.00"},
        {"sin(pi)", F("sin", {R(kPi)}), "0"},
        {"cos(pi / 2)", F("cos", {R(kPi / 2)}), "0"},
        {"dcos(90)", F("dcos", {R(90)}), "0"},
        {"dsin(30)", F("dsin", {R(30)}), "0.50"},
        {"dtan(45)", F("dtan", {R(45)}), "1"},
        {"darcsin(1)", F("darcsin", {R(1)}), "90"},
        {"darccos(-1)", F("darccos", {R(-1)}), "180"},
        {"darctan(1)", F("darctan", {R(1)}), "45"},
        {"darctan2(1, -1)", F("darctan2", {R(1), R(-1)}), "135"},
        {"arctan2(0, 1)", F("arctan2", {R(0), R(1)}), "0"},
        {"point_direction(0, 0, 0, 5)", F("point_direction", {R(0), R(0), R(0), R(5)}), "270"},
        {"point_direction(0, 0, 0, -5)", F("point_direction", {R(0), R(0), R(0), R(-5)}), "90"},
        {"point_direction(0, 0, 1, 1)", F("point_direction", {R(0), R(0), R(1), R(1)}), "315"},
        {"point_direction(0, 0, -1, 0)", F("point_direction", {R(0), R(0), R(-1), R(0)}), "180"},
        {"point_direction(3, 3, 3, 3)", F("point_direction", {R(3), R(3), R(3), R(3)}), "0"},
        {"point_distance(1, 1, 4, 5)", F("point_distance", {R(1), R(1), R(4), R(5)}), "5"},
        {"point_distance_3d(0, 0, 0, 2, 3, 6)", F("point_distance_3d", {R(0), R(0), R(0), R(2), R(3), R(6)}), "7"},
        {"lengthdir_x(10, 90)", F("lengthdir_x", {R(10), R(90)}), "0"},
        {"lengthdir_y(10, 90)", F("lengthdir_y", {R(10), R(90)}), "-10"},
        {"lengthdir_x(10, 60): 4.9999995 is not snapped up", F("lengthdir_x", {R(10), R(60)}), "5.00"},
        {"lengthdir_y(5, 270)", F("lengthdir_y", {R(5), R(270)}), "5"},
        {"angle_difference(10, 350)", F("angle_difference", {R(10), R(350)}), "20"},
        {"angle_difference(350, 10)", F("angle_difference", {R(350), R(10)}), "-20"},
        {"angle_difference(180, 0)", F("angle_difference", {R(180), R(0)}), "-180"},
        {"dot_product(1, 2, 3, 4)", F("dot_product", {R(1), R(2), R(3), R(4)}), "11"},
        {"dot_product_3d(1, 2, 3, 4, 5, 6)", F("dot_product_3d", {R(1), R(2), R(3), R(4), R(5), R(6)}), "32"},
        {"dot_product_normalised(3, 4, 6, 8)", F("dot_product_normalised", {R(3), R(4), R(6), R(8)}), "1"},
        {"dot_product_3d_normalised(1, 0, 0, 0, 2, 0)",
         F("dot_product_3d_normalised", {R(1), R(0), R(0), R(0), R(2), R(0)}), "0"},
        {"min(\"7\", 3) is the real 3", F("min", {S("7"), R(3)}), "3"},
        {"is_string(min(\"2\", 3))", F("is_string", {F("min", {S("2"), R(3)})}), "1"},
        {"is_real(max(1, \"1\")): a tie keeps the first", F("is_real", {F("max", {R(1), S("1")})}), "1"},
        {"min3(4, -1, 2)", F("min3", {R(4), R(-1), R(2)}), "-1"},
        {"max()", F("max"), "0"},
        {"median(1, 2, 3, 4)", F("median", {R(1), R(2), R(3), R(4)}), "3"},
        {"median(5, 1, 3)", F("median", {R(5), R(1), R(3)}), "3"},
        {"mean()", F("mean"), "0"},
        {"mean(1, 2)", F("mean", {R(1), R(2)}), "1.50"},
        {"clamp(5, 10, 0)", F("clamp", {R(5), R(10), R(0)}), "0"},
        {"lerp(0, 10, 1.5)", F("lerp", {R(0), R(10), R(1.5)}), "15"},
        {"choose()", F("choose"), "0"},
        {"choose(\"only\")", F("choose", {S("only")}), "only"},
        {"irandom(0)", F("irandom", {R(0)}), "0"},
    });
}

TEST(MathEndToEnd, EpsilonTakesOnlyValuesFromZeroBelowOne) {
    // The epsilon times 10^5, so that 0.00001 shows as 1.
    auto shown = [] { return F("math_get_epsilon") + R(100000) + "    mul.v.v\n"; };
    // The starting value 0.00001 shows as 1. Both 1 and -0.1 are refused and leave it unchanged,
    // 0.5 is taken and shows as 50000, and 0 is allowed. The popz.v drops the setter's result, so
    // each case leaves just one value to print.
    ExpectCases({
        {"math_get_epsilon() at start", shown(), "1"},
        {"after math_set_epsilon(1)", F("math_set_epsilon", {R(1)}) + "    popz.v\n" + shown(), "1"},
        {"after math_set_epsilon(-0.1)", F("math_set_epsilon", {R(-0.1)}) + "    popz.v\n" + shown(), "1"},
        {"after math_set_epsilon(0.5)", F("math_set_epsilon", {R(0.5)}) + "    popz.v\n" + shown(), "50000"},
        {"after math_set_epsilon(0)", F("math_set_epsilon", {R(0)}) + "    popz.v\n" + shown(), "0"},
    });
}

TEST(MathEndToEnd, RandomSequencesOfAFreshGameAndOfASeed) {
    // The script generator starts from seed 0: start-up seeds only the C library's generator.
    std::vector<Case> cases;
    // The cases run in order in one game and each draw advances the generator, so adding, removing
    // or reordering a draw changes the numbers that later lines expect.
    for (const char* v : {"97", "92", "1", "94", "85"}) cases.push_back({"irandom(99) of a fresh game", F("irandom", {R(99)}), v});
    // Five draws have been made by now, yet the answer is 0: the call reports the seed that was
    // set, not the advancing state.
    cases.push_back({"random_get_seed() of a fresh game", F("random_get_seed"), "0"});
    const char* seeded[] = {"45", "26", "84", "30", "69"};
    // Only the first of the five cases sets the seed. Setting it in each would restart the
    // sequence and print 45 five times.
    for (int i = 0; i < 5; ++i)
        cases.push_back({"irandom(99) after random_set_seed(2101988)",
                         (i == 0 ? Do("random_set_seed", {R(2101988)}) : "") + F("irandom", {R(99)}), seeded[i]});
    // The seed is read back as an unsigned 32-bit number, so -1 returns as 2^32 - 1 = 4294967295.
    // The draw in between is discarded.
    cases.push_back({"random_get_seed() after random_set_seed(-1)",
                     Do("random_set_seed", {R(-1)}) + F("irandom", {R(1000000)}) + "    popz.v\n" + F("random_get_seed"),
                     "4294967295"});
    // The seed read back as an unsigned number seeds the same sequence again: the last two
    // lines are equal (the line above drew the first value after random_set_seed(-1)).
    cases.push_back({"irandom(1000000) after random_set_seed(-1)",
                     Do("random_set_seed", {R(-1)}) + F("irandom", {R(1000000)}), ""});
    // The argument is evaluated before the new seed is set, so it reads the 4294967295 left by the
    // case above. Both of these cases have an empty expected text because they are compared with
    // each other, not with a fixed number; they must stay the last two.
    cases.push_back({"irandom(1000000) after random_set_seed(random_get_seed())",
                     Do("random_set_seed", {F("random_get_seed")}) + F("irandom", {R(1000000)}), ""});
    runner_test::GameRun r = RunCases(cases);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // The checks below index lines by case number, so a missing or extra line has to stop the test
    // here.
    ASSERT_EQ(lines.size(), cases.size()) << r.out;
    // Writing i + 2 < size leaves out the last two cases without subtracting from an unsigned
    // size.
    for (size_t i = 0; i + 2 < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].expected) << cases[i].label << " #" << i;
    EXPECT_EQ(lines[cases.size() - 2], lines[cases.size() - 1]);
}

TEST(MathEndToEnd, RandomRangesStayInsideTheirBounds) {
    // Each line is 1 when 200 draws all stayed inside their range (a loop in assembler text).
    auto allWithin = [](const std::string& draw, double lo, double hi, const std::string& label) {
        // The global ok starts at 1 and is only ever cleared inside the loop, so one bad draw
        // among the 200 is remembered. A draw below lo jumps to _bad, a draw up to hi jumps over
        // it to _next, and one above hi falls through into it. The label prefix keeps the jump
        // targets of the cases apart.
        return "    push.i 1\n    conv.i.v\n    pop.v.v global.$ok\n    push.i 0\n    conv.i.v\n    pop.v.v global.$n\n" +
               label + "_loop:\n" + draw + "    pop.v.v global.$x\n" +
               // ok = ok && x >= lo && x <= hi
               G("x") + R(lo) + "    set.v.v ge\n    bf " + label + "_bad\n" + G("x") + R(hi) +
               "    set.v.v le\n    bt " + label + "_next\n" + label + "_bad:\n    push.i 0\n    conv.i.v\n    pop.v.v global.$ok\n" +
               label + "_next:\n" + G("n") + "    push.i 1\n    add.i.v\n    pop.v.v global.$n\n" + G("n") +
               "    push.i 200\n    set.i.v lt\n    bt " + label + "_loop\n" + G("ok");
    };
    // Reversed limits are meant to work like ordered ones, and a negative irandom argument gives a
    // range from that number up to 0. In the last case the span is 1.84e19, more than a signed
    // 64-bit integer can hold, though it still fits an unsigned one.
    ExpectCases({{"irandom(-3) in -3 .. 0", allWithin(F("irandom", {R(-3)}), -3, 0, "a"), "1"},
                 {"irandom_range(5, 2) in 2 .. 5", allWithin(F("irandom_range", {R(5), R(2)}), 2, 5, "b"), "1"},
                 {"random_range(3, -2) in -2 .. 3", allWithin(F("random_range", {R(3), R(-2)}), -2, 3, "c"), "1"},
                 {"random(0.5) in 0 .. 0.5", allWithin(F("random", {R(0.5)}), 0, 0.5, "d"), "1"},
                 {"irandom_range over the whole 64-bit span",
                  allWithin(F("irandom_range", {R(-9.2e18), R(9.2e18)}), -9.3e18, 9.3e18, "e"), "1"}},
                "", {"ok", "n", "x"});
}

TEST(MathEndToEnd, RangeErrorsAreReportedAndTheGameGoesOn) {
    // The error messages share the output with the results, so the lines no longer match the cases
    // one to one and the test searches the text instead.
    runner_test::GameRun r = RunCases({
        {"sqrt(-1)", F("sqrt", {R(-1)}), "0"},
        {"arcsin(1.5)", F("arcsin", {R(1.5)}), "0"},
        {"darccos(-2)", F("darccos", {R(-2)}), "0"},
        {"sqrt(16) afterwards", F("sqrt", {R(16)}), "4"},
    });
    // darccos(-2) is reported under the name arccos(), without the leading d.
    for (const char* message : {"Cannot apply sqrt to negative number.", "Error in function arcsin().",
                                "Error in function arccos()."})
        EXPECT_NE(r.out.find(message), std::string::npos) << message << "\n" << r.out;
    // The result of sqrt(16), on a line of its own, shows that the script went on after three
    // errors.
    EXPECT_NE(r.out.find("\n4\n"), std::string::npos) << r.out;
}

}  // namespace
