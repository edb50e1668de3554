// The draw calls of a room's instance pass, in a built game run inside the test process on SDL's
// offscreen driver: sprites on one texture page go out in one draw call, and sprites on two
// pages, each page's instances at a depth of their own, in two, the deeper page's first (read
// back where instances of both overlap).
#include <gtest/gtest.h>

#include "drawing/Room_Draw.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Targets.h"
#include "runner/Instance.h"
#include "runner/Room.h"
#include "support/InProcessGame.h"

#include <string>

using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

// Two 8 x 8 sprites (0 red and 1 white) on `pages` pages, objects at depth 10 (sprite 0) and 0
// (sprite 1), and a room of 200 instances alternating between the two objects, none of them
// beyond (608, 448). Past that corner: at (616, 456) one of each, the nearer one placed first; at
// (628, 468) two white ones of equal depth, the second tinted green.
std::string TwoSpriteGame(int pages) {
    const std::string b = pages == 2 ? "p1 0 0" : "p0 8 8";
    std::string desc =
        "format 16\nname \"E2EBatches\"\nwindow 640 480\nwindow_colour 0x000000\ngraphics\n"
        "page p0 16 16\nrect p0 0 0 8 8 0xFFFF0000\n";
    if (pages == 2) desc += "page p1 16 16\n";
    desc += "rect " + b + " 8 8 0xFFFFFFFF\nentry a p0 0 0 8 8\nentry b " + b +
            " 8 8\nsprite spr_a 8 8 frames=a\nsprite spr_b 8 8 frames=b\nend\n"
            "objects\nobject obj_a depth=10 sprite=0\nobject obj_b depth=0 sprite=1\nend\nrooms\nroom first\n";
    for (int k = 0; k < 200; ++k)
        desc += std::string("  instance ") + (k % 2 == 0 ? "obj_a " : "obj_b ") + std::to_string((k * 7) % 600) + " " +
                std::to_string((k * 13) % 440) + "\n";
    desc +=
        "  instance obj_b 616 456\n  instance obj_a 616 456\n"
        "  instance obj_b 628 468\n  instance obj_b 628 468 colour=0xFF00FF00\n";
    return desc + "end\nroom_order first\n";
}

void ShowAll(bool visible) {
    for (CInstance* i = Run_Room->active.head; i != nullptr; i = i->next) i->visible = visible ? 1 : 0;
}

// The draw calls of one DrawRoom.
int32_t DrawCalls() {
    const int32_t before = g_Batch.drawCalls;
    DrawRoom();
    GraphicsFlush();
    return g_Batch.drawCalls - before;
}

}  // namespace

TEST(Room_Draw_Batches, TheInstancePassMakesOneDrawCallPerPageInDepthOrder) {
    for (int pages : {1, 2}) {
        SCOPED_TRACE(pages);
        GameFolder folder(TwoSpriteGame(pages));
        InProcessGame game(folder);
        ASSERT_TRUE(game.Start());
        game.Tick();
        ASSERT_NE(Run_Room, nullptr);
        ShowAll(false);
        const int32_t empty = DrawCalls();
        ShowAll(true);
        EXPECT_EQ(DrawCalls() - empty, pages);
        // The frame just drawn, as the window holds it (0xAABBGGRR): the deeper red instance
        // behind the white one; of two at one depth, the one placed later in front.
        EXPECT_EQ(Graphics_GetPixel(620, 460), 0xFFFFFFFFu) << "depth 0 over depth 10";
        EXPECT_EQ(Graphics_GetPixel(632, 472), 0xFF00FF00u) << "equal depths in the order they were placed";
    }
}
