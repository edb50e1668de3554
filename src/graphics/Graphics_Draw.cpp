/*
 * Turns shape corners and colours into vertices written straight into runs obtained from
 * GraphicsAllocVerts. The public functions pick the colours, either g_DrawColour or the given ones
 * combined with s_alpha, and many pass the geometry on to a shared core helper. Vertices take the
 * colour, alpha and depth current at the call, so later changes do not touch shapes already
 * written. Round shapes also read the shared cosine and sine tables, which have to be filled by
 * Draw_SetCirclePrecision beforehand.
 */
#include "graphics/Graphics_Draw.h"

#include <cmath>

#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"

uint32_t g_DrawColour = 0xFF000000u;
float g_DrawDepth = 0.0f;

namespace {

// The draw alpha as a byte. It is kept apart from g_DrawColour because shapes with their own
// colours need it too; whoever changes it must update the top byte of g_DrawColour as well.
uint8_t s_alpha = 255;

// The 2-D pixel offset: the shapes add it to the coordinates their rules name. It is 1.0 on
// both axes at all times (the device's half-pixel shift lies in the projection).
constexpr float kOffset = 1.0f;

constexpr int32_t kMaxPrecision = 64;
int32_t s_precision = 0;
// One entry more than the highest precision, because the closing point at the full turn is stored
// too.
float s_cos[kMaxPrecision + 1];
float s_sin[kMaxPrecision + 1];

// The tables are ready before any code of the program runs.
[[maybe_unused]] const bool s_tablesReady = (Draw_InitCirclePrecision(), true);

// The low byte of a rounded channel value; NaN and values out of the integer range give 0.
uint32_t ChannelByte(float value) {
    const float r = std::nearbyint(value);
    // Written as a negated range test so that NaN, which fails both comparisons, is caught as
    // well. Converting such values to an integer would be undefined.
    if (!(r > -2147483648.0f && r < 2147483648.0f)) return 0;
    // The value wraps and is not clamped: 300 gives 44 and -1 gives 255.
    return static_cast<uint32_t>(static_cast<int32_t>(r)) & 0xFF;
}

uint32_t WithAlpha(int32_t colour) { return Colour_BGRToARGB(colour, s_alpha); }

bool IsWhole(float v) { return std::floor(v) == v; }

template <typename T>
void Order(T& a, T& b) {
    if (b < a) {
        const T t = a;
        a = b;
        b = t;
    }
}

// The size 16 or 24 passed to the batch has to equal the size of the vertex type the result is
// cast to, or the writes would not line up with the run.
Vertex16* Plain(int32_t kind, int32_t n) { return static_cast<Vertex16*>(GraphicsAllocVerts(kind, nullptr, 16, n)); }
Vertex24* Textured(int32_t kind, int32_t n) {
    return static_cast<Vertex24*>(GraphicsAllocVerts(kind, nullptr, 24, n));
}
Vertex16 P(float x, float y, uint32_t colour) { return Vertex16{x, y, g_DrawDepth, colour}; }
Vertex24 T(float x, float y, uint32_t colour) { return Vertex24{x, y, g_DrawDepth, colour, 0.0f, 0.0f}; }

// Builds a thick line as a four-cornered fan, moving each end sideways by half the width at right
// angles to the line. From (0, 0) to (10, 0) with width 4, h is 2, ex is 2 and ey is 0, so the
// corners are (1, 3), (11, 3), (11, -1) and (1, -1).
void LineWidthCore(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dy * dy + dx * dx);
    // A line without length has no direction; leaving here avoids the division by zero and takes
    // no vertices from the batch.
    if (length == 0.0f) return;
    const float X1 = x1 + kOffset, Y1 = y1 + kOffset, X2 = x2 + kOffset, Y2 = y2 + kOffset;
    const float h = width * 0.5f;
    const float ex = (X2 - X1) * h / length, ey = (Y2 - Y1) * h / length;
    Vertex16* v = Plain(PR_TRIANGLEFAN, 4);
    v[0] = P(X1 - ey, Y1 + ex, c1);
    v[1] = P(X2 - ey, Y2 + ex, c2);
    v[2] = P(X2 + ey, Y2 - ex, c2);
    v[3] = P(X1 + ey, Y1 - ex, c1);
}

// Corners are used exactly as given, without kOffset, for both the filled and the outlined form.
void TriangleCore(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1, uint32_t c2, uint32_t c3,
                  bool outline) {
    if (outline) {
        Vertex24* v = Textured(PR_LINESTRIP, 4);
        v[0] = T(x1, y1, c1);
        v[1] = T(x2, y2, c2);
        v[2] = T(x3, y3, c3);
        // A strip does not close by itself, so the first corner is repeated.
        v[3] = v[0];
        return;
    }
    Vertex24* v = Textured(PR_TRIANGLELIST, 3);
    v[0] = T(x1, y1, c1);
    v[1] = T(x2, y2, c2);
    v[2] = T(x3, y3, c3);
}

// A filled rectangle of two triangles, only its far corner shifted (the corners sorted).
void FilledRectangle(float x1, float y1, float x2, float y2, uint32_t colour) {
    // A rectangle from 10 to 20 thus spans 10 to 21. With unsorted corners the shift could land on
    // the near side and shrink the shape.
    const float X2 = x2 + kOffset, Y2 = y2 + kOffset;
    Vertex24* v = Textured(PR_TRIANGLELIST, 6);
    v[0] = T(x1, y1, colour);
    v[1] = T(X2, y1, colour);
    v[2] = T(X2, Y2, colour);
    v[3] = v[2];
    v[4] = T(x1, Y2, colour);
    v[5] = v[0];
}

void RectangleColourCore(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         bool outline) {
    // The shift comes before the sort and so belongs to the second corner given, whichever side it
    // is on: 10 and 20 become 10 to 21, but 20 and 10 become 11 to 20. The colours are not swapped
    // along with the corners; c1 is at the left top either way.
    x2 += kOffset;
    y2 += kOffset;
    Order(x1, x2);
    Order(y1, y2);
    // A far edge on a whole coordinate is moved slightly past it, so 21 becomes 21.01.
    if (IsWhole(x2)) x2 += 0.01f;
    if (IsWhole(y2)) y2 += 0.01f;
    // Five vertices serve both forms: the repeated first corner closes the strip, and in the fan
    // it only adds a triangle without area.
    Vertex24* v = Textured(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, 5);
    v[0] = T(x1, y1, c1);
    v[1] = T(x2, y1, c2);
    v[2] = T(x2, y2, c3);
    v[3] = T(x1, y2, c4);
    v[4] = v[0];
}

// Fits the ellipse into the box of the two corners. The radii are absolute values, so the corners
// may come in any order and a negative circle radius draws like a positive one. A circle at (50,
// 50) with radius 10 arrives as 40 to 60, is shifted to 41 to 61, and gets centre 51 and radius
// 10.
void EllipseCore(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    const float X1 = x1 + kOffset, Y1 = y1 + kOffset, X2 = x2 + kOffset, Y2 = y2 + kOffset;
    const float cx = (X1 + X2) * 0.5f, cy = (Y1 + Y2) * 0.5f;
    const float rx = std::fabs((X1 - X2) * 0.5f), ry = std::fabs((Y1 - Y2) * 0.5f);
    const int32_t n = s_precision;
    if (outline) {
        // Entry n of the tables is the full turn, so the extra vertex closes the outline.
        Vertex24* v = Textured(PR_LINESTRIP, n + 1);
        for (int32_t i = 0; i <= n; ++i) v[i] = T(s_cos[i] * rx + cx, s_sin[i] * ry + cy, edge);
        return;
    }
    Vertex24* v = Textured(PR_TRIANGLELIST, 3 * n);
    // Each slice starts at the rim point where the one before ended, so every rim point is
    // computed just once.
    Vertex24 previous = T(s_cos[0] * rx + cx, s_sin[0] * ry + cy, edge);
    const Vertex24 middle = T(cx, cy, centre);
    for (int32_t i = 0; i < n; ++i, v += 3) {
        const Vertex24 next = T(s_cos[i + 1] * rx + cx, s_sin[i + 1] * ry + cy, edge);
        v[0] = middle;
        v[1] = previous;
        v[2] = next;
        previous = next;
    }
}

// rx and ry are the full width and height of the corner ellipses, not their radii. With a width of
// 100 and rx 20, dx is 40 and the arcs reach 10 further, which meets the edge at 50 from the
// middle.
void RoundRectCore(float x1, float y1, float x2, float y2, float rx, float ry, uint32_t centre, uint32_t edge,
                   bool outline) {
    Order(x1, x2);
    Order(y1, y2);
    if (IsWhole(x2)) x2 += 0.01f;
    if (IsWhole(y2)) y2 += 0.01f;
    const float X1 = x1 + kOffset, Y1 = y1 + kOffset, X2 = x2 + kOffset, Y2 = y2 + kOffset;
    const float cx = (X1 + X2) * 0.5f, cy = (Y1 + Y2) * 0.5f;
    const float w = std::fabs(X2 - X1), h = std::fabs(Y2 - Y1);
    // At the limit dx becomes 0 and the left and right arcs share one centre, so the sides cannot
    // cross.
    if (rx > w) rx = w;
    if (ry > h) ry = h;
    const float dx = w * 0.5f - rx * 0.5f, dy = h * 0.5f - ry * 0.5f;
    const int32_t n = s_precision, q = n / 4;
    // One centre, four arcs of q + 1 points and one closing point: with n = 24 that is 1 + 28 + 1
    // = 30. The sum is n + 6 only because n is a multiple of 4.
    Vertex24* v = Textured(outline ? PR_LINESTRIP : PR_TRIANGLEFAN, n + 6);
    v[0] = T(cx, cy, centre);
    int32_t k = 1;
    // Four quarter arcs, each with both of its end points: bottom right, bottom left, top left,
    // top right (y grows downwards).
    const float ax[4] = {cx + dx, cx - dx, cx - dx, cx + dx}, ay[4] = {cy + dy, cy + dy, cy - dy, cy - dy};
    for (int32_t arc = 0; arc < 4; ++arc)
        for (int32_t i = arc * q; i <= (arc + 1) * q; ++i)
            v[k++] = T(s_cos[i] * rx * 0.5f + ax[arc], s_sin[i] * ry * 0.5f + ay[arc], edge);
    v[k] = v[1];
    // An outline must not start at the centre, so that slot takes the first rim point and the
    // strip begins with a segment of no length.
    if (outline) v[0] = v[1];
}

}  // namespace

// ---- Colours ----

uint8_t Colour_AlphaToByte(float alpha) {
    // The negated comparison is also true for NaN, which a plain alpha < 0 would let through.
    if (!(alpha >= 0.0f)) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    return static_cast<uint8_t>(alpha * 255.0f);
}

int32_t Colour_PackRGB(int32_t red, int32_t green, int32_t blue) {
    return (red & 0xFF) + (green & 0xFF) * 256 + (blue & 0xFF) * 65536;
}

// Blends byte by byte, so the order of the channels does not matter. t is not limited here;
// outside 0 to 1 a channel can leave the byte range and wrap in ChannelByte. Halfway between 0 and
// 255 is 127.5, which rounds to 128.
int32_t Colour_Merge(int32_t a, int32_t b, float t) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const float ak = static_cast<float>((a >> shift) & 0xFF), bk = static_cast<float>((b >> shift) & 0xFF);
        result |= ChannelByte(bk * t + ak * (1.0f - t)) << shift;
    }
    return static_cast<int32_t>(result);
}

// ---- Draw colour, alpha and circle precision ----

void Draw_SetColour(int32_t colour) { g_DrawColour = WithAlpha(colour); }

void Draw_SetAlpha(float alpha) {
    s_alpha = Colour_AlphaToByte(alpha);
    // Replaces only the top byte, so the colour survives any number of alpha changes.
    g_DrawColour = Colour_SetAlphaByte(g_DrawColour, s_alpha);
}

// Swaps the red and blue bytes back: script red 0x0000FF is held as 0xFFFF0000 at full alpha and
// is returned as 0xFF0000FF.
uint32_t Draw_GetColour() {
    const uint32_t c = g_DrawColour;
    return (c & 0xFF000000u) | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Returns the stored byte's value, not the number that was set: 0.5 is kept as 127 and reads back
// as about 0.498.
float Draw_GetAlpha() { return static_cast<float>(s_alpha) / 255.0f; }

void Draw_ResetColour() {
    s_alpha = 255;
    g_DrawColour = 0xFF000000u;
}

void Draw_SetCirclePrecision(int32_t n) {
    if (n < 4) n = 4;
    if (n > kMaxPrecision) n = kMaxPrecision;
    // RoundRectCore splits the circle into four equal arcs and sizes its run accordingly, so the
    // count must divide by 4; 30 becomes 28. Neither limit is broken by this, as 4 and 64 are
    // multiples themselves.
    n &= ~3;
    s_precision = n;
    const double pi = static_cast<double>(3.1415927410125732f);
    // Runs up to and including n, since the shapes read the entry at the full turn.
    for (int32_t i = 0; i <= n; ++i) {
        const float angle = static_cast<float>(pi * 2.0 * i / n);
        s_cos[i] = std::cos(angle);
        s_sin[i] = std::sin(angle);
    }
}

int32_t Draw_GetCirclePrecision() { return s_precision; }
void Draw_InitCirclePrecision() { Draw_SetCirclePrecision(24); }

// ---- Clearing ----

void Draw_Clear(uint32_t colour) {
    // Shapes still waiting in the batch belong before the clear; sent later, they would appear on
    // top of it.
    GraphicsFlush();
    // 7 sets all three flag bits: colour, depth and stencil.
    Graphics_Clear(colour, 1.0f, 0, 7);
}

void Draw_ClearAlpha(int32_t colour, float alpha) {
    // Uses the alpha passed in; the draw alpha plays no part in clearing.
    Draw_Clear(Colour_SetAlphaByte(static_cast<uint32_t>(colour), Colour_AlphaToByte(alpha)));
}

// ---- Shapes ----

void Draw_Point(float x, float y) { Plain(PR_POINTLIST, 1)[0] = P(x + kOffset, y + kOffset, g_DrawColour); }

void Draw_PointColour(float x, float y, int32_t colour) {
    Plain(PR_POINTLIST, 1)[0] = P(x + kOffset, y + kOffset, WithAlpha(colour));
}

void Draw_Line(float x1, float y1, float x2, float y2) {
    Vertex16* v = Plain(PR_LINELIST, 2);
    v[0] = P(x1 + kOffset, y1 + kOffset, g_DrawColour);
    v[1] = P(x2 + kOffset, y2 + kOffset, g_DrawColour);
}

void Draw_LineColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2) {
    Vertex16* v = Plain(PR_LINELIST, 2);
    v[0] = P(x1 + kOffset, y1 + kOffset, WithAlpha(c1));
    v[1] = P(x2 + kOffset, y2 + kOffset, WithAlpha(c2));
}

void Draw_LineWidth(float x1, float y1, float x2, float y2, float width) {
    LineWidthCore(x1, y1, x2, y2, width, g_DrawColour, g_DrawColour);
}

void Draw_LineWidthColour(float x1, float y1, float x2, float y2, float width, int32_t c1, int32_t c2) {
    LineWidthCore(x1, y1, x2, y2, width, WithAlpha(c1), WithAlpha(c2));
}

void Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    TriangleCore(x1, y1, x2, y2, x3, y3, g_DrawColour, g_DrawColour, g_DrawColour, outline);
}

void Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, int32_t c1, int32_t c2,
                         int32_t c3, bool outline) {
    TriangleCore(x1, y1, x2, y2, x3, y3, WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), outline);
}

void Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline) {
    // Sorting comes before any shift here, so the order of the given corners makes no difference
    // to the result.
    Order(x1, x2);
    Order(y1, y2);
    if (!outline) {
        FilledRectangle(x1, y1, x2, y2, g_DrawColour);
        return;
    }
    // The outline moves as a whole, unlike the filled form: 10 to 20 is drawn from 11 to 21.
    const float X1 = x1 + kOffset, Y1 = y1 + kOffset, X2 = x2 + kOffset, Y2 = y2 + kOffset;
    const uint32_t c = g_DrawColour;
    Vertex24* v = Textured(PR_LINESTRIP, 5);
    v[0] = T(X1, Y1, c);
    v[1] = T(X2, Y1, c);
    v[2] = T(X2, Y2, c);
    v[3] = T(X1, Y2, c);
    v[4] = v[0];
    // The corner pixels, which a strip may leave out.
    Vertex24* p = Textured(PR_POINTLIST, 4);
    p[0] = T(X1, Y1, c);
    p[1] = T(X2, Y1, c);
    p[2] = T(X2, Y2, c);
    p[3] = T(X1, Y2, c);
}

void Draw_RectangleColour(float x1, float y1, float x2, float y2, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                          bool outline) {
    RectangleColourCore(x1, y1, x2, y2, WithAlpha(c1), WithAlpha(c2), WithAlpha(c3), WithAlpha(c4), outline);
}

void Draw_Circle(float x, float y, float r, bool outline) {
    EllipseCore(x - r, y - r, x + r, y + r, g_DrawColour, g_DrawColour, outline);
}

void Draw_CircleColour(float x, float y, float r, int32_t centre, int32_t edge, bool outline) {
    EllipseCore(x - r, y - r, x + r, y + r, WithAlpha(centre), WithAlpha(edge), outline);
}

void Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline) {
    EllipseCore(x1, y1, x2, y2, g_DrawColour, g_DrawColour, outline);
}

void Draw_EllipseColour(float x1, float y1, float x2, float y2, int32_t centre, int32_t edge, bool outline) {
    EllipseCore(x1, y1, x2, y2, WithAlpha(centre), WithAlpha(edge), outline);
}

void Draw_RoundRect(float x1, float y1, float x2, float y2, float rx, float ry, bool outline) {
    RoundRectCore(x1, y1, x2, y2, rx, ry, g_DrawColour, g_DrawColour, outline);
}

void Draw_RoundRectColour(float x1, float y1, float x2, float y2, float rx, float ry, int32_t centre, int32_t edge,
                          bool outline) {
    RoundRectCore(x1, y1, x2, y2, rx, ry, WithAlpha(centre), WithAlpha(edge), outline);
}

// Draws a thin shaft and a filled head whose base lies size back from the tip and is two thirds of
// size wide. From (0, 0) to (30, 0) with size 9, ex is 9 and ey is 0, giving a head of (21, 3),
// (30, 0) and (21, -3). Only the shaft is shifted by kOffset.
void Draw_Arrow(float x1, float y1, float x2, float y2, float size) {
    const float dx = x2 - x1, dy = y2 - y1;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f) return;
    // Keeps the head from reaching back beyond the start of the shaft.
    if (size > length) size = length;
    const uint32_t c = g_DrawColour;
    Vertex16* shaft = Plain(PR_LINELIST, 2);
    shaft[0] = P(x1 + kOffset, y1 + kOffset, c);
    shaft[1] = P(x2 + kOffset, y2 + kOffset, c);
    const float ex = size * dx / length, ey = size * dy / length;
    Vertex24* head = Textured(PR_TRIANGLELIST, 3);
    head[0] = T(x2 - ex - ey / 3.0f, y2 - ey + ex / 3.0f, c);
    head[1] = T(x2, y2, c);
    head[2] = T(x2 - ex + ey / 3.0f, y2 - ey - ex / 3.0f, c);
}

// Paints two triangles that meet on the diagonal from right top to left bottom, then covers their
// middle with a face in the draw colour, leaving a rim. Swapping light and shade makes the button
// look pressed.
void Draw_Button(float x1, float y1, float x2, float y2, bool up) {
    const uint32_t light = WithAlpha(0xFFFFFF), shade = WithAlpha(0x808080);
    const uint32_t topLeft = up ? light : shade, bottomRight = up ? shade : light;
    Vertex24* v = Textured(PR_TRIANGLELIST, 3);
    v[0] = T(x1, y1, topLeft);
    v[1] = T(x2, y1, topLeft);
    v[2] = T(x1, y2, topLeft);
    v = Textured(PR_TRIANGLELIST, 3);
    v[0] = T(x1, y2, bottomRight);
    v[1] = T(x2, y1, bottomRight);
    v[2] = T(x2, y2, bottomRight);
    float fx1 = x1 + 2.0f, fy1 = y1 + 2.0f, fx2 = x2 - 2.0f, fy2 = y2 - 2.0f;
    // On a button less than 4 wide or high the inset corners pass each other, 0 to 3 giving 2 and
    // 1, and FilledRectangle needs them sorted.
    Order(fx1, fx2);
    Order(fy1, fy2);
    FilledRectangle(fx1, fy1, fx2, fy2, g_DrawColour);
}

void Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, int32_t back, int32_t minimum,
                    int32_t middle, int32_t maximum, int32_t direction, bool showBack, bool showBorder) {
    if (showBack) {
        Draw_RectangleColour(x1, y1, x2, y2, back, back, back, back, false);
        if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    if (amount < 0.0f) amount = 0.0f;
    if (amount > 100.0f) amount = 100.0f;
    // An empty bar still shows its background, drawn above, but no fill.
    if (amount == 0.0f) return;
    const float f = amount / 100.0f;
    // Moves one edge so that only the filled share remains. With direction 1, a bar from 0 to 200
    // at 25 gets x1 = 200 - 50 = 150. Values other than 1 to 3 fill from the left.
    switch (direction) {
    case 1:
        x1 = x2 - (x2 - x1) * f;
        break;
    case 2:
        y2 = y1 + (y2 - y1) * f;
        break;
    case 3:
        y1 = y2 - (y2 - y1) * f;
        break;
    default:
        x2 = x1 + (x2 - x1) * f;
        break;
    }
    // Two blends meet at 50, where the colour is exactly middle: 25 lies halfway from minimum to
    // middle, 75 halfway from middle to maximum.
    const int32_t colour = amount > 50.0f ? Colour_Merge(middle, maximum, (amount - 50.0f) / 50.0f)
                                          : Colour_Merge(minimum, middle, amount / 50.0f);
    Draw_RectangleColour(x1, y1, x2, y2, colour, colour, colour, colour, false);
    // The corners have been moved by now, so this border surrounds the filled part, not the whole
    // bar.
    if (showBorder) Draw_RectangleColour(x1, y1, x2, y2, 0, 0, 0, 0, true);
}
