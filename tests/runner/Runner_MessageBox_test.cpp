// The runner's message boxes stand under the game window's caption, as a player sees them: a
// game whose user constant has a name no constant may have is refused at start with two boxes,
// both captioned with the game's display name.
#include <gtest/gtest.h>

#include "foundation/Console.h"
#include "support/InProcessGame.h"

#include <string>
#include <vector>

using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

struct Box {
    std::string caption;
    std::string text;
};
std::vector<Box> s_boxes;

int RecordBox(const char* caption, const char* text, bool) {
    s_boxes.push_back({caption != nullptr ? caption : "<null>", text != nullptr ? text : "<null>"});
    return 1;
}

}  // namespace

TEST(Runner_MessageBox, BoxesTakeTheWindowsCaption) {
    s_boxes.clear();
    GameFolder folder("format 16\nname \"Boxes\"\ndisplay_name \"Caption of the game\"\nconstant 9lives \"1\"\n"
                      "code\n" +
                      e2e::Entry("room_code", e2e::Say("ran")) +
                      "end\nrooms\nroom first creation=room_code\nend\nroom_order first\n");
    g_MessageBoxShow = RecordBox;
    {
        InProcessGame game(folder);
        EXPECT_FALSE(game.Start());
    }
    g_MessageBoxShow = nullptr;
    ASSERT_EQ(s_boxes.size(), 2u);
    EXPECT_EQ(s_boxes[0].text, "Constant name 9lives  is not valid.");
    EXPECT_EQ(s_boxes[1].text, "Failed to define the constants.");
    for (const Box& b : s_boxes) EXPECT_EQ(b.caption, "Caption of the game") << b.text;
}
