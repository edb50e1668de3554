/*
 * Turns script calls for drawing state, colours, shapes and free primitives into calls of the
 * graphics layer. Each built-in reads its arguments by position through small converters, passes
 * them on, and writes the result only when it has an answer to give. Some colour arithmetic is
 * done here, as is the sampling of a path into line strips. Free primitives need their calls in
 * order: begin, then the vertices, then end, with the primitive kept by the graphics layer in
 * between. Path drawing goes through those same begin, vertex and end calls.
 */
#include "drawing/Function_DrawShapes.h"

#include <algorithm>
#include <cmath>

#include "foundation/Colour.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Primitive.h"
#include "graphics/Graphics_States.h"
#include "runner/Path_Class.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/RValue.h"

namespace {

// These three choose how an argument is converted: coordinates go through F, colours through I,
// and yes/no flags through B, except where Positive is used.
int32_t I(const RValue* args, int32_t i) { return Argument_GetInt32(args, i); }
float F(const RValue* args, int32_t i) { return Argument_GetFloat(args, i); }
bool B(const RValue* args, int32_t i) { return Argument_GetBool(args, i); }
// The outline flags of draw_triangle and draw_roundrect_ext: any float above 0.
bool Positive(const RValue* args, int32_t i) { return Argument_GetFloat(args, i) > 0.0f; }

// A 32-bit colour as a real between 0 and 4294967295.
void Unsigned(RValue* result, uint32_t colour) { RValue_SetReal(result, static_cast<double>(colour)); }

// Converts the whole colour and returns one byte of it. The part must be 0, 1 or 2, for hue,
// saturation and value, as it indexes the array unchecked.
uint8_t HSVPart(const RValue* args, int32_t part) {
    uint8_t hsv[3];
    Colour_IntToHSV(hsv, I(args, 0));
    return hsv[part];
}

// A path's polyline as a line strip in the draw colour: one vertex every 4 pixels of its length
// (rounded to the nearest count, ties to even), drawn where it lies or moved to start at (x, y).
// A strip longer than the primitive builder holds goes on in further strips from its last vertex.
constexpr int64_t kMaxPathVertices = int64_t(1) << 22;

void DrawPath(const CPath& path, float x, float y, bool absolute) {
    // A length of 100 gives 25 steps. Ties go to the even count, so 10 gives 2.5 and then 2, while
    // 14 gives 3.5 and then 4. A length of 2 gives 0.5, which rounds to 0 and draws nothing.
    const double count = std::nearbyint(double(path.GetLength()) * 0.25);
    // A length that is not a number or not finite draws nothing; one beyond 16 million pixels
    // (points far outside any room) is drawn with at most kMaxPathVertices vertices, so that
    // one call cannot hold the game for minutes.
    if (!(count >= 1.0) || !std::isfinite(count)) return;
    // The limit is compared as a double before the cast, because converting a double too large for
    // the integer type is undefined.
    const int64_t n = count < double(kMaxPathVertices) ? static_cast<int64_t>(count) : kMaxPathVertices;
    float ox = 0.0f, oy = 0.0f;
    if (!absolute) {
        float sx, sy, speed;
        // The shift is the wanted start minus the path's own start: a path beginning at (30, 40)
        // and drawn at (100, 100) is moved by (70, 60). The speed has to be received but is not
        // used.
        path.PositionAt(0.0, &sx, &sy, &speed);
        ox = x - sx;
        oy = y - sy;
    }
    int64_t i = 0;
    while (i < n) {
        Draw_PrimitiveBegin(PR_LINESTRIP, -1);
        // A strip covers i to last inclusive, which is at most kPrimitiveMaxVertices vertices. If
        // that limit were 1000, the first strip would take 0..999 and the second would start at
        // 999. The limit must be at least 2, or i would never advance.
        const int64_t last = std::min(n, i + kPrimitiveMaxVertices - 1);
        for (int64_t k = i; k <= last; ++k) {
            float px, py, speed;
            // Positions run from 0 to 1 inclusive, since k reaches n in the last strip; that puts
            // the final vertex on the path's end.
            path.PositionAt(double(k) / double(n), &px, &py, &speed);
            Draw_Vertex(px + ox, py + oy);
        }
        Draw_PrimitiveEnd();
        // The next strip repeats this vertex. Starting at last + 1 would leave a gap between the
        // strips.
        i = last;
    }
}

}  // namespace

// Gives every built-in the same signature with the parameter names the bodies use. Most bodies
// need just one or two of the five, hence the unused marks.
#define DRAW_BUILTIN(name)                                                                                          \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

// ---- Drawing state and colours ----

DRAW_BUILTIN(F_DrawSetColour) { Draw_SetColour(I(args, 0)); }
DRAW_BUILTIN(F_DrawSetAlpha) { Draw_SetAlpha(F(args, 0)); }
// The top byte is masked off, so the answer holds the colour alone; alpha has its own getter.
DRAW_BUILTIN(F_DrawGetColour) { RValue_SetReal(result, static_cast<double>(Draw_GetColour() & 0xFFFFFFu)); }
DRAW_BUILTIN(F_DrawGetAlpha) { RValue_SetReal(result, static_cast<double>(Draw_GetAlpha())); }

DRAW_BUILTIN(F_MakeColourRGB) {
    // 32-bit arithmetic without clamping: components outside 0..255 spill into their neighbours.
    const uint32_t c = static_cast<uint32_t>(I(args, 0)) + static_cast<uint32_t>(I(args, 1)) * 256u +
                       static_cast<uint32_t>(I(args, 2)) * 65536u;
    // The sum is answered as a signed number: (255, 128, 0) gives 33023, but a blue of 32768 sets
    // the top bit and gives -2147483648.
    RValue_SetReal(result, static_cast<double>(static_cast<int32_t>(c)));
}

DRAW_BUILTIN(F_MakeColourHSV) {
    // Each part is cut to its low 8 bits, so 300 becomes 44 and -1 becomes 255. Nothing spills
    // into a neighbour as it does in F_MakeColourRGB.
    const uint8_t hsv[3] = {static_cast<uint8_t>(I(args, 0)), static_cast<uint8_t>(I(args, 1)),
                            static_cast<uint8_t>(I(args, 2))};
    Unsigned(result, static_cast<uint32_t>(Colour_HSVToInt(hsv)));
}

// Signed arithmetic: 33023 gives a red of 255 here and, through 33023 / 256 = 128, a green of 128.
// A negative colour gives parts that are zero or negative.
DRAW_BUILTIN(F_ColourGetRed) { RValue_SetReal(result, I(args, 0) % 256); }
DRAW_BUILTIN(F_ColourGetGreen) { RValue_SetReal(result, (I(args, 0) / 256) % 256); }
DRAW_BUILTIN(F_ColourGetBlue) { RValue_SetReal(result, (I(args, 0) / 65536) % 256); }
DRAW_BUILTIN(F_ColourGetHue) { RValue_SetReal(result, HSVPart(args, 0)); }
DRAW_BUILTIN(F_ColourGetSaturation) { RValue_SetReal(result, HSVPart(args, 1)); }
DRAW_BUILTIN(F_ColourGetValue) { RValue_SetReal(result, HSVPart(args, 2)); }

DRAW_BUILTIN(F_MergeColour) {
    Unsigned(result, static_cast<uint32_t>(Colour_Lerp(I(args, 0), I(args, 1), F(args, 2))));
}

DRAW_BUILTIN(F_DrawSetBlendMode) { Draw_SetBlendMode(I(args, 0)); }
DRAW_BUILTIN(F_DrawSetBlendModeExt) { Draw_SetBlendModeExt(I(args, 0), I(args, 1)); }
DRAW_BUILTIN(F_DrawSetColourWriteEnable) { Draw_SetColourWriteEnable(B(args, 0), B(args, 1), B(args, 2), B(args, 3)); }
DRAW_BUILTIN(F_DrawSetAlphaTest) { Draw_SetAlphaTest(B(args, 0)); }
DRAW_BUILTIN(F_DrawSetAlphaTestRefValue) { Draw_SetAlphaTestRef(I(args, 0)); }
DRAW_BUILTIN(F_DrawGetAlphaTest) { RValue_SetReal(result, Draw_GetAlphaTest() ? 1.0 : 0.0); }
DRAW_BUILTIN(F_DrawGetAlphaTestRefValue) { Unsigned(result, static_cast<uint32_t>(Draw_GetAlphaTestRef())); }

// draw_clear is always opaque, whatever the draw alpha.
DRAW_BUILTIN(F_DrawClear) { Draw_Clear(static_cast<uint32_t>(I(args, 0)) | 0xFF000000u); }
// Takes the alpha from the script, where F_DrawClear forces it to opaque.
DRAW_BUILTIN(F_DrawClearAlpha) { Draw_ClearAlpha(I(args, 0), F(args, 1)); }

// ---- Shapes ----

DRAW_BUILTIN(F_DrawPoint) { Draw_Point(F(args, 0), F(args, 1)); }
DRAW_BUILTIN(F_DrawLine) { Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
DRAW_BUILTIN(F_DrawLineWidth) { Draw_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
DRAW_BUILTIN(F_DrawRectangle) { Draw_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
DRAW_BUILTIN(F_DrawRoundRect) {
    // The fixed 10 by 10 stands where F_DrawRoundRectExt reads arguments 4 and 5, so the outline
    // flag is argument 4 here and argument 6 there.
    Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10.0f, 10.0f, B(args, 4));
}
DRAW_BUILTIN(F_DrawRoundRectExt) {
    Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Positive(args, 6));
}
DRAW_BUILTIN(F_DrawTriangle) {
    Draw_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Positive(args, 6));
}
DRAW_BUILTIN(F_DrawCircle) { Draw_Circle(F(args, 0), F(args, 1), F(args, 2), B(args, 3)); }
DRAW_BUILTIN(F_DrawEllipse) { Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
DRAW_BUILTIN(F_DrawArrow) { Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
DRAW_BUILTIN(F_DrawButton) { Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }

DRAW_BUILTIN(F_DrawHealthbar) {
    const int32_t minimum = I(args, 6), maximum = I(args, 7);
    // Scripts give just the two end colours; the middle one is their half-way blend.
    Draw_Healthbar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), minimum,
                   Colour_Lerp(minimum, maximum, 0.5f), maximum, I(args, 8), B(args, 9), B(args, 10));
}

DRAW_BUILTIN(F_DrawPath) {
    const CPath* path = Path_Get(I(args, 0));
    // DrawPath takes a reference, so a missing path must be stopped here, after reporting the
    // error.
    if (path == nullptr) {
        Code_Error("Trying to drawn non-existing path.", false);
        return;
    }
    DrawPath(*path, F(args, 1), F(args, 2), B(args, 3));
}

DRAW_BUILTIN(F_DrawPointColour) { Draw_PointColour(F(args, 0), F(args, 1), I(args, 2)); }
DRAW_BUILTIN(F_DrawLineColour) {
    Draw_LineColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), I(args, 5));
}
DRAW_BUILTIN(F_DrawLineWidthColour) {
    Draw_LineWidthColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), I(args, 5), I(args, 6));
}
DRAW_BUILTIN(F_DrawRectangleColour) {
    Draw_RectangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), I(args, 5), I(args, 6), I(args, 7),
                         B(args, 8));
}
DRAW_BUILTIN(F_DrawRoundRectColour) {
    Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10.0f, 10.0f, I(args, 4), I(args, 5),
                         B(args, 6));
}
DRAW_BUILTIN(F_DrawRoundRectColourExt) {
    Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6), I(args, 7),
                         B(args, 8));
}
DRAW_BUILTIN(F_DrawTriangleColour) {
    // The outline flag is read as a boolean here, while F_DrawTriangle tests for a float above 0.
    Draw_TriangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), I(args, 6), I(args, 7),
                        I(args, 8), B(args, 9));
}
DRAW_BUILTIN(F_DrawCircleColour) {
    Draw_CircleColour(F(args, 0), F(args, 1), F(args, 2), I(args, 3), I(args, 4), B(args, 5));
}
DRAW_BUILTIN(F_DrawEllipseColour) {
    Draw_EllipseColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), I(args, 5), B(args, 6));
}
DRAW_BUILTIN(F_DrawSetCirclePrecision) { Draw_SetCirclePrecision(I(args, 0)); }

// ---- Free primitives ----

DRAW_BUILTIN(F_DrawPrimitiveBegin) { Draw_PrimitiveBegin(I(args, 0), -1); }
DRAW_BUILTIN(F_DrawPrimitiveBeginTexture) {
    // The texture argument may be a pointer or a number, and it is passed on in 64 bits so that a
    // pointer is not cut short.
    Draw_PrimitiveBegin(I(args, 0), static_cast<int64_t>(Argument_GetPtrOrNumber(args, 1)));
}
DRAW_BUILTIN(F_DrawPrimitiveEnd) { Draw_PrimitiveEnd(); }
DRAW_BUILTIN(F_DrawVertex) { Draw_Vertex(F(args, 0), F(args, 1)); }
DRAW_BUILTIN(F_DrawVertexColour) { Draw_VertexColour(F(args, 0), F(args, 1), I(args, 2), F(args, 3)); }
DRAW_BUILTIN(F_DrawVertexTexture) { Draw_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
DRAW_BUILTIN(F_DrawVertexTextureColour) {
    Draw_VertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), F(args, 5));
}

#undef DRAW_BUILTIN
