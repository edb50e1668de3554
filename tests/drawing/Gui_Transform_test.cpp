// The GUI transform and the conversions between window and room positions, computed from the
// state room drawing leaves behind (window size, application surface, drawn views), without a
// device.
#include <gtest/gtest.h>

#include "drawing/Room_Views.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Views.h"
#include "runner/Room_List.h"

#include <cmath>

namespace {

class ViewStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_Graphics;
        savedDraw_ = g_RoomDraw;
        savedGui_ = g_Gui;
        ViewTable_Reset();
    }
    void TearDown() override {
        g_Graphics = saved_;
        g_RoomDraw = savedDraw_;
        g_Gui = savedGui_;
        ViewTable_Reset();
    }
    static void Window(int32_t w, int32_t h, int32_t sw, int32_t sh, bool keepAspect) {
        g_Graphics.clientWidth = g_Graphics.backBufferWidth = w;
        g_Graphics.clientHeight = g_Graphics.backBufferHeight = h;
        g_Graphics.keepAspect = keepAspect;
        g_RoomDraw.appSurfaceEnabledThisFrame = true;
        g_RoomDraw.appSurfaceWidth = sw;
        g_RoomDraw.appSurfaceHeight = sh;
        g_RoomDraw.portScaleX = g_RoomDraw.portScaleY = 1.0f;
    }
    // The window point that GUI point (x, y) lands on through the GUI view matrix and the
    // window's orthographic projection (origin at the window's centre).
    static void GuiToWindow(float x, float y, float* wx, float* wy) {
        const float* m = g_Gui.view.m;
        *wx = x * m[0] + y * m[4] + m[12] + 0.5f * static_cast<float>(g_Graphics.clientWidth);
        *wy = x * m[1] + y * m[5] + m[13] + 0.5f * static_cast<float>(g_Graphics.clientHeight);
    }
    GraphicsDeviceGlobals saved_;
    RoomDrawState savedDraw_;
    GuiState savedGui_;
};

TEST_F(ViewStateTest, ApplicationRectangleLetterboxesOnlyWithKeepAspect) {
    struct Case {
        const char* why;
        int32_t w, h, sw, sh;
        bool keep;
        int32_t rect[4];
    };
    const Case cases[] = {
        {"too wide: bars left and right", 1000, 500, 640, 480, true, {166, 0, 832, 500}},
        {"too tall: bars above and below", 640, 960, 640, 480, true, {0, 240, 640, 720}},
        {"same aspect: the whole window", 1280, 960, 640, 480, true, {0, 0, 1280, 960}},
        {"aspect not kept: the whole window", 1000, 500, 640, 480, false, {0, 0, 1000, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Window(c.w, c.h, c.sw, c.sh, c.keep);
        int32_t r[4];
        Window_GetApplicationRect(&r[0], &r[1], &r[2], &r[3]);
        EXPECT_EQ(r[0], c.rect[0]);
        EXPECT_EQ(r[1], c.rect[1]);
        EXPECT_EQ(r[2], c.rect[2]);
        EXPECT_EQ(r[3], c.rect[3]);
    }
}

TEST_F(ViewStateTest, GuiSpaceMapsOntoTheDrawnApplicationRectangle) {
    // A GUI of 320 x 240 over a drawn rectangle of 640 x 480 has scale 2: its corner (320, 240)
    // lands on the rectangle's bottom-right corner, and the window-to-GUI matrix takes it back.
    Window(640, 480, 640, 480, false);
    g_Gui.width = 320;
    g_Gui.height = 240;
    float sx = 0, sy = 0, ox = 0, oy = 0;
    GUI_ComputeTransform(&g_Gui.view, &g_Gui.windowToGui, &sx, &sy, &ox, &oy);
    EXPECT_FLOAT_EQ(sx, 2.0f);
    EXPECT_FLOAT_EQ(sy, 2.0f);
    float wx = 0, wy = 0;
    GuiToWindow(320, 240, &wx, &wy);
    EXPECT_FLOAT_EQ(wx, 640.0f);
    EXPECT_FLOAT_EQ(wy, 480.0f);
    const float* w = g_Gui.windowToGui.m;
    EXPECT_FLOAT_EQ(640.0f * w[0] + w[12], 320.0f);
    EXPECT_FLOAT_EQ(480.0f * w[5] + w[13], 240.0f);

    // Letterboxed, GUI point (0, 0) is the drawn rectangle's top-left corner (to within the
    // flooring of the half sizes).
    Window(1000, 500, 640, 480, true);
    g_Gui.width = g_Gui.height = -1;
    GUI_ComputeTransform(&g_Gui.view, &g_Gui.windowToGui, &sx, &sy, &ox, &oy);
    EXPECT_FLOAT_EQ(sx, 1.0f);
    GuiToWindow(0, 0, &wx, &wy);
    EXPECT_FLOAT_EQ(wx, 500.0f - 333.0f);
    EXPECT_FLOAT_EQ(wy, 0.0f);

    // Maximise mode: the window's top-left corner moved by the offsets, at the given scales.
    Window(640, 480, 640, 480, false);
    g_Gui.maximise = true;
    g_Gui.xScale = 2.0f;
    g_Gui.yScale = 3.0f;
    g_Gui.xOffset = 10.0f;
    g_Gui.yOffset = GuiState::kNotSet;
    GUI_ComputeTransform(&g_Gui.view, &g_Gui.windowToGui, &sx, &sy, &ox, &oy);
    GuiToWindow(5, 5, &wx, &wy);
    EXPECT_FLOAT_EQ(wx, 20.0f);
    EXPECT_FLOAT_EQ(wy, 15.0f);
}

TEST_F(ViewStateTest, RoomAndWindowPositionsThroughAStraightAndATurnedView) {
    Window(640, 480, 640, 480, false);
    // View 1: room (100, 50, 320, 240) on port (0, 0, 640, 480); view 2 turned by 90 degrees.
    ViewTable_Set(1, 0, 0, 640, 480, 100, 50, 320, 240, 0, -1);
    ViewTable_Set(2, 0, 0, 480, 480, 0, 0, 480, 480, 90, -1);
    int32_t x = 0, y = 0;
    View_RoomToWindow(1, 150, 100, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    View_WindowToRoom(1, 100, 100, &x, &y);
    EXPECT_EQ(x, 150);
    EXPECT_EQ(y, 100);
    for (const auto& p : {std::pair{100, 40}, std::pair{300, 420}, std::pair{240, 240}}) {
        SCOPED_TRACE(std::to_string(p.first) + ", " + std::to_string(p.second));
        View_RoomToWindow(2, static_cast<float>(p.first), static_cast<float>(p.second), &x, &y);
        int32_t rx = 0, ry = 0;
        View_WindowToRoom(2, x, y, &rx, &ry);
        EXPECT_EQ(rx, p.first);
        EXPECT_EQ(ry, p.second);
    }
    // A view that is not drawn: the rounded room position, and no change of the outputs.
    View_RoomToWindow(5, 10.6f, 20.4f, &x, &y);
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 20);
    x = y = 77;
    View_WindowToRoom(5, 1, 1, &x, &y);
    EXPECT_EQ(x, 77);
    EXPECT_EQ(y, 77);
}

}  // namespace

TEST_F(ViewStateTest, GuiSettingsHoldTheirValuesUntilTheGameDataLoads) {
    // The maximise form keeps the arguments given and leaves the others at their defaults.
    GUI_SetMaximise(2, 2.0f, 3.0f, 0.0f, 0.0f);
    EXPECT_TRUE(g_Gui.maximise);
    EXPECT_EQ(g_Gui.width, -1);
    EXPECT_EQ(g_Gui.xScale, 2.0f);
    EXPECT_EQ(g_Gui.yScale, 3.0f);
    EXPECT_EQ(g_Gui.xOffset, GuiState::kNotSet);
    // A size turns maximise off; loading the game data puts every setting back.
    GUI_SetSize(320, 240);
    EXPECT_FALSE(g_Gui.maximise);
    EXPECT_EQ(g_Gui.xScale, 1.0f);
    g_RoomDraw.portScaleX = 3.0f;
    g_RoomDraw.inGUIPass = true;
    Room_Init();
    EXPECT_EQ(g_Gui.width, -1);
    EXPECT_EQ(g_Gui.height, -1);
    EXPECT_FALSE(g_Gui.maximise);
    EXPECT_EQ(g_RoomDraw.portScaleX, 1.0f);
    EXPECT_FALSE(g_RoomDraw.inGUIPass);
}
