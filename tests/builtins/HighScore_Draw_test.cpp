// draw_highscore lays out the table through the text drawing it is given: a tenth of the
// height (whole pixels) per place from the top, each name at the left edge, each score ending
// at the right edge; an entry without a name draws its score alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/Function_Input.h"
#include "runner/Run_Score.h"
#include "support/BuiltinCall.h"
#include "vm/Code_Function.h"

using namespace builtin_test;

namespace {

struct Drawn {
    float x, y;
    std::string text;
};
std::vector<Drawn> s_drawn;
void Record(float x, float y, const char* text) { s_drawn.push_back({x, y, text}); }
int32_t Width(const char* text) { return 7 * static_cast<int32_t>(std::string(text).size()); }

class DrawHighscore : public ::testing::Test {
protected:
    void SetUp() override {
        m_old = g_HighScoreDrawing;
        g_HighScoreDrawing = {Record, Width};
        Function_Free();
        InitInteractionFunctions();
        s_drawn.clear();
    }
    void TearDown() override {
        g_HighScoreDrawing = m_old;
        HighScore_Clear();
        Function_Free();
    }
    HighScoreDrawing m_old;
};

TEST_F(DrawHighscore, RowsStepByATenthOfTheHeightNamesLeftScoresEndingRight) {
    HighScore_Clear();
    HighScore_Add("Ann", 1234);
    ArgValues args({0.0, 0.0, 100.0, 105.0});
    CallBuiltin("draw_highscore", args.values);
    ASSERT_EQ(s_drawn.size(), 20u);
    for (int place = 0; place < 10; ++place) {
        const Drawn& name = s_drawn[2 * place];
        const Drawn& score = s_drawn[2 * place + 1];
        EXPECT_EQ(name.y, 10.0f * place);  // 105 / 10 is 10
        EXPECT_EQ(name.x, 0.0f);
        EXPECT_EQ(score.y, name.y);
        EXPECT_EQ(score.x + static_cast<float>(Width(score.text.c_str())), 100.0f);
    }
    EXPECT_EQ(s_drawn[0].text, "Ann");
    EXPECT_EQ(s_drawn[1].text, "1234");
    EXPECT_EQ(s_drawn[2].text, "<nobody>");
    EXPECT_EQ(s_drawn[3].text, "0");
}

TEST_F(DrawHighscore, AnEntryWithoutANameDrawsItsScoreAlone) {
    // A file whose one entry has a name length of 0 and the score 7; the reading ends there.
    const std::vector<uint8_t> file = {'H', 'I', 'S', 'C', 16, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0};
    HighScore_Clear();
    HighScore_Decode(file.data(), file.size());
    ArgValues args({10.0, 20.0, 90.0, 10.0});
    CallBuiltin("draw_highscore", args.values);
    ASSERT_EQ(s_drawn.size(), 19u);
    EXPECT_EQ(s_drawn[0].text, "7");
    EXPECT_EQ(s_drawn[0].y, 20.0f);
    EXPECT_EQ(s_drawn[1].text, "<nobody>");
    EXPECT_EQ(s_drawn[1].y, 19.0f);  // (10 - 20) / 10 is -1
}

}  // namespace
