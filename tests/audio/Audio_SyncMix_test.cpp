// The sync group's mixing step against the rule written out sample by sample: held gains and
// ramps, lengths that leave a tail after whole groups of eight, full-scale samples that clamp
// at +-32767 (never -32768), and sums that truncate toward zero.
#include "audio/Audio_SyncMix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

int16_t Rule(int16_t out, int16_t in, int32_t i, int32_t n, float start, float end) {
    const float gain = start == end ? start : start + (static_cast<float>(i) / static_cast<float>(n)) * (end - start);
    int32_t v = static_cast<int32_t>(static_cast<float>(out) + static_cast<float>(in) * gain);
    if (v > 32767) v = 32767;
    if (v < -32767) v = -32767;
    return static_cast<int16_t>(v);
}

}  // namespace

TEST(SyncMix, EveryGainAndLengthGivesTheRulesSamples) {
    const struct {
        float start, end;
        int32_t n;
    } kCases[] = {
        {1.0f, 1.0f, 32768},  {0.5f, 0.5f, 1003},   {0.013f, 0.013f, 7}, {0.0f, 1.0f, 32768},
        {1.0f, 0.2f, 1001},   {0.3f, 0.9f, 9},      {1.0f, 1.0f, 0},     {0.7f, 0.7f, 16},
    };
    std::mt19937 random(24);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    const int16_t kLoud[] = {32767, -32768, -32767, 32766, 16384, -16385, 1, -1, 0};
    for (const auto& c : kCases) {
        std::vector<int16_t> out(static_cast<size_t>(c.n)), in(static_cast<size_t>(c.n));
        for (int32_t i = 0; i < c.n; ++i) {
            // Every eleventh pair is full scale, so that clamps fall in the groups and the tail.
            out[static_cast<size_t>(i)] = i % 11 == 0 ? kLoud[i % 9] : static_cast<int16_t>(sample(random));
            in[static_cast<size_t>(i)] = i % 11 == 0 ? kLoud[(i / 11) % 9] : static_cast<int16_t>(sample(random));
        }
        std::vector<int16_t> want(out.size());
        for (int32_t i = 0; i < c.n; ++i)
            want[static_cast<size_t>(i)] =
                Rule(out[static_cast<size_t>(i)], in[static_cast<size_t>(i)], i, c.n, c.start, c.end);
        SyncMix_Add(out.data(), in.data(), c.n, c.start, c.end);
        int32_t wrong = 0, first = -1;
        for (int32_t i = 0; i < c.n; ++i)
            if (out[static_cast<size_t>(i)] != want[static_cast<size_t>(i)] && wrong++ == 0) first = i;
        EXPECT_EQ(wrong, 0) << c.start << " to " << c.end << " over " << c.n << ", first at " << first;
    }
    // Full scale both ways clamps to +-32767; a negative sum truncates toward zero.
    int16_t out[3] = {32767, -32768, -3};
    const int16_t in[3] = {32767, -32768, 1};
    SyncMix_Add(out, in, 3, 0.5f, 0.5f);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32767);
    EXPECT_EQ(out[2], -2);
}
