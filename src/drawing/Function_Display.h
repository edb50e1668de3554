// The display, window and screen-capture built-ins of the graphics family (their rows stand in
// the family's table, Function_Graphics.cpp).
#pragma once

#include "vm/Code_Function.h"

// Each entry is a built-in's name without its F_ prefix, and a user of the list supplies the macro
// X that is applied to each one. A new entry needs a matching F_ function in Function_Display.cpp,
// or references to it fail at link time.
#define KORVANE_DISPLAY_BUILTINS(X)                                                                                    \
    X(DisplayGetWidth) X(DisplayGetHeight) X(DisplayGetColourDepth) X(DisplayGetFrequency) X(DisplayGetOrientation)   \
    X(DisplaySetSize) X(DisplaySetColourDepth) X(DisplaySetFrequency) X(DisplaySetAll) X(DisplayTestAll)               \
    X(DisplayReset) X(DisplayMouseGetX) X(DisplayMouseGetY) X(DisplayMouseSet) X(DrawEnableDrawEvent)                  \
    X(DisplayGetVertexBufferMethod) X(DisplayGetAlternateSync) X(DisplaySetVertexBufferMethod)                         \
    X(DisplaySetAlternateSync) X(WindowDoNothing) X(WindowGetVisible) X(WindowSetFullscreen) X(WindowGetFullscreen)    \
    X(WindowAnswerZero) X(WindowSetCaption) X(WindowGetCaption) X(WindowSetCursor) X(WindowGetCursor)                  \
    X(WindowSetColour) X(WindowGetColour) X(WindowSetMinWidth) X(WindowSetMaxWidth) X(WindowSetMinHeight)              \
    X(WindowSetMaxHeight) X(WindowSetPosition) X(WindowSetSize) X(WindowSetRectangle) X(WindowCenter)                  \
    X(WindowGetX) X(WindowGetY) X(WindowGetWidth) X(WindowGetHeight) X(WindowGetVisibleRects) X(WindowMouseGetX)       \
    X(WindowMouseGetY) X(WindowMouseSet) X(WindowViewMouseGetX) X(WindowViewMouseGetY) X(WindowViewsMouseGetX)         \
    X(WindowViewsMouseGetY) X(ScreenSave) X(ScreenSavePart) X(DrawGetPixel) X(DrawGetPixelExt) X(DrawEnableSwfAA)     \
    X(DrawSetSwfAALevel) X(DrawGetSwfAALevel)

// DisplayReset, for example, becomes the declaration of F_DisplayReset. The parameter types must
// match the definitions exactly, because a different list would declare a separate overload with
// no body.
#define KORVANE_DECLARE_BUILTIN(name) void F_##name(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// No semicolon follows, since each expansion ends with its own.
KORVANE_DISPLAY_BUILTINS(KORVANE_DECLARE_BUILTIN)
#undef KORVANE_DECLARE_BUILTIN

// The vector-sprite anti-aliasing switch and level (0..1, 1 at start).
struct SwfAAState {
    // Independent of the level: switching off leaves the level as it was for the next switch on.
    bool enabled = false;
    float level = 1.0f;
};
extern SwfAAState g_SwfAA;
