// Vertex formats and script vertex buffers through their built-ins: element layouts, the
// checked writers and their reports, submitting and freezing drawn on the device, the copies
// from and to binary buffers, and what deleting a format in use leaves behind.
#include "GfxFixture.h"

#include "data/Buffer.h"
#include "data/Buffer_Functions.h"
#include "foundation/Console.h"
#include "graphics/Shader_Functions.h"
#include "graphics/Texture_Table.h"
#include "graphics/Vertex_Buffer.h"
#include "graphics/Vertex_Format.h"
#include "support/BuiltinCall.h"

#include <cstring>

using namespace builtin_test;

namespace {

// Runs the vertex built-ins by name as a script would, on the device of GfxTest. Call hands back
// the error text for tests of misuse, while Do expects no error and returns the number. Every test
// starts with empty buffer and format tables, because TearDown clears them.
class VertexBufferTest : public GfxTest {
protected:
    static void SetUpTestSuite() {
        GfxTest::SetUpTestSuite();
        int32_t id = -1;
        // The function table outlives a suite, so finding one of these built-ins means that they
        // have been registered already.
        if (!Function_Find("vertex_begin", &id)) {
            InitBufferFunctions();
            InitVertexBufferFunctions();
            InitVertexFormatFunctions();
            InitShaderFunctions();
        }
        g_bHeadless = true;
        Error_DialogsEnabled = false;
    }
    void SetUp() override {
        GfxTest::SetUp();
        oldExit = g_ErrorExitProcess;
        // The exit hook is replaced only while a test runs; TearDown puts the old one back.
        g_ErrorExitProcess = RecordExitCode;
    }
    void TearDown() override {
        // One test turns checking off, and the setting is global. The buffers and formats are
        // released before the base class takes its turn.
        VertexBuilder_SetChecking(true);
        VertexBuffer_FreeAll();
        VertexFormat_Reset();
        for (int32_t i = 0; i < g_BufferTable.size; ++i)
            if (Buffer_Get(i) != nullptr) Buffer_Delete(i);
        Error_Reset();
        g_ErrorExitProcess = oldExit;
        GfxTest::TearDown();
    }
    Result Call(const char* name, std::initializer_list<Arg> list) {
        ArgValues args(list);
        Result r = CallBuiltin(name, args.values);
        // Only the message is kept, so the tests can compare whole strings without the report's
        // frame.
        r.error = Message(r.error);
        return r;
    }
    // The message of an error report, without the report's frame.
    static std::string Message(const std::string& report) {
        // The message lies between the first run of three newlines and the last line that starts
        // with ####. Text without the opening mark, such as an empty string, comes back unchanged;
        // without a closing mark the rest of the report is taken.
        const size_t start = report.find("\n\n\n");
        if (start == std::string::npos) return report;
        const size_t end = report.rfind("\n####");
        return report.substr(start + 3, end == std::string::npos || end < start + 3 ? std::string::npos : end - start - 3);
    }
    double Do(const char* name, std::initializer_list<Arg> list) {
        Result r = Call(name, list);
        // The failure does not stop the test, and the value is returned either way.
        EXPECT_EQ(r.error, "") << name;
        return r.Real();
    }
    // position_3d, colour: 16 bytes a vertex.
    double Format3DColour() {
        Do("vertex_format_begin", {});
        Do("vertex_format_add_position_3d", {});
        Do("vertex_format_add_colour", {});
        return Do("vertex_format_end", {});
    }
    // A 2-D triangle list of one rectangle in a format of colour then position.
    double RectangleBuffer(double format, double x0, double y0, double x1, double y1, int colour) {
        const double vb = Do("vertex_create_buffer", {});
        Do("vertex_begin", {vb, format});
        // Two triangles share the diagonal from (x0, y0) to (x1, y1), which makes six vertices.
        const double corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
        for (const auto& c : corners) {
            Do("vertex_position_3d", {vb, c[0], c[1], 0.5});
            Do("vertex_colour", {vb, double(colour), 1.0});
        }
        Do("vertex_end", {vb});
        return vb;
    }
    void (*oldExit)(int) = nullptr;
};

}  // namespace

TEST_F(VertexBufferTest, FormatsLayTheirElementsOutInOrder) {
    Do("vertex_format_begin", {});
    Do("vertex_format_add_position_3d", {});
    Do("vertex_format_add_colour", {});
    Do("vertex_format_add_textcoord", {});
    const double id = Do("vertex_format_end", {});
    // 16777216 is 2 to the power 24, the id of the first slot. A double holds it exactly, and
    // after the deletion below the next format gets it again.
    EXPECT_EQ(id, 16777216.0);
    const VertexFormat* f = VertexFormat_Get(static_cast<int32_t>(id));
    ASSERT_NE(f, nullptr);
    // Three floats of position take 12 bytes, the colour 4 and the two texture coordinates 8, so
    // the elements start at 0, 12 and 16 and the vertex is 24 bytes.
    EXPECT_EQ(f->elements[1].offset, 12);
    EXPECT_EQ(f->elements[2].offset, 16);
    EXPECT_EQ(f->size, 24);
    Do("vertex_format_delete", {id});
    EXPECT_EQ(Format3DColour(), 16777216.0);

    // 32 elements are taken; the 33rd is refused.
    Do("vertex_format_begin", {});
    for (int i = 0; i < 32; ++i) Do("vertex_format_add_custom", {1.0, 5.0});
    EXPECT_EQ(Call("vertex_format_add_normal", {}).error, "vertex_format_add_normal(): Too many elements");
    // Type 7 is illegal as well, but the count is checked first and its message wins.
    EXPECT_EQ(Call("vertex_format_add_custom", {7.0, 1.0}).error, "vertex_format_add_custom(): Too many elements");
    // The full format has to be closed, or the first cases below would find one still open.
    Do("vertex_format_end", {});

    struct Case {
        const char* name;
        std::initializer_list<Arg> args;
        const char* error;
    };
    // The order matters: the first two cases need no format open, the third opens one, and the
    // last three rely on its being open.
    const Case cases[] = {
        {"vertex_format_add_colour", {}, "vertex_format_add_colour(): haven't started a new format."},
        {"vertex_format_end", {}, "vertex_format_end(): Can't end format, you haven't started one yet."},
        {"vertex_format_begin", {}, ""},
        {"vertex_format_begin", {}, "vertex_format_begin(): Can't start a new format, still creating another one."},
        {"vertex_format_add_custom", {7.0, 1.0}, "vertex_format_add_custom(): illegal types"},
        {"vertex_format_add_custom", {1.0, 15.0}, "vertex_format_add_custom(): illegal usage"},
    };
    for (const Case& c : cases) {
        ArgValues args(c.args);
        EXPECT_EQ(Message(CallBuiltin(c.name, args.values).error), c.error) << c.name;
    }
}

TEST_F(VertexBufferTest, CheckedWritersFindTheirElementAndReportMisuse) {
    Do("vertex_format_begin", {});
    Do("vertex_format_add_colour", {});
    Do("vertex_format_add_position", {});
    const double format = Do("vertex_format_end", {});
    const double vb = Do("vertex_create_buffer_ext", {10.0});
    // The 10 bytes asked for are raised to a minimum of 256.
    EXPECT_EQ(Do("vertex_get_buffer_size", {vb}), 256.0);
    Do("vertex_begin", {vb, format});
    // The position comes second in the format but is written first: a checked writer looks for its
    // element by type and usage, not by the order of calls.
    Do("vertex_position", {vb, 1.0, 2.0});
    // The colour is still missing, so the vertex is not complete and a second position has nowhere
    // to go.
    EXPECT_EQ(Call("vertex_position", {vb, 1.0, 2.0}).error,
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    EXPECT_EQ(Call("vertex_normal", {vb, 0.0, 0.0, 1.0}).error, "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    EXPECT_EQ(Call("vertex_end", {vb}).error, "vertex_end: Must finish writing vertex before end.");
    // None of the refused calls disturbed the half-written vertex; the colour completes it and the
    // count becomes 1.
    Do("vertex_argb", {vb, double(0x80112233)});
    EXPECT_EQ(Do("vertex_get_number", {vb}), 1.0);
    const VertexBuffer* b = VertexBuffer_Get(static_cast<int32_t>(vb));
    uint32_t colour = 0;
    float xy[2] = {};
    // In memory the format's order holds, whatever the order of writing: colour in bytes 0 to 3, x
    // and y in bytes 4 to 11.
    std::memcpy(&colour, b->data, 4);
    std::memcpy(xy, b->data + 4, 8);
    EXPECT_EQ(colour, 0x80112233u);
    EXPECT_EQ(xy[1], 2.0f);

    // The open buffer is reported before the arguments are looked at; the same call after
    // vertex_end gets as far as the primitive type.
    EXPECT_EQ(Call("vertex_submit", {vb, 6.0, -1.0}).error, "vertex_submit: Must finish with vertex_end() before submitting.");
    Do("vertex_end", {vb});
    EXPECT_EQ(Call("vertex_submit", {vb, 6.0, -1.0}).error, "vertex_submit: Primitive type error.");
    EXPECT_EQ(Call("vertex_submit", {vb, 4.0, "tex"}).error, "vertex_submit: Illegal argument type");
    EXPECT_EQ(Call("vertex_position", {99.0, 1.0, 2.0}).error, "VERTEX BUILDER: Illegal vertex buffer specified.");
    // Once ended, the buffer takes no more vertices until another vertex_begin.
    EXPECT_EQ(Call("vertex_position", {vb, 1.0, 2.0}).error, "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    EXPECT_EQ(Call("vertex_create_buffer_ext", {-1.0}).error, "vertex_create_buffer_ext: Illegal buffer size");
    EXPECT_EQ(Call("vertex_get_buffer_size", {5.0}).error, "Vertex Buffer index is out of range");
}

TEST_F(VertexBufferTest, SubmittedAndFrozenBuffersDraw) {
    const double format = Format3DColour();
    // Script colours keep red in the low byte, so 0x0000FF reads back as 0xFFFF0000.
    const double vb = RectangleBuffer(format, 0, 0, 32, 32, 0x0000FF);
    Do("vertex_submit", {vb, 4.0, -1.0});
    EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);

    const double frozen = RectangleBuffer(format, 32, 32, 64, 64, 0x00FF00);
    Do("vertex_freeze", {frozen});
    // Freezing is final for writing, though the vertex count can still be asked for.
    EXPECT_EQ(Call("vertex_begin", {frozen, format}).error, "vertex_begin: Illegal vertex buffer specified.");
    EXPECT_EQ(Do("vertex_get_number", {frozen}), 6.0);
    Do("vertex_submit", {frozen, 4.0, -1.0});
    EXPECT_EQ(Pixel(40, 40), 0xFF00FF00u);

    // Deleting the format: the unfrozen buffer loses it, the frozen one keeps drawing.
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    Do("vertex_format_delete", {format});
    // A buffer without a format is refused with the same message as one that was never ended.
    EXPECT_EQ(Call("vertex_submit", {vb, 4.0, -1.0}).error, "vertex_submit: Must finish with vertex_end() before submitting.");
    const double other = Format3DColour();  // takes the freed slot
    // The new format has the old id, so an id kept past the deletion would now name a different
    // format.
    EXPECT_EQ(other, format);
    Do("vertex_submit", {frozen, 4.0, -1.0});
    EXPECT_EQ(Pixel(40, 40), 0xFF00FF00u);

    // The end of a game frees every format the same way.
    const double late = RectangleBuffer(other, 0, 0, 32, 32, 0x0000FF);
    // After the clear, a pixel that is not black can only come from the submits that follow.
    Graphics_Clear(0xFF000000u, 1.0f, 0, 7);
    VertexFormat_Reset();
    EXPECT_EQ(Call("vertex_submit", {late, 4.0, -1.0}).error, "vertex_submit: Must finish with vertex_end() before submitting.");
    Do("vertex_submit", {frozen, 4.0, -1.0});
    EXPECT_EQ(Pixel(40, 40), 0xFF00FF00u);
    // The refused submit drew nothing: the area of the late rectangle is still black.
    EXPECT_EQ(Pixel(10, 10), 0xFF000000u);
}

TEST_F(VertexBufferTest, ReleaseModeWritersAppendInCallOrderAndIgnoreMisuseSilently) {
    const double format = Format3DColour();
    // With checking off, a writer no longer looks for its element, so the script has to write in
    // the format's order: here position, then colour.
    VertexBuilder_SetChecking(false);
    const double vb = Do("vertex_create_buffer", {});
    EXPECT_EQ(Call("vertex_position_3d", {vb, 1.0, 2.0, 3.0}).error, "");  // before vertex_begin: nothing
    EXPECT_EQ(Call("vertex_position_3d", {77.0, 1.0, 2.0, 3.0}).error, "");
    Do("vertex_begin", {vb, format});
    Do("vertex_position_3d", {vb, 1.0, 2.0, 3.0});
    // Alpha 300 is limited to 1, so black is stored fully opaque as 0xFF000000.
    Do("vertex_colour", {vb, 0.0, 300.0});
    // Only the vertex written after vertex_begin counts; the two calls before it left nothing
    // behind.
    EXPECT_EQ(Do("vertex_get_number", {vb}), 1.0);
    const VertexBuffer* b = VertexBuffer_Get(static_cast<int32_t>(vb));
    uint32_t colour = 0;
    std::memcpy(&colour, b->data + 12, 4);
    EXPECT_EQ(colour, 0xFF000000u);
}

TEST_F(VertexBufferTest, CopiesFromBuffersCountWholeVerticesAndStayInsideTheSource) {
    Do("vertex_format_begin", {});
    Do("vertex_format_add_position_3d", {});
    Do("vertex_format_add_colour", {});
    Do("vertex_format_add_textcoord", {});
    const double format = Do("vertex_format_end", {});
    const double source = Do("buffer_create", {100.0, 0.0, 1.0});
    const double vb = Do("vertex_create_buffer_from_buffer", {source, format});
    // A vertex is 24 bytes: 100 / 24 gives 4 whole vertices and 4 spare bytes. The buffer still
    // keeps all 100 bytes as its length.
    EXPECT_EQ(Do("vertex_get_number", {vb}), 4.0);
    EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(vb))->length, 100);
    Do("vertex_submit", {vb, 1.0, -1.0});  // 96 bytes of four points, never the 100

    // An empty format makes no vertices.
    Do("vertex_format_begin", {});
    const double empty = Do("vertex_format_end", {});
    // The vertex size is 0 here, so the count cannot come from a plain division.
    EXPECT_EQ(Do("vertex_get_number", {Do("vertex_create_buffer_from_buffer", {source, empty})}), 0.0);

    // 4 + 4 * 24 = 100 ends exactly at the end of the source, the last range that fits.
    EXPECT_EQ(Do("vertex_get_number", {Do("vertex_create_buffer_from_buffer_ext", {source, format, 4.0, 4.0})}), 4.0);
    // Refused in turn: 8 + 96 = 104 runs past the 100 bytes, then a negative offset, then a
    // negative count. The last asks for 2e9 * 24 bytes, more than 32 bits can hold, so the range
    // check must not be fooled by a product that overflows.
    for (std::initializer_list<Arg> args : {std::initializer_list<Arg>{source, format, 8.0, 4.0},
                                            std::initializer_list<Arg>{source, format, -1.0, 1.0},
                                            std::initializer_list<Arg>{source, format, 0.0, -1.0},
                                            std::initializer_list<Arg>{source, format, 0.0, 2e9}}) {
        ArgValues a(args);
        EXPECT_EQ(Message(CallBuiltin("vertex_create_buffer_from_buffer_ext", a.values).error),
                  "vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
    }
    // A wrap buffer wraps round.
    const double wrap = Do("buffer_create", {30.0, 2.0, 1.0});
    // Three vertices need 72 bytes from offset 20, far past the 30 there are, yet all three are
    // made.
    EXPECT_EQ(Do("vertex_get_number", {Do("vertex_create_buffer_from_buffer_ext", {wrap, format, 20.0, 3.0})}), 3.0);
}

TEST_F(VertexBufferTest, BufferBuiltinsCopyRangesOfVertices) {
    const double format = Format3DColour();
    const double vb = Do("vertex_create_buffer", {});
    Do("vertex_begin", {vb, format});
    for (int i = 0; i < 10; ++i) {
        Do("vertex_position_3d", {vb, double(i), 0.0, 0.0});
        Do("vertex_colour", {vb, 0.0, 1.0});
    }
    Do("vertex_end", {vb});
    const double whole = Do("buffer_create_from_vertex_buffer", {vb, 0.0, 1.0});
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(whole))->m_Size, 160);
    // 100 vertices are asked for from vertex 3, but only 7 are left, so the count is cut to 7. The
    // x values 3 and 9 show that the first and last copied are the right ones.
    const double part = Do("buffer_create_from_vertex_buffer_ext", {vb, 0.0, 1.0, 3.0, 100.0});
    const IBuffer* p = Buffer_Get(static_cast<int32_t>(part));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_Size, 7 * 16);
    float x = 0;
    std::memcpy(&x, p->m_pData, 4);
    EXPECT_EQ(x, 3.0f);
    std::memcpy(&x, p->m_pData + 6 * 16, 4);
    EXPECT_EQ(x, 9.0f);
    // Start 10 is one past the last vertex. Unlike a count that is too large, it is an error.
    EXPECT_EQ(Call("buffer_create_from_vertex_buffer_ext", {vb, 0.0, 1.0, 10.0, 1.0}).error,
              "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range.");
    const double dest = Do("buffer_create", {16.0, 1.0, 1.0});
    // From vertex 8 only 2 of the 5 exist. Their 32 bytes do not fit in 16, so the destination
    // grows.
    Call("buffer_copy_from_vertex_buffer", {vb, 8.0, 5.0, dest, 0.0});
    EXPECT_EQ(Buffer_Get(static_cast<int32_t>(dest))->m_Size, 32);
    // A frozen buffer can still be drawn, but its vertices can no longer be copied out.
    Do("vertex_freeze", {vb});
    EXPECT_EQ(Call("buffer_create_from_vertex_buffer", {vb, 0.0, 1.0}).error,
              "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
}

TEST_F(VertexBufferTest, TexelSizesAndStageBindingsResolveTextureValues) {
    const int32_t texture = Texture_Create(256, 64, false);
    ASSERT_GE(texture, 0);
    // A texel is one over the side, 1 / 256 = 0.00390625. Values that name no texture give 1.0.
    EXPECT_EQ(Do("texture_get_texel_width", {double(texture)}), 0.00390625);
    EXPECT_EQ(Do("texture_get_texel_height", {double(texture)}), 1.0 / 64);
    EXPECT_EQ(Do("texture_get_texel_width", {-1.0}), 1.0);
    EXPECT_EQ(Do("texture_get_texel_width", {99999.0}), 1.0);
    EXPECT_EQ(Call("texture_set_stage", {1.0, "tex"}).error, "Illegal argument type");
    // From here on the only check is that no call reports an error, be it for stage 9, for -1 or
    // for an unknown texture.
    Do("texture_set_stage", {9.0, double(texture)});
    Do("texture_set_stage", {1.0, double(texture)});
    Do("texture_set_stage", {1.0, -1.0});
    Do("texture_set_stage", {1.0, 99999.0});
    Texture_Free(texture);
}
