// A mod by a small whole constant runs as a multiply in the fused steps. It must give fmod's
// bits (the sign of a zero remainder included) for every dividend: the whole numbers up to the
// edge of 64-bit integers, where the multiply's bound is tight, and everything that falls back to
// fmod (fractions, larger magnitudes, infinities, NaN).
#include <gtest/gtest.h>

#include "vm/VM_ArithReal.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Both results as bits (any NaN matches any NaN, as fmod's NaN payload is the processor's).
void ExpectSame(double x, double k) {
    VMModMagic mm;
    ASSERT_TRUE(VM_ModMagicFor(k, &mm)) << k;
    const double want = std::fmod(x, k);
    const double got = VM_RealModMagic(x, mm);
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << x << " mod " << k;
    } else {
        EXPECT_EQ(Bits(got), Bits(want)) << std::hexfloat << x << " mod " << k << ": " << got << " for " << want;
    }
}

const double kInf = std::numeric_limits<double>::infinity();
const double kTwo63 = 9223372036854775808.0;

// Divisors: the smallest, odd and even, powers of two, primes near them, the largest taken.
const double kDivisors[] = {2,          3,          5,          7,          10,         12,
                            1000,       65536,      65537,      1000003,    2147483647, 2147483648.0,
                            4294967295.0, -2,       -7,         -4294967295.0};

}  // namespace

TEST(ArithModMagic, TakesOnlySmallWholeDivisors) {
    VMModMagic mm;
    for (double k : {0.0, 1.0, -1.0, 1.5, -2.5, 1e-11, 4294967296.0, 1e19, kInf, std::nan("")})
        EXPECT_FALSE(VM_ModMagicFor(k, &mm)) << k;
    for (double k : kDivisors) EXPECT_TRUE(VM_ModMagicFor(k, &mm)) << k;
}

TEST(ArithModMagic, EdgeDividendsGiveFmodsBits) {
    const double edges[] = {0.0,
                            -0.0,
                            1,
                            -1,
                            6,
                            7,
                            8,
                            -7,
                            -14,
                            0.5,
                            -0.5,
                            6.999999999999999,
                            4.9e-324,
                            -4.9e-324,
                            2147483647.0,
                            2147483648.0,
                            -2147483648.0,
                            4294967295.0,
                            4294967296.0,
                            4503599627370495.5,
                            9007199254740991.0,
                            9007199254740992.0,
                            9007199254740994.0,
                            -9007199254740994.0,
                            4611686018427387904.0,
                            9223372036854774784.0,  // the largest double below 2^63
                            -9223372036854774784.0,
                            -kTwo63,                // converts exactly: n = 2^63, the bound itself
                            kTwo63,                 // does not: fmod
                            1.8446744073709552e19,
                            1e300,
                            -1e300,
                            std::numeric_limits<double>::max(),
                            kInf,
                            -kInf,
                            std::nan("")};
    for (double k : kDivisors) {
        for (double x : edges) ExpectSame(x, k);
        // Around multiples of the divisor, where a quotient one off shows.
        const double d = std::fabs(k);
        for (double m : {1.0, 2.0, 1e6, 4294967297.0, 2147483649.0 * 1024, std::floor(kTwo63 / d) - 1}) {
            for (double off : {-1.0, 0.0, 1.0}) {
                ExpectSame(m * d + off, k);
                ExpectSame(-(m * d + off), k);
            }
        }
    }
}

// rem by a constant of 2 or more: the general handler's quotient of the truncated operands.
TEST(ArithModMagic, RemGivesTheGeneralQuotient) {
    std::mt19937_64 random(1215);
    const double divisors[] = {2, 2.5, 3, 7.9, 10, 65537, 2147483647.5, 4294967295.0};
    for (int i = 0; i < 100000; ++i) {
        const uint64_t r = random();
        double x;
        if (i % 2) std::memcpy(&x, &r, sizeof x);
        else x = static_cast<double>(static_cast<int64_t>(r)) / static_cast<double>(1 + random() % 1000);
        if (i < 8) x = (const double[]){0.0, -0.0, kTwo63, -kTwo63, 1e300, -kInf, std::nan(""), -5.9}[i];
        const double k = divisors[i % (sizeof divisors / sizeof divisors[0])];
        VMModMagic mm;
        ASSERT_TRUE(VM_RemMagicFor(k, &mm)) << k;
        double want = 0;
        ASSERT_TRUE(VM_RealOperation<false>(VMOP_REM, x, k, &want));
        EXPECT_EQ(Bits(VM_RealRemMagic(x, mm)), Bits(want)) << std::hexfloat << x << " div " << k;
        if (HasFailure()) break;
    }
    VMModMagic mm;
    for (double k : {1.9, 1.0, 0.5, -2.0, -3.0, 4294967296.0}) EXPECT_FALSE(VM_RemMagicFor(k, &mm)) << k;
}

TEST(ArithModMagic, RandomDividendsGiveFmodsBits) {
    std::mt19937_64 random(20261215);
    for (int i = 0; i < 200000; ++i) {
        const uint64_t r = random();
        double x;
        switch (i % 4) {
            case 0: {  // any bits at all
                std::memcpy(&x, &r, sizeof x);
                break;
            }
            case 1:  // whole numbers of every magnitude up to 2^64
                x = std::ldexp(static_cast<double>(r >> 11), static_cast<int>(random() % 12));
                break;
            case 2:  // whole numbers of 2^53 to 2^63, where only a 64-bit integer holds them
                x = static_cast<double>(static_cast<int64_t>(r >> 1)) * (r & 1 ? -1 : 1);
                break;
            default:  // small numbers, whole and not
                x = static_cast<double>(static_cast<int64_t>(r % 2000001) - 1000000) / (r & 64 ? 1 : 4);
                break;
        }
        ExpectSame(x, kDivisors[i % (sizeof kDivisors / sizeof kDivisors[0])]);
        // A random divisor of up to 32 bits, either sign.
        double k = static_cast<double>(2 + random() % 4294967294u);
        ExpectSame(x, i % 3 == 0 ? -k : k);
        if (HasFailure()) break;
    }
}
