// The 3-D layer on the device: 3-D mode and the drawing depth, the world transform and its
// stack, the 3-D builder's runs and shapes, recorded primitive buffers and 3-D models with
// their text file, checked through the runs the builder submits and the pixels drawn.
#include "GfxFixture.h"

#include "foundation/MemoryManager.h"
#include "drawing/Function_D3D.h"
#include "graphics/D3D_Primitive.h"
#include "graphics/D3D_Transform.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Model3D.h"
#include "graphics/Recorded_Buffer.h"
#include "support/BuiltinCall.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One run of vertices as the 3-D builder hands it over. The vertices are copied, so a test can
// still read them after the builder has moved on to its next run.
struct Run {
    int32_t kind;
    std::vector<Vertex36> v;
};
std::vector<Run> g_runs;
// Installed as D3D_RunObserver. It appends, so g_runs keeps the order of submission, and a test
// that checks several shapes in turn has to clear the list between them.
void Observe(int32_t kind, int32_t n, const Vertex36* v) { g_runs.push_back(Run{kind, std::vector<Vertex36>(v, v + n)}); }

// Fixture for tests that watch the builder. The base fixture is set up first and torn down last,
// since the steps in between work on the graphics state it provides. Mode, colour, alpha, models
// and the observer are global, so TearDown puts them back for the next test.
class D3DTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        g_runs.clear();
        D3D_RunObserver = Observe;
        D3D_TransformStackReset();
    }
    void TearDown() override {
        // The observer goes first, so that nothing submitted during the rest of the teardown is
        // recorded.
        D3D_RunObserver = nullptr;
        D3D_SetEnabled(false);
        Draw_SetColour(0);
        Draw_SetAlpha(1);
        Model3D_FreeAll();
        GfxTest::TearDown();
    }
    // A vertex whose x is its own index and whose other fields are zero, so the order of vertices
    // in a converted list can be read back from x alone.
    static Vertex36 Numbered(int32_t i) { return Vertex36{float(i), 0, 0, 0, 0, 0, 0, 0, 0}; }
    static std::vector<int> Xs(const RecordedList& l) {
        std::vector<int> xs;
        for (int32_t i = 0; i < l.count; ++i) xs.push_back(static_cast<int>(l.vertices[i].x));
        return xs;
    }
    // A 3-D scene looking down the z axis onto the 64 x 64 window, y growing downwards.
    static void OrthoScene() {
        // One unit of the projection is one pixel of the 64 x 64 window and the world is the
        // identity, so the tests can name pixels by the coordinates they pass to the shapes.
        D3D_SetEnabled(true);
        D3D_SetProjectionOrtho(0, 0, 64, 64, 0);
        D3D_TransformSetIdentity();
        Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    }
};

}  // namespace

TEST_F(D3DTest, ModeSwitchAndDepthFollowTheModeAndClamp) {
    EXPECT_TRUE(D3D_SetEnabled(true));
    D3D_SetDepth(20000);
    EXPECT_EQ(g_DrawDepth, 16000.0f);
    D3D_SetDepth(-20000);
    EXPECT_EQ(g_DrawDepth, -16000.0f);
    // A NaN compares false with both limits, so a plain clamp could let it through; the depth has
    // to become 0 instead.
    D3D_SetDepth(std::nanf(""));
    EXPECT_EQ(g_DrawDepth, 0.0f);
    EXPECT_TRUE(g_DrawFlags.perspective);
    EXPECT_TRUE(g_DrawFlags.hidden);
    D3D_SetEnabled(false);
    EXPECT_FALSE(g_DrawFlags.perspective);
    // With 3-D mode off the depth stays 0 whatever is asked for: 500 is neither stored nor
    // clamped.
    D3D_SetDepth(500);
    EXPECT_EQ(g_DrawDepth, 0.0f);

    // Switching to the current mode leaves an open batch open.
    Rect(0, 0, 4, 4, 0xFFFFFFFFu);
    // The rectangle is still waiting in the batch here. Setting the same mode again must not
    // submit it, while a real switch must, because its vertices belong to the old mode; that is
    // the one extra draw call.
    const int32_t calls = g_Batch.drawCalls;
    D3D_SetEnabled(false);
    EXPECT_EQ(g_Batch.drawCalls, calls);
    D3D_SetEnabled(true);
    EXPECT_EQ(g_Batch.drawCalls, calls + 1);
}

TEST_F(D3DTest, WorldStackHoldsFiftyOneMatricesAndRefusesOnEmpty) {
    EXPECT_TRUE(D3D_TransformStackEmpty());
    EXPECT_FALSE(D3D_TransformStackPop());
    EXPECT_FALSE(D3D_TransformStackTop());
    EXPECT_FALSE(D3D_TransformStackDiscard());
    D3D_TransformSetTranslation(5, 0, 0);
    EXPECT_TRUE(D3D_TransformStackPush());
    D3D_TransformSetIdentity();
    // Top copies the saved matrix back into the world and leaves it on the stack, so the depth
    // stays 1 and x goes from 1 to 1 + 5 = 6.
    EXPECT_TRUE(D3D_TransformStackTop());
    EXPECT_EQ(D3D_TransformStackDepth(), 1);
    float x = 1, y = 2, z = 3;
    D3D_TransformVertex(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 6.0f);
    // Starts at 1 because one matrix is already on the stack: fifty more pushes fill it to 51, and
    // the next is refused without changing the depth.
    for (int i = 1; i < kWorldStackSize; ++i) ASSERT_TRUE(D3D_TransformStackPush()) << i;
    EXPECT_FALSE(D3D_TransformStackPush());
    EXPECT_EQ(D3D_TransformStackDepth(), 51);
    D3D_TransformSetIdentity();
    EXPECT_TRUE(D3D_TransformStackPop());
    EXPECT_EQ(D3D_TransformStackDepth(), 50);
    x = 0, y = 0, z = 0;
    D3D_TransformVertex(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 5.0f);
}

TEST_F(D3DTest, AddedTransformsApplyAfterTheWorld) {
    D3D_TransformSetRotationZ(90);
    float x = 1, y = 0, z = 0;
    D3D_TransformVertex(&x, &y, &z);
    // The direction of the turn is not fixed here, only that the point lands on the y axis. The
    // turned point is kept as the base for the next check.
    const float rx = x, ry = y;
    EXPECT_NEAR(std::fabs(ry), 1.0f, 1e-5f);
    // The translation has to act on the already turned point, giving rx + 10. Applied before the
    // rotation it would turn (11, 0, 0) instead, and y would come out as 11 in size.
    D3D_TransformAddTranslation(10, 0, 0);
    x = 1, y = 0, z = 0;
    D3D_TransformVertex(&x, &y, &z);
    EXPECT_NEAR(x, rx + 10, 1e-5f);
    EXPECT_NEAR(y, ry, 1e-5f);
    EXPECT_NEAR(z, 0, 1e-5f);
}

TEST_F(D3DTest, LongPrimitivesAreCutIntoRunsCarryingWhatStripsAndFansNeed) {
    D3D_PrimitiveBegin(PR_TRIANGLELIST, -1);
    for (int i = 0; i < 2000; ++i) D3D_Vertex(float(i), 0, 0);
    D3D_PrimitiveEnd();
    // 1000 is not a multiple of three, so a triangle list is cut at 999 to keep triangles whole:
    // 2000 = 999 + 999 + 2. The two left over are still submitted as a run.
    ASSERT_EQ(g_runs.size(), 3u);
    EXPECT_EQ(g_runs[0].v.size(), 999u);
    EXPECT_EQ(g_runs[1].v.size(), 999u);
    EXPECT_EQ(g_runs[2].v.size(), 2u);
    EXPECT_EQ(g_runs[2].v[0].x, 1998.0f);

    struct Case {
        int32_t kind, n;
        std::vector<float> secondRun;  // the x of each vertex of the second run (0-based inputs)
    };
    // 1001 inputs put exactly one vertex past a full run of 1000, so the rest of the second run is
    // what was carried over. A strip repeats its last two vertices, a fan its centre and last, a
    // line strip its last, and points nothing. The strip's second run begins with triangle 998, an
    // even one, so the winding does not flip at the cut.
    const Case cases[] = {
        {PR_TRIANGLESTRIP, 1001, {998, 999, 1000}},
        {PR_TRIANGLEFAN, 1001, {0, 999, 1000}},
        {PR_LINESTRIP, 1001, {999, 1000}},
        {PR_POINTLIST, 1001, {1000}},
    };
    for (const Case& c : cases) {
        g_runs.clear();
        D3D_PrimitiveBegin(c.kind, -1);
        for (int i = 0; i < c.n; ++i) D3D_Vertex(float(i), 0, 0);
        D3D_PrimitiveEnd();
        ASSERT_EQ(g_runs.size(), 2u) << c.kind;
        EXPECT_EQ(g_runs[0].v.size(), 1000u) << c.kind;
        std::vector<float> xs;
        for (const Vertex36& v : g_runs[1].v) xs.push_back(v.x);
        EXPECT_EQ(xs, c.secondRun) << c.kind;
    }
}

TEST_F(D3DTest, VerticesMarkWhetherTheyFollowTheDrawColour) {
    // Script colours hold red in the low byte, vertices hold it above green and blue, so 0x0000FF
    // becomes 0xFFFF0000.
    Draw_SetColour(0x0000FF);  // red
    D3D_PrimitiveBegin(PR_POINTLIST, -1);
    D3D_Vertex(0, 0, 0);
    D3D_VertexColour(0, 0, 0, 0x00FF00, 0.5f);
    D3D_PrimitiveEnd();
    ASSERT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(g_runs[0].v[0].colour, 0xFFFF0000u);  // bit 0 clear
    // Alpha 0.5 is 127.5 of 255, cut to 7F. The green given explicitly gains a red of 01 as its
    // mark.
    EXPECT_EQ(g_runs[0].v[1].colour, 0x7F01FF00u);  // lowest red bit set
}

TEST_F(D3DTest, ShapesClampStepsAndCountTheirVertices) {
    struct Case {
        int32_t steps;
        size_t fan, strip;
    };
    // Steps are held between 3 and 128. A cap is a fan of the centre, one vertex per step and the
    // first rim vertex again: 24 + 2 = 26. The side is a strip of two vertices per step plus a
    // closing pair: 2 * 25 = 50.
    for (const Case& c : {Case{2, 3 + 2, 2 * 4}, Case{500, 128 + 2, 2 * 129}, Case{24, 26, 50}}) {
        g_runs.clear();
        D3D_DrawCylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, true, c.steps);
        ASSERT_EQ(g_runs.size(), 3u);
        EXPECT_EQ(g_runs[0].kind, PR_TRIANGLEFAN);
        // The caps are the first and last runs, with the side between them, so their sizes are
        // added and compared with two fans.
        EXPECT_EQ(g_runs[0].v.size() + g_runs[2].v.size(), c.fan * 2) << c.steps;
        EXPECT_EQ(g_runs[1].v.size(), c.strip) << c.steps;
    }
    g_runs.clear();
    D3D_DrawEllipsoid(0, 0, 0, 10, 10, 10, -1, 1, 1, 4);
    // Four steps give two runs and five give three: an odd count is rounded up when halved.
    EXPECT_EQ(g_runs.size(), 2u);
    g_runs.clear();
    D3D_DrawEllipsoid(0, 0, 0, 10, 10, 10, -1, 1, 1, 5);
    EXPECT_EQ(g_runs.size(), 3u);
    g_runs.clear();
    D3D_DrawBlock(0, 0, 0, 10, 10, 10, -1, 1, 1);
    ASSERT_EQ(g_runs.size(), 1u);
    // Six faces of two triangles, three vertices each.
    EXPECT_EQ(g_runs[0].v.size(), 36u);

    // A wall without length draws nothing and leaves texture repeat as it was.
    Texture_SetRepeat(false);
    g_runs.clear();
    D3D_DrawWall(5, 5, 0, 5, 5, 10, -1, 1, 1);
    EXPECT_TRUE(g_runs.empty());
    EXPECT_FALSE(Texture_GetRepeat());
}

TEST_F(D3DTest, RecordedBuffersConvertRunsToPlainLists) {
    std::vector<Vertex36> v;
    for (int i = 0; i < 5; ++i) v.push_back(Numbered(i));
    RecordedPrimitiveBuffer b;
    b.Append(PR_LINESTRIP, 4, v.data());
    EXPECT_EQ(Xs(b.lines), (std::vector<int>{0, 1, 1, 2, 2, 3}));
    b.Append(PR_TRIANGLESTRIP, 5, v.data());
    // Every second triangle of a strip winds the other way, so 1, 2, 3 is stored as 3, 2, 1 to
    // face the same side as its neighbours.
    EXPECT_EQ(Xs(b.triangles), (std::vector<int>{0, 1, 2, 3, 2, 1, 2, 3, 4}));
    b.Append(PR_TRIANGLEFAN, 4, v.data());
    // A fan of four vertices is two triangles, so six more join the nine from the strip.
    EXPECT_EQ(b.triangles.count, 15);
    // Strips, fans and line strips too short for one primitive add nothing.
    b.Append(PR_TRIANGLESTRIP, 1, v.data());
    b.Append(PR_TRIANGLEFAN, 2, v.data());
    b.Append(PR_LINESTRIP, 1, v.data());
    EXPECT_EQ(b.triangles.count, 15);
    EXPECT_EQ(b.lines.count, 6);
    b.Free();

    RecordedList list;
    // From empty the capacity becomes the 5 asked for. Asking for 3 more then doubles it to 10,
    // not 5 + 3 = 8. A negative amount sets it to 8; the list holds no vertices, so none are lost
    // by going down from 10.
    RecordedPrimitiveBuffer::Grow(list, 5);
    EXPECT_EQ(list.capacity, 5);
    RecordedPrimitiveBuffer::Grow(list, 3);
    EXPECT_EQ(list.capacity, 10);
    RecordedPrimitiveBuffer::Grow(list, -1);
    EXPECT_EQ(list.capacity, 8);
    // This list stands outside any buffer, so no Free call covers it.
    MEM_FREE(list.vertices);
}

TEST_F(D3DTest, RecolouringChangesOnlyTheVerticesOfTheRecordedColour) {
    RecordedPrimitiveBuffer b;
    Vertex36 v[3] = {Numbered(0), Numbered(1), Numbered(2)};
    // Two vertices carry the colour that is set below as the recorded one; the third has an
    // explicit colour, which recolouring must pass over.
    v[0].colour = v[1].colour = 0xFF0000FEu;
    v[2].colour = 0xFF01FF00u;
    b.Append(PR_TRIANGLELIST, 3, v);
    b.recordedColour = 0xFF0000FEu;
    b.Recolour(0xFF0000FFu);  // the same colour once bit 0 is cleared
    EXPECT_EQ(b.triangles.vertices[0].colour, 0xFF0000FEu);
    b.Recolour(0xFFFF0000u);
    EXPECT_EQ(b.triangles.vertices[1].colour, 0xFFFF0000u);
    EXPECT_EQ(b.triangles.vertices[2].colour, 0xFF01FF00u);
    // With this value in place, recolouring leaves even vertices alone that followed the draw
    // colour before.
    b.recordedColour = kRecordedNeverRecolour;
    b.Recolour(0xFF00FF00u);
    EXPECT_EQ(b.triangles.vertices[0].colour, 0xFFFF0000u);
    b.Free();
}

TEST_F(D3DTest, ModelTextWritesVersionCountAndFixedColumns) {
    const int32_t m = Model3D_Create();
    ModelCommand::Value values[10] = {};
    values[0].f = 1.5f;
    values[1].f = -2;
    values[2].f = 3;
    // Stored as an integer, so the text must show its value, 255.0000, and not its bits read as a
    // float. Each value takes a space and ten columns with four decimals, and unset ones are
    // written as zeros.
    values[3].i = 255;
    values[4].f = 1;
    Model3D_AddCommand(m, MODEL_VERTEX_COLOUR, values);
    EXPECT_EQ(Model3D_ToText(m), "100\r\n1\r\n3     1.5000    -2.0000     3.0000   255.0000     1.0000     0.0000     0.0000"
                                 "     0.0000     0.0000     0.0000\r\n");
}

TEST_F(D3DTest, ModelTextReadsBackAndRefusesWhatItCannotTrust) {
    const int32_t m = Model3D_Create();
    ModelCommand::Value values[10] = {};
    for (int i = 0; i < 8; ++i) values[i].f = float(i * 10);
    // The last two values of a cylinder are integers in memory but plain numbers in the text. The
    // reader needs the command's kind to know which member of the union to fill.
    values[8].i = 1;
    values[9].i = 24;
    Model3D_AddCommand(m, MODEL_CYLINDER, values);
    const std::string text = Model3D_ToText(m);
    const int32_t back = Model3D_Create();
    ASSERT_TRUE(Model3D_FromText(back, text.data(), text.size()));
    ASSERT_EQ(Model3D_CommandCount(back), 1);
    EXPECT_EQ(Model3D_Command(back, 0)->values[8].i, 1);
    EXPECT_EQ(Model3D_Command(back, 0)->values[9].i, 24);
    EXPECT_EQ(Model3D_Command(back, 0)->values[7].f, 70.0f);

    struct Case {
        const char* text;
        bool ok;
        int32_t commands;
    };
    const Case cases[] = {
        {"101\n1\n2 1 2 3\n", false, 0},               // another version
        {"100\n3\n2 1 2 3\n2 4 5 6\n", false, 0},      // fewer lines than promised
        {"100\n1\n3 1 2\n", true, 1},                  // missing values read as 0
        {"100\n-5\n", false, 0},                       // a negative count
        {"100\nabc\n", true, 0},                       // no count at all: none
        {"\r\n\r\n100\r\n1\r\n1\r\n", true, 1},        // blank lines are skipped
        {"100\n1\n3 1 2 3 1e30 1\n", true, 1},         // a colour out of range reads as 0
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // The same model is loaded again in each round, so the expected counts also show that a
        // successful load replaces the old commands instead of adding to them.
        Model3D_AddCommand(back, MODEL_VERTEX, values);  // something a failed load must clear
        EXPECT_EQ(Model3D_FromText(back, c.text, std::strlen(c.text)), c.ok) << c.text;
        EXPECT_EQ(Model3D_CommandCount(back), c.commands) << c.text;
    }
    // Converting a float beyond the integer's range is undefined in C++, so the reader has to test
    // the range first; 1e30 then becomes colour 0.
    const char* big = "100\n1\n3 1 2 3 1e30 1\n";
    ASSERT_TRUE(Model3D_FromText(back, big, std::strlen(big)));
    EXPECT_EQ(Model3D_Command(back, 0)->values[3].i, 0);
}

TEST_F(D3DTest, ModelSlotsAreReusedAndDrawsRecordOncePerTexture) {
    const int32_t a = Model3D_Create(), b = Model3D_Create(), c = Model3D_Create();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(c, 2);
    Model3D_Destroy(b);
    // The freed slot 1 is handed out again before the list grows to 3, and the models in slots 0
    // and 2 keep their numbers.
    EXPECT_EQ(Model3D_Create(), 1);

    OrthoScene();
    ModelCommand::Value values[10] = {};
    // The block covers 8 to 24 in x and y, so pixel (16, 16) is its middle; moved by 30 it covers
    // 38 to 54, with its middle at (46, 46).
    values[0].f = 8, values[1].f = 8, values[2].f = 10, values[3].f = 24, values[4].f = 24, values[5].f = 20;
    Model3D_AddCommand(a, MODEL_BLOCK, values);
    Draw_SetColour(0x0000FF);
    Model3D_Draw(a, 0, 0, 0, -1);
    Model3D_Draw(a, 30, 30, 0, -1);
    EXPECT_EQ(Model3D_BufferCount(a), 1);
    // The second draw reuses the recorded buffer at another offset, without going through the
    // builder, so the observer saw one run.
    EXPECT_EQ(g_runs.size(), 1u);
    EXPECT_EQ(Pixel(16, 16), 0xFFFF0000u);
    EXPECT_EQ(Pixel(46, 46), 0xFFFF0000u);

    // After a new draw colour the recorded vertices follow it.
    Draw_SetColour(0x00FF00);
    // Drawn again in the same place at the same depth, so this also relies on equal depths passing
    // the depth test.
    Model3D_Draw(a, 0, 0, 0, -1);
    EXPECT_EQ(Pixel(16, 16), 0xFF00FF00u);
    EXPECT_EQ(g_runs.size(), 1u);

    // Another texture records a second buffer.
    Model3D_Draw(a, 0, 0, 0, 0);
    EXPECT_EQ(Model3D_BufferCount(a), 2);
}

TEST_F(D3DTest, ExplicitColoursOfAModelKeepTheirColour) {
    OrthoScene();
    const int32_t m = Model3D_Create();
    ModelCommand::Value values[10] = {};
    values[0].f = float(PR_TRIANGLELIST);
    Model3D_AddCommand(m, MODEL_PRIMITIVE_BEGIN, values);
    const float corners[6][2] = {{0, 0}, {20, 0}, {20, 20}, {0, 0}, {20, 20}, {0, 20}};
    for (const auto& p : corners) {
        ModelCommand::Value v[10] = {};
        // The colour goes into the integer member; written through the float member it would be
        // stored as different bits.
        v[0].f = p[0], v[1].f = p[1], v[2].f = 10, v[3].i = 0xFF0000, v[4].f = 1;  // blue
        Model3D_AddCommand(m, MODEL_VERTEX_COLOUR, v);
    }
    Model3D_AddCommand(m, MODEL_PRIMITIVE_END, values);
    Draw_SetColour(0x0000FF);
    Model3D_Draw(m, 0, 0, 0, -1);
    // Not one vertex follows the draw colour, so the buffer is marked against recolouring, and the
    // change to green below leaves it blue.
    EXPECT_EQ(Model3D_Buffer(m, 0)->recordedColour, kRecordedNeverRecolour);
    Draw_SetColour(0x00FF00);
    Model3D_Draw(m, 0, 0, 0, -1);
    EXPECT_EQ(Pixel(10, 5) & 0xFFFFFFu, 0x0100FFu);  // blue with the marking bit of red
}

TEST_F(D3DTest, ALitBlockTakesTheLightsColourOnTheFaceTowardsIt) {
    OrthoScene();
    Draw_SetColour(0xFFFFFF);
    // With black ambient light and a white draw colour, the pixel shows the light's own colour, at
    // full strength because the light meets the face head-on.
    D3D_LightDefineAmbient(0x000000);
    D3D_LightDefineDirection(0, 0, 0, 1, 0x40A0F0);  // shining away from the camera, onto the front face
    D3D_LightEnable(0, true);
    D3D_SetLighting(true);
    D3D_DrawBlock(8, 8, 10, 40, 40, 20, -1, 1, 1);
    // Read while the light is still on; lighting and light 0 are then switched off, as both
    // outlast this test otherwise.
    const uint32_t lit = Pixel(20, 20);
    D3D_SetLighting(false);
    D3D_LightEnable(0, false);
    // The script colour 0x40A0F0 is red F0, green A0, blue 40.
    const int expected[3] = {0xF0, 0xA0, 0x40};
    const int got[3] = {int(lit >> 16 & 0xFF), int(lit >> 8 & 0xFF), int(lit & 0xFF)};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], expected[c], 1) << c;
    // Turned away from the light, a face gets the ambient colour only.
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    D3D_LightDefineAmbient(0x202020);
    D3D_LightDefineDirection(0, 0, 0, -1, 0xFFFFFF);
    D3D_LightEnable(0, true);
    D3D_SetLighting(true);
    D3D_DrawBlock(8, 8, 10, 40, 40, 20, -1, 1, 1);
    const uint32_t dark = Pixel(20, 20);
    D3D_SetLighting(false);
    D3D_LightEnable(0, false);
    D3D_LightDefineAmbient(0);
    // The three ambient channels are equal, so checking blue is enough.
    EXPECT_NEAR(int(dark & 0xFF), 0x20, 1);
}

TEST_F(D3DTest, BuiltinsReadFlagsByHalvesFogRangesByTheirLow16BitsAndKindsByKind) {
    int32_t id = -1;
    // The builtins may already be registered by an earlier test in the same process, so they are
    // added only if d3d_start is not found.
    if (!Function_Find("d3d_start", &id)) InitD3DFunctions();
    using namespace builtin_test;
    const auto call = [](const char* name, std::initializer_list<Arg> list) {
        // A named local, so the argument values stay alive for the whole call.
        ArgValues args(list);
        Result r = CallBuiltin(name, args.values);
        EXPECT_EQ(r.error, "") << name;
        return r;
    };
    call("d3d_set_hidden", {0.5});
    EXPECT_TRUE(g_DrawFlags.hidden);
    call("d3d_set_hidden", {0.49});
    EXPECT_FALSE(g_DrawFlags.hidden);
    call("d3d_set_hidden", {Bool{true}});  // a bool reads as its value, not as its payload's bits
    EXPECT_TRUE(g_DrawFlags.hidden);
    call("d3d_set_fog", {1.0, 0.0, 70000.0, 70100.0});
    // Only the low 16 bits count: 70000 - 65536 = 4464, and 70100 - 65536 = 4564.
    EXPECT_EQ(g_DrawFlags.fogStart, 4464.0f);
    EXPECT_EQ(g_DrawFlags.fogEnd, 4564.0f);
    call("d3d_set_fog", {0.0, 0.0, 0.0, 1.0});
    // An int32 depth is read as its number.
    call("d3d_start", {});
    call("d3d_set_depth", {I32{300}});
    EXPECT_EQ(g_DrawDepth, 300.0f);
    Result v = call("d3d_transform_vertex", {1.0, 2.0, 3.0});
    // Stops the test if the result is no array, since the lines below follow its array pointer.
    ASSERT_EQ(v.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_EQ(v.v.pRefArray->rows[0].length, 3);
    EXPECT_EQ(v.v.pRefArray->rows[0].items[2].val, 3.0);
    // The test holds the returned array and has to release it, after the last read of its items.
    RValue_Release(&v.v);
}
