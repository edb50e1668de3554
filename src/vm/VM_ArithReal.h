// The typed two-operand operations whose result is a real, for a left operand that is a real or
// an int32 and a right operand that is a real or an int32 (an int32 is held exactly in its
// double). The general handler and the run loop's fast paths both compute these cases here, so
// that every path gives the same bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "vm/Argument_Convert.h"
#include "vm/VM_Bytecode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// An operation as the fused records keep it: the operation and, for shr, the unsigned bit.
constexpr uint32_t VM_REAL_OP_LOGICAL = 0x80;
constexpr uint32_t VM_RealOpOf(uint32_t op, uint32_t w) {
    return op | ((op == VMOP_SHR && VM_IsUnsignedShift(w)) ? VM_REAL_OP_LOGICAL : 0u);
}

// fmod(x, y) for a divisor that is not zero. Whole numbers below 2^53 take the integer
// remainder, which is exact as fmod is and keeps its sign (that of x, a zero result included);
// fmod's own loop costs several times an add.
constexpr double VM_REAL_WHOLE_LIMIT = 9007199254740992.0;  // 2^53

// A divisor that VM_RealModWhole takes: a whole number, not zero, below 2^53 in magnitude.
inline bool VM_IsWholeDivisor(double y) {
    return std::fabs(y) >= 1.0 && std::fabs(y) < VM_REAL_WHOLE_LIMIT && static_cast<double>(static_cast<int64_t>(y)) == y;
}

// fmod(x, y) into *r by one division, where that is provably exact; false, with *r untouched,
// where it is not (the caller then takes fmod, whose loop costs several times this).
//
// With a = |x| and b = |y|, fmod(x, y) is a - n b with x's sign, where n is the whole part of
// the exact quotient a / b; a - n b lies in [0, b) and is always a double. The quotient q taken
// here is the whole part of the rounded a / b, and only one below a power of two 2^t <= 2^52 is
// taken. Rounding is monotone and n and 2^t are doubles, so a / b >= n gives q >= n, and
// q < 2^t means a / b < 2^t; q is n or, where a / b lies just below a whole number and rounds
// up to it, n + 1. Write b = M 2^E with M odd. Counting the implicit bit for every b, the 53-bit
// significand of b ends in t zero bits, so M has at most 53 - t bits (for a subnormal b, t only
// undercounts). As q < 2^t, q M < 2^53 and q b is a double: the product is exact, unless it
// overflows to infinity, which the test below refuses. The difference d = a - q b is then
// rounded once (or not at all, where the compiler contracts it into a fused multiply-add):
//  - q = n: the exact difference is fmod's result, a double, so d is exactly it;
//  - q > n: the exact difference is negative and, as a and q b are, a whole multiple of
//    2^-1074, so it is at most -2^-1074; rounding keeps d below 0.
// So d >= 0 holds exactly when q = n, and then d with x's sign is fmod's result to the bit (a
// zero remainder takes x's sign, as fmod's does). A NaN operand, an infinite dividend and a
// zero divisor fail the bound on q (NaN or infinity); an infinite divisor makes d NaN.
// The bound 2^t on the quotient above for a divisor y.
__attribute__((always_inline)) inline double VM_ModQuotientLimit(double y) {
    uint64_t yb;
    std::memcpy(&yb, &y, sizeof yb);
    const uint64_t t = static_cast<uint64_t>(__builtin_ctzll(yb | (uint64_t{1} << 52)));
    const uint64_t limitBits = (1023 + t) << 52;  // 2^t: 2^0 to 2^52
    double limit;
    std::memcpy(&limit, &limitBits, sizeof limit);
    return limit;
}

// The division above for b = |y| and limit = VM_ModQuotientLimit(y).
__attribute__((always_inline)) inline bool VM_RealModByQuotientBelow(double x, double b, double limit, double* r) {
    const double a = std::fabs(x);
    const double quotient = a / b;
    // limit is whole, so the whole part of the quotient is below it when the quotient is; below
    // 2^52, the conversion to an integer and back is that whole part.
    if (!(quotient < limit)) return false;
    const double q = static_cast<double>(static_cast<int64_t>(quotient));
    const double d = a - q * b;
    if (!(d >= 0.0)) return false;
    *r = std::copysign(d, x);
    return true;
}

__attribute__((always_inline)) inline bool VM_RealModByQuotient(double x, double y, double* r) {
    return VM_RealModByQuotientBelow(x, std::fabs(y), VM_ModQuotientLimit(y), r);
}

// A constant divisor as the division above takes it.
struct VMModQuotient {
    double divisor;  // |y|
    double limit;    // VM_ModQuotientLimit(y)
};

// The division for a mod by the constant k, which is not a zero divisor (|k| >= 1e-10, or NaN).
inline bool VM_ModQuotientFor(double k, VMModQuotient* out) {
    if (std::fabs(k) < 1e-10) return false;
    out->divisor = std::fabs(k);
    out->limit = VM_ModQuotientLimit(k);
    return true;
}

// fmod(x, y), by the division above where it is exact: for a fractional divisor, or a dividend
// the integer paths do not take. Out of line: the run loop's fast paths call it only off their
// own path.
double VM_RealModByQuotientOrFmod(double x, double y);

// fmod(x, b) for a divisor b that VM_IsWholeDivisor takes, held as an integer.
__attribute__((always_inline)) inline double VM_RealModWhole(double x, int64_t b) {
    if (std::fabs(x) < VM_REAL_WHOLE_LIMIT) {
        const int64_t a = static_cast<int64_t>(x);
        if (static_cast<double>(a) == x) {
            const int64_t r = a % b;
            return r == 0 ? std::copysign(0.0, x) : static_cast<double>(r);
        }
    }
    return VM_RealModByQuotientOrFmod(x, static_cast<double>(b));
}

// A mod by a constant whole divisor d with 2 <= d < 2^32 (either sign: the remainder takes the
// dividend's sign alone) as a multiply. With l = ceil(log2 d) and m = ceil(2^(63 + l) / d), m is
// below 2^64 and floor(n * m / 2^(63 + l)) is floor(n / d) for every 0 <= n <= 2^63: the error
// n * (m * d - 2^(63 + l)) / (d * 2^(63 + l)) stays below 1 / d. Every whole x that a 64-bit
// integer holds therefore takes the exact remainder, which is what fmod gives; any other x
// (fractions, larger magnitudes, infinities, NaN) goes to fmod itself.
struct VMModMagic {
    uint64_t multiplier;  // m
    uint32_t divisor;     // d
    uint32_t shift;       // l - 1: the high half of n * m is shifted right by it
};

// The multiply for a mod by k; false when k is not such a divisor.
inline bool VM_ModMagicFor(double k, VMModMagic* out) {
    if (!VM_IsWholeDivisor(k) || std::fabs(k) < 2.0 || std::fabs(k) >= 4294967296.0) return false;
    const uint64_t d = static_cast<uint64_t>(std::fabs(k));
    uint32_t l = 1;
    while ((uint64_t{1} << l) < d) ++l;
    const unsigned __int128 top = static_cast<unsigned __int128>(1) << (63 + l);
    out->multiplier = static_cast<uint64_t>((top + d - 1) / d);
    out->divisor = static_cast<uint32_t>(d);
    out->shift = l - 1;
    return true;
}

// x truncated to a 64-bit integer, or INT64_MIN when x is out of range or NaN (what the
// processor's conversion gives; a whole x is exactly the answer when it converts back to x).
__attribute__((always_inline)) inline int64_t VM_TruncInt64Raw(double x) {
#if defined(__SSE2__) && defined(__x86_64__)
    return _mm_cvttsd_si64(_mm_set_sd(x));
#else
    return VM_TruncInt64(x, std::numeric_limits<int64_t>::min());
#endif
}

// floor(n / d) for 0 <= n <= 2^63 and the divisor d that mm was made for.
__attribute__((always_inline)) inline uint64_t VM_ModMagicQuotient(uint64_t n, VMModMagic mm) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(n) * mm.multiplier) >> 64) >> mm.shift;
}

// fmod(x, k) for the divisor k that mm was made for (VM_ModMagicFor).
__attribute__((always_inline)) inline double VM_RealModMagic(double x, VMModMagic mm) {
    const int64_t a = VM_TruncInt64Raw(x);
    // A positive whole dividend, a loop's counter most often, has a positive remainder: no sign
    // to carry over, and no more steps between the multiply and the result than need be.
    if (__builtin_expect(a > 0 && static_cast<double>(a) == x, 1)) {
        uint64_t n = static_cast<uint64_t>(a);
#if defined(__GNUC__) && defined(__x86_64__)
        // Known positive, n would otherwise be widened for the multiply as a signed number, at
        // the cost of three more steps.
        __asm__("" : "+r"(n));
#endif
        return static_cast<double>(static_cast<int64_t>(n - VM_ModMagicQuotient(n, mm) * mm.divisor));
    }
    if (static_cast<double>(a) != x) return VM_RealModByQuotientOrFmod(x, static_cast<double>(mm.divisor));
    const uint64_t n = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    const uint64_t r = n - VM_ModMagicQuotient(n, mm) * mm.divisor;
    // The remainder takes the dividend's sign, a zero one included: r is not negative, so its
    // real gets x's sign bit or'ed in (in the vector registers, where both reals already are).
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128d sign = _mm_and_pd(_mm_set_sd(x), _mm_castsi128_pd(_mm_cvtsi64_si128(INT64_MIN)));
    return _mm_cvtsd_f64(_mm_or_pd(_mm_cvtsi64_sd(_mm_setzero_pd(), static_cast<int64_t>(r)), sign));
#else
    const double rd = static_cast<double>(static_cast<int64_t>(r));
    uint64_t rb, xb;
    std::memcpy(&rb, &rd, sizeof rb);
    std::memcpy(&xb, &x, sizeof xb);
    rb |= xb & 0x8000000000000000ull;
    double out;
    std::memcpy(&out, &rb, sizeof out);
    return out;
#endif
}

// rem (the integer quotient) by a constant k >= 2 whose whole part is below 2^32, as a multiply:
// mm is made for that whole part.
inline bool VM_RemMagicFor(double k, VMModMagic* out) {
    return k >= 2.0 && k < 4294967296.0 && VM_ModMagicFor(std::trunc(k), out);
}

// The quotient of x truncated to 64 bits (INT64_MIN out of range, as the general handler takes
// it) by the divisor of mm, truncated towards zero, as rem gives it for a real dividend.
__attribute__((always_inline)) inline double VM_RealRemMagic(double x, VMModMagic mm) {
    const int64_t a = VM_TruncInt64Raw(x);
    const uint64_t n = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
    const int64_t q = static_cast<int64_t>(VM_ModMagicQuotient(n, mm));
    return static_cast<double>(a < 0 ? -q : q);
}

__attribute__((always_inline)) inline double VM_RealMod(double x, double y) {
    if (std::fabs(y) < VM_REAL_WHOLE_LIMIT) {
        const int64_t b = static_cast<int64_t>(y);
        if (static_cast<double>(b) == y) return VM_RealModWhole(x, b);
    }
    double r;
    if (VM_RealModByQuotient(x, y, &r)) return r;
    return std::fmod(x, y);
}

// x OP y into *r, where x is an int32 when kLeftInt (only rem and the shifts tell the two
// apart). False, with *r untouched, when the operation reports an error instead (a zero
// divisor of rem or mod) or is not one of these: the caller runs the general handler then.
// op is VM_RealOpOf of the instruction.
template <bool kLeftInt>
__attribute__((always_inline)) inline bool VM_RealOperation(uint32_t op, double x, double y, double* r) {
    constexpr int64_t kOut64 = std::numeric_limits<int64_t>::min();
    constexpr int32_t kOut32 = std::numeric_limits<int32_t>::min();
    switch (op) {
        case VMOP_ADD: *r = x + y; return true;
        case VMOP_SUB: *r = x - y; return true;
        case VMOP_MUL: *r = x * y; return true;
        case VMOP_DIV: *r = x / y; return true;
        case VMOP_REM: {
            // Both truncated; a real divisor is zero when it truncates to 0 at 32 bits, and an
            // int32 dividend meets a real divisor truncated to 32 bits.
            const int32_t y32 = VM_TruncInt32(y, kOut32);
            if (y32 == 0) return false;
            const int64_t a = kLeftInt ? static_cast<int64_t>(x) : VM_TruncInt64(x, kOut64);
            const int64_t b = kLeftInt ? y32 : VM_TruncInt64(y, kOut64);
            *r = static_cast<double>(b == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : a / b);
            return true;
        }
        case VMOP_MOD:
            if (std::fabs(y) < 1e-10) return false;
            *r = VM_RealMod(x, y);
            return true;
        case VMOP_AND:
            *r = static_cast<double>(VM_TruncInt64(x, kOut64) & VM_TruncInt64(y, kOut64));
            return true;
        case VMOP_OR:
            *r = static_cast<double>(VM_TruncInt64(x, kOut64) | VM_TruncInt64(y, kOut64));
            return true;
        case VMOP_XOR:
            *r = static_cast<double>(VM_TruncInt64(x, kOut64) ^ VM_TruncInt64(y, kOut64));
            return true;
        case VMOP_SHL:
        case VMOP_SHR:
        case VMOP_SHR | VM_REAL_OP_LOGICAL: {
            const uint64_t count = static_cast<uint64_t>(VM_TruncInt64(y, kOut64));
            if constexpr (kLeftInt) {
                // A 32-bit shift: the count modulo 32; the unsigned shift is logical at 32 bits.
                const uint32_t c = static_cast<uint32_t>(count) & 31;
                const int32_t v = static_cast<int32_t>(x);
                if (op == VMOP_SHL) *r = static_cast<int32_t>(static_cast<uint32_t>(v) << c);
                else if (op == VMOP_SHR) *r = v >> c;
                else *r = static_cast<double>(static_cast<uint32_t>(v) >> c);
            } else {
                // A 64-bit shift: the count's low 8 bits; 64 and above shift everything out.
                const uint32_t c = static_cast<uint32_t>(count) & 0xFF;
                const int64_t v = VM_TruncInt64(x, kOut64);
                if (op == VMOP_SHL) *r = static_cast<double>(c >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(v) << c));
                else if (op == VMOP_SHR) *r = static_cast<double>(c >= 64 ? (v < 0 ? -1 : 0) : v >> c);
                else *r = static_cast<double>(c >= 64 ? 0 : static_cast<uint64_t>(v) >> c);
            }
            return true;
        }
        default: return false;
    }
}
