#include "foundation/Random.h"

#include <array>

namespace {

constexpr uint32_t kMaskCurrent = 0xDA442D24u;
constexpr uint32_t kMaskOld = 0xDA442D20u;

struct RandomState {
    std::array<uint32_t, 16> s;
    uint32_t index;
    uint32_t mask;
    int32_t seed;
};

// Each state word is the next 15-bit value of the scramble, and the next step starts from that
// 15-bit value rather than the full product.
constexpr void Scramble(RandomState& st, int32_t seed) {
    uint32_t x = static_cast<uint32_t>(seed);
    for (uint32_t& word : st.s) {
        x = ((x * 214013u + 2531011u) >> 16) & 0x7FFFu;
        word = x;
    }
    st.index = 0;
    st.seed = seed;
}

constexpr RandomState Seeded(int32_t seed) {
    RandomState st{};
    st.mask = kMaskCurrent;
    Scramble(st, seed);
    return st;
}

// The generator is seeded with 0 before any code runs (computed at compile time, so no static
// initialiser can see it unseeded).
RandomState s_random = Seeded(0);

uint32_t s_crand = 1;

}  // namespace

int32_t Random_SetSeed(int32_t seed) {
    Scramble(s_random, seed);
    return seed;
}

int32_t Random_GetSeed() { return s_random.seed; }

void Random_UseOldVersion(bool old) { s_random.mask = old ? kMaskOld : kMaskCurrent; }

uint32_t Random_Next() {
    auto& s = s_random.s;
    uint32_t& i = s_random.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = s[i] = b ^ c;
    uint32_t d = a ^ ((a << 5) & s_random.mask);
    i = (i + 15) & 15;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return s[i];
}

double Random_Real(double x) {
    double u = static_cast<double>(Random_Next()) * (1.0 / 4294967296.0);
    return x == 1.0 ? u : u * x;
}

int32_t Random_IRandom(int32_t n) {
    if (n == 0) return 0;
    uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return static_cast<int32_t>(Random_Next() % magnitude);
}

void CRand_SetSeed(uint32_t seed) { s_crand = seed; }

int32_t CRand_Next() {
    s_crand = s_crand * 214013u + 2531011u;
    return static_cast<int32_t>((s_crand >> 16) & 0x7FFFu);
}
