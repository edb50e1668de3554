// A mod whose operands the integer paths do not take (a fractional divisor, a fractional
// dividend, large magnitudes) finds its remainder by one division where that is exact, else by
// fmod. Every path must give fmod's bits, the sign of a zero remainder included: the divisors
// and dividends that decide the quotient's rounding (exact multiples and their neighbours, huge
// quotients, subnormals, the largest doubles) and random bits.
#include <gtest/gtest.h>

#include "vm/VM_ArithReal.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

double FromBits(uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

const double kInf = std::numeric_limits<double>::infinity();
const double kMinSub = std::numeric_limits<double>::denorm_min();

// fmod's result as bits against the division alone (when it answers), the general mod, and the
// mods of a whole divisor (by an integer and by a multiply) where they apply. Any NaN matches
// any NaN.
void ExpectFmod(double x, double y) {
    const double want = std::fmod(x, y);
    auto same = [&](double got, const char* path) {
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(got)) << path << ' ' << std::hexfloat << x << " mod " << y;
        else
            EXPECT_EQ(Bits(got), Bits(want)) << path << ' ' << std::hexfloat << x << " mod " << y << ": " << got
                                             << " for " << want;
    };
    double r = 0;
    if (VM_RealModByQuotient(x, y, &r)) same(r, "quotient");
    same(VM_RealModByQuotientOrFmod(x, y), "quotient or fmod");
    if (std::fabs(y) >= 1e-10) same(VM_RealMod(x, y), "mod");
    if (VM_IsWholeDivisor(y)) same(VM_RealModWhole(x, static_cast<int64_t>(y)), "whole");
    VMModMagic mm;
    if (VM_ModMagicFor(y, &mm)) same(VM_RealModMagic(x, mm), "multiply");
}

// Divisors with few and with all 53 significant bits, whole and not, either sign; subnormal,
// tiny and huge ones; those with no remainder.
const double kDivisors[] = {2.5,  -2.5,   0.5,    1.5,   0.25,  0.1,    -0.1,   1.0 / 3,  0.7,    360.0,
                            -360, 7,      1,      2.75,  1e-10, 3e-10,  1e-300, 1e300,    -1e300, 1e16 + 2,
                            1e20, 0x1p60, 3.0 * 0x1p70, DBL_MAX, DBL_MIN, 3 * DBL_MIN, kMinSub, 3 * kMinSub,
                            -7 * kMinSub, 0x1.fffffffffffffp-1, 1 + DBL_EPSILON, 0x1.8p-1060, kInf, -kInf};

}  // namespace

// Dividends at and beside every multiple that decides the quotient (one ulp either side, where a
// rounded quotient reaches the next whole number), zeros of both signs, fractions, and the edges.
void ExpectEdgeOperands() {
    const double edges[] = {0.0,     -0.0,     1,        -1,       7,         -7.5,       0.5,     2.5,  5, -5,
                            12.5,    1e-320,   -1e-320,  kMinSub,  DBL_MIN,   1e15 + 0.5, 0x1p52,  0x1p53,
                            0x1p60,  -0x1p60,  1e300,    -1e300,   DBL_MAX,   -DBL_MAX,   kInf,    -kInf,
                            std::nan("")};
    for (double y : kDivisors) {
        for (double x : edges) ExpectFmod(x, y);
        ExpectFmod(std::nan(""), y);
        const double b = std::fabs(y);
        if (std::isinf(b)) continue;
        for (double m : {1.0, 2.0, 3.0, 7.0, 10.0, 1e3, 1e6 + 1, 0x1p26 + 1, 0x1p40 - 3, 0x1p51 + 1, 0x1p52 - 1,
                         0x1p53 + 2, 1e20}) {
            const double at = m * b;  // rounded where m b needs more than 53 bits
            if (std::isinf(at)) continue;
            for (double x : {at, std::nextafter(at, 0.0), std::nextafter(at, kInf), std::nextafter(std::nextafter(at, 0.0), 0.0)}) {
                ExpectFmod(x, y);
                ExpectFmod(-x, y);
            }
            ExpectFmod(at + b / 2, y);
            ExpectFmod(-(at - b / 3), y);
        }
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(ArithModQuotient, EdgeOperandsGiveFmodsBits) { ExpectEdgeOperands(); }

// Rounded to nearest, a quotient below the bound never reaches the next whole number; rounded
// upwards it does, just below a multiple, and the remainder's test refuses it. fmod is exact in
// every mode.
TEST(ArithModQuotient, EveryRoundingModeGivesFmodsBits) {
    const int before = std::fegetround();
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        ExpectEdgeOperands();
        std::fesetround(before);
        if (HasFailure()) return;
    }
}

TEST(ArithModQuotient, RandomOperandsGiveFmodsBits) {
    std::mt19937_64 random(20261215);
    for (int i = 0; i < 400000; ++i) {
        const uint64_t r = random(), s = random();
        double x, y;
        switch (i % 5) {
            case 0:  // any bits at all
                x = FromBits(r);
                y = FromBits(s);
                break;
            case 1:  // quotients of every size up to 2^64, divisors of any exponent
                y = FromBits(s);
                x = y * std::ldexp(static_cast<double>(r >> 11), -static_cast<int>(random() % 64));
                break;
            case 2:  // a divisor of few significant bits, a dividend a multiple of it or one ulp off
                y = std::ldexp(static_cast<double>(1 + s % 4096), static_cast<int>(random() % 80) - 40);
                x = y * static_cast<double>(r % 1000000000);
                x = (r & (1u << 30)) ? std::nextafter(x, (r & (1u << 31)) ? kInf : 0.0) : x;
                break;
            case 3:  // game-sized numbers: hundredths up to 10^7 by the usual fractional steps
                x = static_cast<double>(static_cast<int64_t>(r % 2000000001) - 1000000000) / 100;
                y = kDivisors[s % 10];
                break;
            default:  // subnormals on either side
                x = FromBits(r & 0x800fffffffffffffull);
                y = FromBits((s & 0x800fffffffffffffull) | (i & 8 ? 0 : 1ull << 52));
                break;
        }
        ExpectFmod(x, y);
        if (HasFailure()) return;
    }
}

// The division answers for the shapes games give (angles by 360, steps of fractional sizes, a
// remainder of zero with the dividend's sign) rather than leaving them all to fmod.
TEST(ArithModQuotient, DivisionAnswersTheCommonShapes) {
    struct Case {
        double x, y;
    };
    const Case cases[] = {{7, 2.5},       {-7, 2.5},    {7.5, 2.5},  {-7.5, -2.5}, {-0.0, 2.5},    {725.25, 360},
                          {-90.5, 360},   {1e6 + 0.5, 0.25}, {0.05, 0.1}, {5, 1e300}, {1e-320, 3e-320}};
    for (const Case& c : cases) {
        double r = 0;
        EXPECT_TRUE(VM_RealModByQuotient(c.x, c.y, &r)) << c.x << " mod " << c.y;
        EXPECT_EQ(Bits(r), Bits(std::fmod(c.x, c.y))) << c.x << " mod " << c.y;
    }
}
