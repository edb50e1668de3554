// The numeric built-ins of the math family (random numbers, rounding, powers and logarithms,
// trigonometry, angles and vectors, aggregates, the comparison epsilon) and the family's
// registration table.
//
// The trigonometric and direction built-ins work in single precision as games expect: degrees
// convert with pi rounded to single precision, results are rounded to single precision, and a
// result within 0.00001 of 0 is exactly 0 (so dcos(90) is 0).
#include "builtins/Function_Math.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "foundation/Random.h"
#include "foundation/Timing.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

namespace {

// The same constant serves both directions of conversion, so it cancels out: the single nearest to
// pi is this very number, and DegreesOf turns it into exactly 180.
constexpr double kPiSingle = 3.1415927410125732;  // pi rounded to single precision
constexpr float kTrigSnap = 0.00001f;
constexpr float kDirectionSnap = 0.0001f;

inline double Real(const RValue* args, int32_t i) { return Argument_GetReal(args, i); }
inline float Float(const RValue* args, int32_t i) { return Argument_GetFloat(args, i); }

// A trigonometric result: rounded to single precision, then snapped to 0.
double TrigResult(double r) {
    // The narrowing comes before the test, so the snap is decided on the value that would be
    // returned. For dcos(90) the cosine is about -0.00000004, which becomes a plain 0. A
    // not-a-number fails the comparison and is passed on as it is.
    const float f = static_cast<float>(r);
    return std::fabs(f) < kTrigSnap ? 0.0 : static_cast<double>(f);
}

// The radians are narrowed first and the rest is done in double precision; callers pass the result
// through TrigResult, which narrows it again.
double DegreesOf(double radians) { return static_cast<double>(static_cast<float>(radians)) * 180.0 / kPiSingle; }
// The product and quotient are computed in double precision and narrowed once at the end, so the
// sine or cosine that follows sees a single-precision angle: 180 gives 3.1415927410125732.
double RadiansOf(double degrees) { return static_cast<float>(degrees * kPiSingle / 180.0); }

// A direction result: a value within 0.0001 of a whole number is that whole number.
double DirectionResult(float v) {
    const double whole = std::trunc(static_cast<double>(v));
    // Adding 0.0 turns a negative zero into a positive one. For lengthdir_x(100, 90) the value is
    // about -0.000004, trunc makes it -0.0, and the sum returns 0.
    return std::fabs(static_cast<double>(v) - whole) < kDirectionSnap ? whole + 0.0 : static_cast<double>(v);
}

// A non-negative 63-bit draw: a low word, then a high word with its top bit cleared.
uint64_t Draw63() {
    // The two draws stand in separate statements because C++ does not fix the order in which the
    // operands of | are evaluated. Swapping them would change the numbers that a given seed
    // produces.
    const uint64_t low = Random_Next();
    const uint64_t high = Random_Next() & 0x7FFFFFFFu;
    return high << 32 | low;
}

// The parameter type picks the double overload of std::sin and its kin, so the argument is read in
// single precision but the function itself runs in double precision, and TrigResult narrows the
// outcome.
void SetTrig(RValue* result, const RValue* args, double (*fn)(double)) {
    RValue_SetReal(result, TrigResult(fn(Float(args, 0))));
}

void SetTrigOfDegrees(RValue* result, const RValue* args, double (*fn)(double)) {
    // The angle is narrowed twice, as degrees and again as radians. A quarter turn is therefore
    // not exactly half of pi, and dtan(90) gives about -22.9 million instead of an infinity.
    RValue_SetReal(result, TrigResult(fn(RadiansOf(Float(args, 0)))));
}

// arcsin and arccos (in degrees when asked): arguments outside [-1, 1] are errors.
void SetInverse(RValue* result, const RValue* args, double (*fn)(double), bool degrees, const char* error) {
    const float x = Float(args, 0);
    // The test sees the narrowed argument, so 1.00000001 has already become 1 and is accepted. A
    // not-a-number fails both comparisons and goes on to fn.
    if (x < -1.0f || x > 1.0f) {
        // The result is left as the caller set it; without the return, fn would run on a value
        // outside its domain.
        Code_Error(error, false);
        return;
    }
    const double r = fn(x);
    RValue_SetReal(result, TrigResult(degrees ? DegreesOf(r) : r));
}

// Taking doubles makes the single-precision arguments of F_ArcTan2 and F_DArcTan2 widen first, so
// the double overload runs. F_PointDirection calls std::atan2 on floats directly and gets the
// float overload.
double Atan2(double y, double x) { return std::atan2(y, x); }

// min, max, min3 and max3: a copy of the first argument whose number is the least (greatest),
// keeping its kind.
void SetExtreme(RValue* result, int32_t argc, RValue* args, bool greatest) {
    // With no arguments there is nothing to copy, and args[0] must not be read; the result stays
    // as it was.
    if (argc <= 0) return;
    int32_t best = 0;
    double bestValue = Real(args, 0);
    for (int32_t i = 1; i < argc; ++i) {
        const double v = Real(args, i);
        // The comparison is strict, so the earliest of equal arguments is kept: max(3, 7, 7)
        // copies the one at index 1. QuickExtreme follows the same rule, which keeps both routes
        // in agreement.
        if (greatest ? v > bestValue : v < bestValue) {
            best = i;
            bestValue = v;
        }
    }
    // Numbers are used for comparing, but the argument itself is copied, so a winner that is not a
    // plain real is not turned into one.
    RValue_Assign(result, &args[best]);
}

// The squares and their sum are in single precision, and the cast drops any wider intermediate.
// The float overload of std::sqrt then runs and its result is widened: (3, 4) gives 25, then 5.
double Length(float x, float y) { return std::sqrt(static_cast<float>(x * x + y * y)); }
double Length(float x, float y, float z) { return std::sqrt(static_cast<float>(x * x + y * y + z * z)); }

// point_distance: the differences and the sum of squares in single precision.
float Distance(const RValue* args, int32_t dimensions) {
    double sum = 0.0;
    for (int32_t d = 0; d < dimensions; ++d) {
        // The arguments hold all coordinates of the first point, then those of the second. With
        // two dimensions, d = 0 pairs arguments 2 and 0, and d = 1 pairs 3 and 1. The subtraction
        // is done in double precision before narrowing, so large coordinates that lie close
        // together keep their difference.
        const float delta = static_cast<float>(Real(args, d + dimensions) - Real(args, d));
        // Widening one factor makes the product double, which holds the square of a single
        // exactly. The total is narrowed just before the root: from (1, 2) to (4, 6) the sum is 9
        // + 16 = 25 and the distance 5.
        sum += static_cast<double>(delta) * delta;
    }
    return std::sqrt(static_cast<float>(sum));
}

void F_Random(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Random_Real(1.0) * Real(args, 0));
}

void F_RandomRange(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double a = Real(args, 0), b = Real(args, 1);
    // Ordering the bounds lets a script pass them either way round: random_range(10, 4) becomes 4
    // plus a draw times 6. Equal bounds give that bound but still use up a draw, so the sequence
    // advances all the same.
    const double lo = std::min(a, b), hi = std::max(a, b);
    RValue_SetReal(result, lo + Random_Real(1.0) * (hi - lo));
}

// 0 to n inclusive (n to 0 for a negative n), from a 63-bit draw.
void F_IRandom(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int64_t n = Argument_GetInt64(args, 0);
    if (n >= 0) {
        // The addition is unsigned, so the largest 64-bit n does not overflow. The remainder makes
        // the upper bound inclusive: irandom(5) divides by 6 and gives 0 to 5. irandom(0) divides
        // by 1, giving 0 after drawing as usual.
        RValue_SetReal(result, static_cast<double>(Draw63() % (static_cast<uint64_t>(n) + 1)));
    } else {
        // For n = -3 this is -(-2) + 2 = 4, so the remainder is 0 to 3 and the result 0 to -3.
        // Adding 1 before negating matters for the smallest 64-bit number, whose plain negation
        // would overflow.
        const uint64_t span = static_cast<uint64_t>(-(n + 1)) + 2;  // |n - 1|, without overflow
        // Subtracting from 0.0 instead of negating keeps a remainder of 0 from becoming a negative
        // zero.
        RValue_SetReal(result, 0.0 - static_cast<double>(Draw63() % span));
    }
}

void F_IRandomRange(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int64_t a = Argument_GetInt64(args, 0), b = Argument_GetInt64(args, 1);
    const int64_t lo = std::min(a, b), hi = std::max(a, b);
    // The span is 0 only for the whole 64-bit range, where every draw is in range.
    const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
    const uint64_t r = Draw63();
    // The offset is added in unsigned arithmetic, which wraps where a signed sum could overflow.
    // For irandom_range(-2, 3) the span is 6, and a draw of 10 leaves 4, giving 2. The test of
    // span avoids a remainder by zero.
    RValue_SetReal(result, static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(lo) + (span == 0 ? r : r % span))));
}

void F_RandomUseOldVersion(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // The argument is compared as a whole number: 1 or more switches the old version on, while 0
    // and negative numbers switch it off.
    Random_UseOldVersion(Argument_GetInt32(args, 0) > 0);
}

// The seed is the argument's low 32 bits, so that a seed read back by random_get_seed (as an
// unsigned number) seeds the same sequence again.
void F_RandomSetSeed(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Random_SetSeed(static_cast<int32_t>(Argument_GetUint32(args, 0)));
}

void F_RandomGetSeed(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // The cast makes the seed unsigned before it becomes a real: a seed of -1 is reported as
    // 4294967295, whose low 32 bits F_RandomSetSeed turns back into -1.
    RValue_SetReal(result, static_cast<uint32_t>(Random_GetSeed()));
}

void F_Randomize(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    const auto t = static_cast<uint64_t>(Timing_Time() + Timing_RandomizeSource());
    const auto lo = static_cast<uint32_t>(t), hi = static_cast<uint32_t>(t >> 32);
    // The 64-bit time is folded into 32 bits: the sum of both halves wraps, bits 16 to 31 are
    // mixed into the low half, and the fast-changing low 16 bits into the high half. For t =
    // 0x00010002 this is 0x00010002 ^ 0x00000001 ^ 0x00020000 = 0x00030003.
    const uint32_t seed = (hi + lo) ^ static_cast<uint32_t>((t >> 16) & 0xFFFF) ^ (lo << 16);
    RValue_SetReal(result, Random_SetSeed(static_cast<int32_t>(seed)));
}

void F_Choose(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The draw is used directly as an index, so it has to stay below argc. Without arguments
    // nothing is drawn and the result is not touched.
    if (argc > 0) RValue_Assign(result, &args[Random_IRandom(argc)]);
}

// A plain real that Real takes as it is (not an infinity or NaN, which it reads as 0).
inline bool FiniteReal(const RValue* v) { return v->kind == VALUE_REAL && v->val - v->val == 0.0; }

bool Q_Abs(RValue* result, CInstance*, int32_t argc, const RValue* a0, const RValue*, const RValue*) {
    // Returning false means "not handled" and sends F_Abs to its general path, so nothing may be
    // written before it. The count is tested first because a0 is meaningful just when an argument
    // was passed.
    if (argc < 1 || !FiniteReal(a0)) return false;
    RValue_InitReal(result, std::fabs(a0->val));
    return true;
}

void F_Abs(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The direct call tries the same quick form that the table registers for abs; texts, other
    // kinds and non-finite reals fall through to the converting path below.
    if (Function_TryQuick(Q_Abs, result, nullptr, argc, args)) return;
    RValue_SetReal(result, std::fabs(Real(args, 0)));
}

// Halves to even; a value outside the 32-bit range gives -2147483648.
void F_Round(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Rounding comes before the range test, so 2147483647.4 becomes 2147483647 and still fits. Of
    // the halves, 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2.
    RValue_SetReal(result, VM_TruncInt32(std::nearbyint(Real(args, 0)), INT32_MIN));
}

// Rounds towards negative infinity, so floor(-2.5) is -3. The value stays a double throughout and
// has no 32-bit limit such as round has.
void F_Floor(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { RValue_SetReal(result, std::floor(Real(args, 0))); }
void F_Ceil(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { RValue_SetReal(result, std::ceil(Real(args, 0))); }

void F_Sign(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double x = Real(args, 0);
    RValue_SetReal(result, x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0));
}

void F_Frac(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double x = Real(args, 0);
    // Truncation goes towards zero, so the fraction keeps the sign of x: frac(-2.75) is -0.75,
    // where subtracting the floor would give 0.25.
    RValue_SetReal(result, x - std::trunc(x));
}

void F_Sqrt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double x = Real(args, 0);
    // A not-a-number is not below 0 and passes through to std::sqrt. After the error the function
    // returns without writing a result.
    if (x < 0.0) {
        Code_Error("Cannot apply sqrt to negative number.", false);
        return;
    }
    RValue_SetReal(result, std::sqrt(x));
}

void F_Sqr(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double x = Real(args, 0);
    RValue_SetReal(result, x * x);
}

void F_Exp(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { RValue_SetReal(result, std::exp(Real(args, 0))); }
// There is no domain check as in F_Sqrt: 0 gives negative infinity and a negative number gives
// not-a-number. The other logarithms here behave alike for such an x.
void F_Ln(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { RValue_SetReal(result, std::log(Real(args, 0))); }

void F_Log2(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The quotient of two rounded logarithms can differ from std::log2 in the last bit, so
    // exchanging one for the other could change what a script gets after floor.
    RValue_SetReal(result, std::log(Real(args, 0)) / std::log(2.0));
}

void F_Log10(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, std::log10(Real(args, 0)));
}

void F_Logn(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double n = Real(args, 0), x = Real(args, 1);
    // The base is the first argument and the number the second: logn(10, 1000) is about 3. A base
    // of 1 divides by a logarithm of 0.
    RValue_SetReal(result, std::log(x) / std::log(n));
}

void F_Power(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double x = Real(args, 0), n = Real(args, 1);
    // A negative x with a fractional n gives not-a-number, and n = 0 gives 1 for every x, both as
    // std::pow defines them.
    RValue_SetReal(result, std::pow(x, n));
}

void F_DegToRad(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // Unlike RadiansOf, this does not narrow the result, though it uses the same pi: 90 gives
    // 1.5707963705062866.
    RValue_SetReal(result, Real(args, 0) * kPiSingle / 180.0);
}

void F_RadToDeg(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Real(args, 0) * 180.0 / kPiSingle);
}

void F_Sin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetTrig(result, args, std::sin); }
void F_Cos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetTrig(result, args, std::cos); }
void F_Tan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetTrig(result, args, std::tan); }
void F_DSin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetTrigOfDegrees(result, args, std::sin); }
void F_DCos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetTrigOfDegrees(result, args, std::cos); }
void F_DTan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetTrigOfDegrees(result, args, std::tan); }

void F_ArcSin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetInverse(result, args, std::asin, false, "Error in function arcsin().");
}

void F_ArcCos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetInverse(result, args, std::acos, false, "Error in function arccos().");
}

void F_DArcSin(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The arcsine comes back in radians and SetInverse converts it before snapping: for 1 it is
    // half of pi, which becomes 90.
    SetInverse(result, args, std::asin, true, "Error in function arcsin().");
}

void F_DArcCos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    SetInverse(result, args, std::acos, true, "Error in function arccos().");
}

void F_ArcTan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { SetTrig(result, args, std::atan); }

void F_DArcTan(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The cast selects the double overload of std::atan; with a float argument the float one would
    // run. An argument of 1 gives 45.
    RValue_SetReal(result, TrigResult(DegreesOf(std::atan(static_cast<double>(Float(args, 0))))));
}

void F_ArcTan2(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float y = Float(args, 0), x = Float(args, 1);
    RValue_SetReal(result, TrigResult(Atan2(y, x)));
}

void F_DArcTan2(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float y = Float(args, 0), x = Float(args, 1);
    // The conversion comes before the snap, so the 0.00001 limit counts in degrees here and in
    // radians in F_ArcTan2. Results run from -180 to 180, not from 0 to 360 as in
    // F_PointDirection.
    RValue_SetReal(result, TrigResult(DegreesOf(Atan2(y, x))));
}

void F_PointDistance(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Distance(args, 2));
}

void F_PointDistance3D(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Distance(args, 3));
}

// Degrees counter-clockwise with y pointing down, in [0, 360).
void F_PointDirection(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float dx = static_cast<float>(Real(args, 2) - Real(args, 0));
    const float dy = static_cast<float>(Real(args, 3) - Real(args, 1));
    // A vertical line is answered without any trigonometry, which gives exactly 90 or 270, and two
    // equal points give 0.
    if (dx == 0.0f) {
        RValue_SetReal(result, dy > 0.0f ? 270.0 : (dy < 0.0f ? 90.0 : 0.0));
        return;
    }
    const auto a = static_cast<float>(static_cast<double>(std::atan2(dy, dx)) * 180.0 / kPiSingle);
    // With y pointing down, a positive angle from atan2 points below the horizontal and has to be
    // mirrored. From (0, 0) to (1, 1) a is 45 and the result 315; to (1, -1) a is -45 and the
    // result 45. An a of 0 belongs to the first case, so straight right is 0 and not 360.
    RValue_SetReal(result, a <= 0.0f ? -a : 360.0f - a);
}

void F_LengthDirX(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double length = Real(args, 0), direction = Real(args, 1);
    // The direction goes to RadiansOf as a double, without the narrowing that dcos applies to its
    // argument. The product with the length is also double and is narrowed just before the snap.
    RValue_SetReal(result, DirectionResult(static_cast<float>(std::cos(RadiansOf(direction)) * length)));
}

void F_LengthDirY(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double length = Real(args, 0), direction = Real(args, 1);
    // The sign is turned because y points down: lengthdir_y(5, 90) is -5, which agrees with
    // point_direction giving 90 for a point straight above.
    RValue_SetReal(result, DirectionResult(-static_cast<float>(std::sin(RadiansOf(direction)) * length)));
}

// The signed difference a - b brought into [-180, 180).
void F_AngleDifference(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float a = Float(args, 0), b = Float(args, 1);
    // fmod keeps the sign of its first operand, so d lies between -360 and 360, both excluded.
    const double d = std::fmod(static_cast<double>(a - b), 360.0);
    // Adding 540, a full turn plus a half, makes the value positive before the second fmod, and
    // the half turn is taken off again below. For a = 10 and b = 350: -340, then 200, then 20.
    // Exactly opposite angles give -180: 180, then 720, then 0.
    const double e = std::fmod(static_cast<double>(static_cast<float>(d + 540.0)), 360.0);
    RValue_SetReal(result, static_cast<float>(e) - 180.0f);
}

void F_DotProduct(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The vectors come one after the other, so argument 0 pairs with 2 and 1 with 3. All of it is
    // in double precision, unlike the normalised form.
    RValue_SetReal(result, Real(args, 0) * Real(args, 2) + Real(args, 1) * Real(args, 3));
}

void F_DotProduct3D(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Real(args, 0) * Real(args, 3) + Real(args, 1) * Real(args, 4) + Real(args, 2) * Real(args, 5));
}

// A zero vector is not guarded: the division gives an infinity or not-a-number.
void F_DotProductNormalised(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x1 = Float(args, 0), y1 = Float(args, 1), x2 = Float(args, 2), y2 = Float(args, 3);
    // Widening a factor of each product keeps the dot product in double precision, while Length
    // works in single precision. For (3, 4) with itself this is 25 / (5 * 5) = 1.
    const double dot = static_cast<double>(x1) * x2 + static_cast<double>(y1) * y2;
    RValue_SetReal(result, dot / (Length(x1, y1) * Length(x2, y2)));
}

void F_DotProduct3DNormalised(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x1 = Float(args, 0), y1 = Float(args, 1), z1 = Float(args, 2);
    const float x2 = Float(args, 3), y2 = Float(args, 4), z2 = Float(args, 5);
    const double dot = static_cast<double>(x1) * x2 + static_cast<double>(y1) * y2 + static_cast<double>(z1) * z2;
    RValue_SetReal(result, dot / (Length(x1, y1, z1) * Length(x2, y2, z2)));
}

// SetExtreme of one to three finite plain reals: the first of the greatest (or least) copied
// whole, its flags with it.
template <bool Greatest>
bool QuickExtreme(RValue* result, int32_t argc, const RValue* a0, const RValue* a1, const RValue* a2) {
    // There are just three argument pointers to look at, so longer calls go to SetExtreme. An
    // argument that is not a finite real also gives false, and as the result is written last,
    // giving up midway leaves it untouched.
    if (argc < 1 || argc > 3 || !FiniteReal(a0)) return false;
    const RValue* best = a0;
    if (argc > 1) {
        if (!FiniteReal(a1)) return false;
        if (Greatest ? a1->val > best->val : a1->val < best->val) best = a1;
        if (argc > 2) {
            if (!FiniteReal(a2)) return false;
            if (Greatest ? a2->val > best->val : a2->val < best->val) best = a2;
        }
    }
    *result = *best;
    return true;
}
bool Q_Min(RValue* result, CInstance*, int32_t argc, const RValue* a0, const RValue* a1, const RValue* a2) {
    return QuickExtreme<false>(result, argc, a0, a1, a2);
}
bool Q_Max(RValue* result, CInstance*, int32_t argc, const RValue* a0, const RValue* a1, const RValue* a2) {
    return QuickExtreme<true>(result, argc, a0, a1, a2);
}

void F_Min(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Serves both min and min3. Calls that Q_Min declines, such as those with a text or with more
    // than three arguments, get the general loop.
    if (Function_TryQuick(Q_Min, result, nullptr, argc, args)) return;
    SetExtreme(result, argc, args, false);
}
void F_Max(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (Function_TryQuick(Q_Max, result, nullptr, argc, args)) return;
    SetExtreme(result, argc, args, true);
}

void F_Mean(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Guards the division by argc; a call without arguments leaves the result alone.
    if (argc <= 0) return;
    double sum = 0.0;
    for (int32_t i = 0; i < argc; ++i) sum += Real(args, i);
    RValue_SetReal(result, sum / argc);
}

// The value at index count / 2 of the sorted values: the upper middle for an even count.
void F_Median(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc <= 0) return;
    // The numbers are copied out because nth_element reorders what it works on, and the script's
    // arguments have to keep their places.
    std::vector<double> values(static_cast<size_t>(argc));
    for (int32_t i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = Real(args, i);
    // Not-a-number values (from texts) sort last, so the order stays strict.
    const auto before = [](double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); };
    // This places just the wanted element correctly, which is cheaper than a full sort. For 4, 1,
    // 3, 2 the index is 2 and the value 3.
    std::nth_element(values.begin(), values.begin() + argc / 2, values.end(), before);
    RValue_SetReal(result, values[static_cast<size_t>(argc / 2)]);
}

void F_Clamp(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double x = Real(args, 0), lo = Real(args, 1), hi = Real(args, 2);
    // The upper bound is applied last and so wins when the bounds are crossed: clamp(5, 10, 1)
    // goes to 10 and then to 1.
    RValue_SetReal(result, std::min(std::max(x, lo), hi));
}

void F_Lerp(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const double a = Real(args, 0), b = Real(args, 1), t = Real(args, 2);
    // The amount t is not limited to 0 to 1, so values outside extrapolate: lerp(0, 10, 1.5) is
    // 15.
    RValue_SetReal(result, a + t * (b - a));
}

void F_MathSetEpsilon(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const double e = Real(args, 0);
    // A value outside [0, 1), or a not-a-number, is ignored without an error and the earlier
    // epsilon stays. Zero is allowed.
    if (e >= 0.0 && e < 1.0) g_ComparisonEpsilon = e;
}

void F_MathGetEpsilon(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, g_ComparisonEpsilon);
}

// The family in its fixed order (the order fixes the ids); -1 takes any number of arguments.
const BuiltinRegistration kFunctions[] = {
    {"is_bool", F_IsBool, 1, 0},
    {"is_real", F_IsReal, 1, 0},
    {"is_string", F_IsString, 1, 0},
    {"is_array", F_IsArray, 1, 0},
    {"is_undefined", F_IsUndefined, 1, 0},
    {"is_int32", F_IsInt32, 1, 0},
    {"is_int64", F_IsInt64, 1, 0},
    {"is_ptr", F_IsPtr, 1, 0},
    {"is_vec3", F_IsVec3, 1, 0},
    {"is_vec4", F_IsVec4, 1, 0},
    {"is_matrix", F_IsMatrix, 1, 0},
    {"array_length_1d", F_ArrayLength1D, 1, 0},
    {"array_length_2d", F_ArrayLength2D, 2, 0},
    {"array_height_2d", F_ArrayHeight2D, 1, 0},
    {"array_get", F_ArrayGet, 2, 0},
    {"array_set", F_ArraySet, 3, 0},
    {"array_set_pre", F_ArraySetPre, 3, 0},
    {"array_set_post", F_ArraySetPost, 3, 0},
    {"array_get_2D", F_ArrayGet2D, 3, 0},
    {"array_set_2D", F_ArraySet2D, 4, 0},
    {"array_set_2D_pre", F_ArraySet2DPre, 4, 0},
    {"array_set_2D_post", F_ArraySet2DPost, 4, 0},
    {"random", F_Random, 1, 0},
    {"random_range", F_RandomRange, 2, 0},
    {"irandom", F_IRandom, 1, 0},
    {"irandom_range", F_IRandomRange, 2, 0},
    {"random_use_old_version", F_RandomUseOldVersion, 1, 0},
    {"random_set_seed", F_RandomSetSeed, 1, 0},
    {"random_get_seed", F_RandomGetSeed, 0, 0},
    {"randomize", F_Randomize, 0, 0},
    {"abs", F_Abs, 1, 0, Q_Abs},
    {"round", F_Round, 1, 0},
    {"floor", F_Floor, 1, 0},
    {"ceil", F_Ceil, 1, 0},
    {"sign", F_Sign, 1, 0},
    {"frac", F_Frac, 1, 0},
    {"sqrt", F_Sqrt, 1, 0},
    {"sqr", F_Sqr, 1, 0},
    {"exp", F_Exp, 1, 0},
    {"ln", F_Ln, 1, 0},
    {"log2", F_Log2, 1, 0},
    {"log10", F_Log10, 1, 0},
    {"sin", F_Sin, 1, 0},
    {"cos", F_Cos, 1, 0},
    {"tan", F_Tan, 1, 0},
    {"arcsin", F_ArcSin, 1, 0},
    {"arccos", F_ArcCos, 1, 0},
    {"arctan", F_ArcTan, 1, 0},
    {"arctan2", F_ArcTan2, 2, 0},
    {"dsin", F_DSin, 1, 0},
    {"dcos", F_DCos, 1, 0},
    {"dtan", F_DTan, 1, 0},
    {"darcsin", F_DArcSin, 1, 0},
    {"darccos", F_DArcCos, 1, 0},
    {"darctan", F_DArcTan, 1, 0},
    {"darctan2", F_DArcTan2, 2, 0},
    {"degtorad", F_DegToRad, 1, 0},
    {"radtodeg", F_RadToDeg, 1, 0},
    {"power", F_Power, 2, 0},
    {"logn", F_Logn, 2, 0},
    {"min", F_Min, -1, 0, Q_Min},
    {"max", F_Max, -1, 0, Q_Max},
    {"min3", F_Min, 3, 0, Q_Min},
    {"max3", F_Max, 3, 0, Q_Max},
    {"mean", F_Mean, -1, 0},
    {"median", F_Median, -1, 0},
    {"choose", F_Choose, -1, 0},
    {"clamp", F_Clamp, 3, 1},
    {"lerp", F_Lerp, 3, 1},
    {"real", F_Real, 1, 0},
    {"string", F_String, 1, 0},
    {"int64", F_Int64, 1, 0},
    {"ptr", F_Ptr, 1, 0},
    {"string_format", F_StringFormat, 3, 0},
    {"chr", F_Chr, 1, 0},
    {"ansi_char", F_AnsiChar, 1, 0},
    {"ord", F_Ord, 1, 0},
    {"string_length", F_StringLength, 1, 0},
    {"string_pos", F_StringPos, 2, 0},
    {"string_copy", F_StringCopy, 3, 0},
    {"string_char_at", F_StringCharAt, 2, 0},
    {"string_ord_at", F_StringOrdAt, 2, 0},
    {"string_byte_length", F_StringByteLength, 1, 0},
    {"string_byte_at", F_StringByteAt, 2, 0},
    {"string_set_byte_at", F_StringSetByteAt, 3, 0},
    {"string_delete", F_StringDelete, 3, 0},
    {"string_insert", F_StringInsert, 3, 0},
    {"string_lower", F_StringLower, 1, 0},
    {"string_upper", F_StringUpper, 1, 0},
    {"string_repeat", F_StringRepeat, 2, 0},
    {"string_letters", F_StringLetters, 1, 0},
    {"string_digits", F_StringDigits, 1, 0},
    {"string_lettersdigits", F_StringLettersDigits, 1, 0},
    {"string_replace", F_StringReplace, 3, 0},
    {"string_replace_all", F_StringReplaceAll, 3, 0},
    {"string_count", F_StringCount, 2, 0},
    {"point_distance", F_PointDistance, 4, 0},
    {"point_direction", F_PointDirection, 4, 0},
    {"lengthdir_x", F_LengthDirX, 2, 0},
    {"lengthdir_y", F_LengthDirY, 2, 0},
    {"point_distance_3d", F_PointDistance3D, 6, 0},
    {"dot_product", F_DotProduct, 4, 0},
    {"dot_product_normalised", F_DotProductNormalised, 4, 0},
    {"dot_product_3d", F_DotProduct3D, 6, 0},
    {"dot_product_3d_normalised", F_DotProduct3DNormalised, 6, 0},
    {"math_set_epsilon", F_MathSetEpsilon, 1, 0},
    {"math_get_epsilon", F_MathGetEpsilon, 0, 0},
    {"angle_difference", F_AngleDifference, 2, 0},
};
// Catches a row added or dropped by accident, which would shift the ids of the rows after it. Two
// rows that have changed places are not noticed, so the order needs care.
static_assert(std::size(kFunctions) == 108, "108 math-family built-ins");

}  // namespace

void InitMathFunctions() {
    // Registration comes before the loop, which refers by name to built-ins from this table. No
    // row filter is passed, unlike in InitMiscFunctions.
    Function_AddFamily(kFunctions, std::size(kFunctions));
    // The array setters and array_get_2D and array_height_2d do nothing unless the call passes
    // exactly their count: they take shorter calls too.
    for (const char* name : {"array_height_2d", "array_set", "array_set_pre", "array_set_post", "array_get_2D",
                             "array_set_2D", "array_set_2D_pre", "array_set_2D_post"})
        Function_SetFewestArguments(name, 0);
}
