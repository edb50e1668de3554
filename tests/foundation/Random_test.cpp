#include "foundation/Colour.h"
#include "foundation/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
std::vector<uint32_t> Draw(int n) {
    std::vector<uint32_t> v;
    for (int i = 0; i < n; ++i) v.push_back(Random_Next());
    return v;
}
}  // namespace

TEST(Random, StartsSeededWithZero) {
    // The tests are run one process each, and no code before this one reseeds.
    EXPECT_EQ(Random_GetSeed(), 0);
}

TEST(Random, SeedScrambleAndFirstValues) {
    EXPECT_EQ(Random_SetSeed(0), 0);
    // With x = 0 the first state word is (2531011 >> 16) & 0x7FFF = 38; the next from 38.
    // Recompute the state here and run the generator on it independently.
    uint32_t s[16];
    uint32_t x = 0;
    for (uint32_t& w : s) {
        x = ((x * 214013u + 2531011u) >> 16) & 0x7FFFu;
        w = x;
    }
    EXPECT_EQ(s[0], 38u);
    EXPECT_EQ(s[1], ((38u * 214013u + 2531011u) >> 16) & 0x7FFFu);
    uint32_t i = 0;
    auto next = [&]() {
        uint32_t a = s[i], c = s[(i + 13) & 15];
        uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
        c = s[(i + 9) & 15];
        c ^= c >> 11;
        a = s[i] = b ^ c;
        uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
        i = (i + 15) & 15;
        a = s[i];
        s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
        return s[i];
    };
    for (int k = 0; k < 40; ++k) ASSERT_EQ(Random_Next(), next()) << k;
}

TEST(Random, SameSeedSameSequence) {
    Random_SetSeed(12345);
    auto first = Draw(32);
    EXPECT_EQ(Random_SetSeed(12345), 12345);
    EXPECT_EQ(Random_GetSeed(), 12345);
    EXPECT_EQ(Draw(32), first);

    // The two tempering masks differ only in bit 2, and the mask is applied to a << 5, whose
    // low five bits are always zero: the old variant draws the very same values.
    Random_UseOldVersion(true);
    Random_SetSeed(12345);
    auto old = Draw(32);
    Random_UseOldVersion(false);
    EXPECT_EQ(old, first);

    Random_SetSeed(-7);
    EXPECT_EQ(Random_GetSeed(), -7);
    EXPECT_NE(Draw(32), first);
}

TEST(Random, RangesOfRealAndIRandom) {
    Random_SetSeed(99);
    bool seen[6] = {};
    for (int k = 0; k < 2000; ++k) {
        double r = Random_Real(1.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        double r10 = Random_Real(10.0);
        ASSERT_GE(r10, 0.0);
        ASSERT_LT(r10, 10.0);
        int32_t a = Random_IRandom(-6);
        int32_t b = Random_IRandom(6);
        ASSERT_GE(a, 0);
        ASSERT_LT(a, 6);
        ASSERT_GE(b, 0);
        ASSERT_LT(b, 6);
        seen[a] = true;
    }
    for (bool s : seen) EXPECT_TRUE(s);
    // The extremes of n and 0.
    EXPECT_EQ(Random_IRandom(0), 0);
    EXPECT_GE(Random_IRandom(INT32_MIN), 0);
    EXPECT_EQ(Random_IRandom(1), 0);
}

TEST(Random, CRandMatchesTheOriginalRunTime) {
    // Seeded with 1 (the C library's starting state) the first values are 41, 18467, 6334.
    CRand_SetSeed(1);
    EXPECT_EQ(CRand_Next(), 41);
    EXPECT_EQ(CRand_Next(), 18467);
    EXPECT_EQ(CRand_Next(), 6334);
    // Seeded as the runner seeds it at game start: the same sequence every run, within range.
    CRand_SetSeed(2101988);
    std::vector<int32_t> a, b;
    for (int k = 0; k < 100; ++k) a.push_back(CRand_Next());
    CRand_SetSeed(2101988);
    for (int k = 0; k < 100; ++k) b.push_back(CRand_Next());
    EXPECT_EQ(a, b);
    uint32_t x = 2101988;
    for (int32_t v : a) {
        x = x * 214013u + 2531011u;
        EXPECT_EQ(v, static_cast<int32_t>((x >> 16) & 0x7FFF));
        EXPECT_LE(v, CRAND_MAX);
    }
}

TEST(Colour, PackingHelpers) {
    uint8_t t[3];
    Colour_MakeRGB(t, 1, 2, 3);
    EXPECT_EQ(Colour_ToInt(t), 0x010203);
    Colour_MakeBGR(t, 1, 2, 3);
    EXPECT_EQ(t[0], 3);
    EXPECT_EQ(t[2], 1);
    EXPECT_EQ(Colour_ToInt(t), 0x030201);
}

TEST(Colour, RgbToHsvCases) {
    struct Case {
        int32_t colour;
        uint8_t h, s, v;
        const char* why;
    } cases[] = {
        {0x0000FF, 0, 255, 255, "pure red"},
        {0x00FF00, 85, 255, 255, "pure green: 120 degrees"},
        {0xFF0000, 170, 255, 255, "pure blue: 240 degrees"},
        {0x000000, 0, 0, 0, "black"},
        {0xFFFFFF, 0, 0, 255, "white has no saturation"},
        {0x808080, 0, 0, 128, "grey"},
        {0xFF00FF, 213, 255, 255, "magenta: negative hue wraps to 300"},
        {0x7F000000 | 0x0000FF, 0, 255, 255, "the top byte is ignored"},
    };
    for (const Case& c : cases) {
        uint8_t hsv[3];
        Colour_IntToHSV(hsv, c.colour);
        EXPECT_EQ(hsv[0], c.h) << c.why;
        EXPECT_EQ(hsv[1], c.s) << c.why;
        EXPECT_EQ(hsv[2], c.v) << c.why;
    }
}

TEST(Colour, HsvToRgbCases) {
    struct Case {
        uint8_t h, s, v;
        int32_t colour;
        const char* why;
    } cases[] = {
        {0, 255, 255, 0x0000FF, "red"},
        {255, 255, 255, 0x0000FF, "H 255 is 360 degrees, which is 0"},
        {85, 255, 255, 0x00FF00, "green"},
        {170, 255, 255, 0xFF0000, "blue"},
        {0, 0, 200, 0xC8C8C8, "no saturation: grey of the value"},
        {0, 0, 0, 0x000000, "black"},
    };
    for (const Case& c : cases) {
        uint8_t hsv[3] = {c.h, c.s, c.v};
        EXPECT_EQ(Colour_HSVToInt(hsv), c.colour) << c.why;
    }
    // Every hue converts back to a colour whose hue is the same to within rounding.
    for (int h = 0; h < 255; ++h) {
        uint8_t hsv[3] = {static_cast<uint8_t>(h), 255, 255}, back[3];
        Colour_IntToHSV(back, Colour_HSVToInt(hsv));
        EXPECT_NEAR(back[0], h, 1) << h;
    }
}

TEST(Colour, LerpRoundsHalfToEvenPerChannel) {
    EXPECT_EQ(Colour_Lerp(0x000000, 0xFFFFFF, 0.5f), 0x808080);  // 127.5 -> 128
    EXPECT_EQ(Colour_Lerp(0x000000, 0x030303, 0.5f), 0x020202);  // 1.5 -> 2
    EXPECT_EQ(Colour_Lerp(0x000000, 0x050505, 0.5f), 0x020202);  // 2.5 -> 2
    EXPECT_EQ(Colour_Lerp(0x0000FF, 0xFF0000, 0.0f), 0x0000FF);
    EXPECT_EQ(Colour_Lerp(0x0000FF, 0xFF0000, 1.0f), 0xFF0000);
    EXPECT_EQ(Colour_Lerp(static_cast<int32_t>(0xFF102030), 0x102030, 0.25f), 0x102030);  // top byte 0
    // Out-of-range amounts keep each channel's low 8 bits and never cross into the next.
    EXPECT_EQ(Colour_Lerp(0x000000, 0x0000FF, 2.0f), 0x0000FE);  // 510 -> 0xFE
    EXPECT_EQ(Colour_Lerp(0x0000FF, 0x000000, 2.0f), 0x000001);  // -255 -> 0x01
    EXPECT_EQ(Colour_Lerp(0x000000, 0x0000FF, 1e30f) & ~0xFF, 0);
    EXPECT_EQ(Colour_Lerp(0x123456, 0x654321, __builtin_nanf("")), 0);
}
