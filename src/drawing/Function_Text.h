// The routines of the graphics family's text built-ins (the family's table names them in its
// fixed order).
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

#define KORVANE_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args)

KORVANE_BUILTIN(F_DrawSetFont);
KORVANE_BUILTIN(F_DrawSetHAlign);
KORVANE_BUILTIN(F_DrawSetVAlign);
KORVANE_BUILTIN(F_StringWidth);
KORVANE_BUILTIN(F_StringHeight);
KORVANE_BUILTIN(F_StringWidthExt);
KORVANE_BUILTIN(F_StringHeightExt);
KORVANE_BUILTIN(F_DrawText);
KORVANE_BUILTIN(F_DrawTextExt);
KORVANE_BUILTIN(F_DrawTextTransformed);
KORVANE_BUILTIN(F_DrawTextExtTransformed);
KORVANE_BUILTIN(F_DrawTextColour);           // also draw_text_color
KORVANE_BUILTIN(F_DrawTextTransformedColour);
KORVANE_BUILTIN(F_DrawTextExtColour);
KORVANE_BUILTIN(F_DrawTextExtTransformedColour);

#undef KORVANE_BUILTIN
