// The drawing-state, colour, shape and free-primitive built-ins of the graphics family: they
// convert their arguments and hand them to the device layer's drawing operations.
#pragma once

#include <cstdint>

// Forward declarations are enough here because the prototypes below mention RValue and CInstance
// by pointer only. A source file that reads or writes a value needs the full definition from
// vm/RValue.h.
struct RValue;
// Keep the class keyword in step with the definition: the language accepts struct in its place,
// but Microsoft's compiler encodes the keyword in mangled names, so a mismatch can end in a link
// error.
class CInstance;

// Gives the prototypes below one parameter list, so their addresses fit a single function pointer
// type. DRAW_BUILTIN(F_DrawPoint); becomes void F_DrawPoint(RValue* result, ..., RValue* args);. A
// definition with other parameters would be a separate overload and leave the declared function
// unresolved at link time.
#define DRAW_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

// Drawing state and colours.
DRAW_BUILTIN(F_DrawSetColour);
DRAW_BUILTIN(F_DrawSetAlpha);
DRAW_BUILTIN(F_DrawGetColour);
DRAW_BUILTIN(F_DrawGetAlpha);
DRAW_BUILTIN(F_MakeColourRGB);
DRAW_BUILTIN(F_MakeColourHSV);
DRAW_BUILTIN(F_ColourGetRed);
DRAW_BUILTIN(F_ColourGetGreen);
DRAW_BUILTIN(F_ColourGetBlue);
DRAW_BUILTIN(F_ColourGetHue);
DRAW_BUILTIN(F_ColourGetSaturation);
DRAW_BUILTIN(F_ColourGetValue);
DRAW_BUILTIN(F_MergeColour);
DRAW_BUILTIN(F_DrawSetBlendMode);
DRAW_BUILTIN(F_DrawSetBlendModeExt);
DRAW_BUILTIN(F_DrawSetColourWriteEnable);
DRAW_BUILTIN(F_DrawSetAlphaTest);
DRAW_BUILTIN(F_DrawSetAlphaTestRefValue);
DRAW_BUILTIN(F_DrawGetAlphaTest);
DRAW_BUILTIN(F_DrawGetAlphaTestRefValue);
DRAW_BUILTIN(F_DrawClear);
DRAW_BUILTIN(F_DrawClearAlpha);

// Shapes.
DRAW_BUILTIN(F_DrawPoint);
DRAW_BUILTIN(F_DrawLine);
DRAW_BUILTIN(F_DrawLineWidth);
DRAW_BUILTIN(F_DrawRectangle);
DRAW_BUILTIN(F_DrawRoundRect);
DRAW_BUILTIN(F_DrawRoundRectExt);
DRAW_BUILTIN(F_DrawTriangle);
DRAW_BUILTIN(F_DrawCircle);
DRAW_BUILTIN(F_DrawEllipse);
DRAW_BUILTIN(F_DrawArrow);
DRAW_BUILTIN(F_DrawButton);
DRAW_BUILTIN(F_DrawHealthbar);
DRAW_BUILTIN(F_DrawPath);
DRAW_BUILTIN(F_DrawPointColour);
DRAW_BUILTIN(F_DrawLineColour);
DRAW_BUILTIN(F_DrawLineWidthColour);
DRAW_BUILTIN(F_DrawRectangleColour);
DRAW_BUILTIN(F_DrawRoundRectColour);
DRAW_BUILTIN(F_DrawRoundRectColourExt);
DRAW_BUILTIN(F_DrawTriangleColour);
DRAW_BUILTIN(F_DrawCircleColour);
DRAW_BUILTIN(F_DrawEllipseColour);
DRAW_BUILTIN(F_DrawSetCirclePrecision);

// Free primitives.
DRAW_BUILTIN(F_DrawPrimitiveBegin);
DRAW_BUILTIN(F_DrawPrimitiveBeginTexture);
DRAW_BUILTIN(F_DrawPrimitiveEnd);
DRAW_BUILTIN(F_DrawVertex);
DRAW_BUILTIN(F_DrawVertexColour);
DRAW_BUILTIN(F_DrawVertexTexture);
DRAW_BUILTIN(F_DrawVertexTextureColour);

#undef DRAW_BUILTIN
