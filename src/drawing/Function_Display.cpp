// The display, window and screen-capture built-ins: each converts its arguments and calls the
// window, display or view operation of the graphics layer.
#include "drawing/Function_Display.h"

#include "foundation/Console.h"
#include "foundation/MemoryBudget.h"
#include "foundation/MemoryManager.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_DisplayModes.h"
#include "graphics/Graphics_Targets.h"
#include "graphics/Graphics_Views.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Image_PNGWrite.h"
#include "runner/RunnerGameState.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_MainLoop.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

#include <algorithm>
#include <cstdio>
#include <vector>

// Changed by F_DrawEnableSwfAA and F_DrawSetSwfAALevel below. It starts from the member defaults
// of the struct, so the switch is off and the level is 1 until a script says otherwise.
SwfAAState g_SwfAA;

namespace {

// Truth values go back to scripts as the reals 1 and 0, so every yes/no answer here goes through
// this helper.
void SetBool(RValue* result, bool b) { RValue_SetReal(result, b ? 1.0 : 0.0); }

// A display change is followed by a device reset, whatever its outcome.
void AfterDisplayChange(RValue* result, bool ok) {
    SetBool(result, ok);
    Graphics_ResetDevice();
}

// Saves a rectangle of what is being drawn (the back buffer, or the surface bound as the target
// while a draw event draws into it) as an opaque RGBA PNG file of the captured size. The screen
// size that clips the rectangle is the window's client size. 0 when the file was written, -1
// when it was not (nothing captured, the write failed, or the memory budget of script data,
// which the captured pixels are charged to until the file is written, could not hold them: that
// grab is refused with its error before it is made).
double SaveScreen(const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The charge is worked out from the requested size, before the capture overwrites w and h, and
    // is kept because the same amount has to be given back on each path below. 1920 x 1080 gives
    // 8294400 bytes. The product is 64-bit so that large sizes do not overflow, and a negative
    // side counts as 0.
    const int64_t bytes = int64_t(std::max(w, 0)) * std::max(h, 0) * 4;
    // From here on the budget holds the charge, so each later return must be preceded by exactly
    // one MemoryBudget_Give(bytes). This refusal is the exception, as nothing was taken.
    if (!MemoryBudget_Take(bytes)) {
        char message[200];
        std::snprintf(message, sizeof message,
                      "Out of memory: a screen grab of %d x %d does not fit the memory budget of %lld bytes", w, h,
                      static_cast<long long>(MemoryBudget_Limit()));
        Code_Error(message, false);
        return -1.0;
    }
    // Width and height are passed by address and come back as the size of the captured picture.
    // Everything after this line must use the new values, while the budget still works with the
    // amount in bytes.
    uint32_t* pixels = Graphics_CaptureScreen(g_Graphics.clientWidth, g_Graphics.clientHeight, x, y, &w, &h);
    // Without pixels there is nothing to free, but the charge still has to be returned.
    if (pixels == nullptr) {
        MemoryBudget_Give(bytes);
        return -1.0;
    }
    const int64_t count = int64_t(w) * h;
    // Red and blue change places because the PNG writer is given the pixels as bytes in RGBA
    // order. The swap works in place on the captured buffer, so it has to run once and before the
    // write.
    Pixels_SwapRB(pixels, count);
    // Alpha is forced to 255 whatever the target held: 0x00102030 becomes 0xFF102030. Without
    // this, areas drawn with low alpha would show as transparent in the saved picture.
    for (int64_t i = 0; i < count; ++i) pixels[i] |= 0xFF000000u;
    const bool written = write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), w, h);
    // The buffer and its charge are released before the outcome is looked at, so success and
    // failure share the same cleanup.
    MemoryManager::Free(pixels);
    MemoryBudget_Give(bytes);
    if (written) return 0.0;
    // A null name is replaced by an empty text, since formatting a null pointer with %s is
    // undefined.
    g_pRunnerLog->Output("screen_save: %s was not written\n", name != nullptr ? name : "");
    return -1.0;
}

// The pixel of what is being drawn at a room position of the current view, as 0xAABBGGRR.
uint32_t PixelAtRoom(float x, float y) {
    int32_t wx = 0, wy = 0;
    // The pixel is read in window coordinates, so the room position first goes through the view
    // being drawn. The same room position can therefore name different pixels in different views.
    View_RoomToWindow(g_RunnerGameState.viewCurrent, x, y, &wx, &wy);
    return Graphics_GetPixel(wx, wy);
}

}  // namespace

// ---- Display ----
void F_DisplayGetWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Display_GetWidth()); }
void F_DisplayGetHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Display_GetHeight()); }
void F_DisplayGetColourDepth(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, Display_GetColourDepthOrNone());
}
void F_DisplayGetFrequency(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, Display_GetFrequency());
}
// Writes nothing, so the result keeps the value it had when the call was made.
void F_DisplayGetOrientation(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
void F_DisplaySetSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The size change runs while the arguments of AfterDisplayChange are evaluated, so it is
    // finished before the device reset inside it begins. The other display setters that use this
    // helper rely on the same order.
    AfterDisplayChange(result, Display_SetSize(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1)));
}
void F_DisplaySetColourDepth(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    AfterDisplayChange(result, Display_SetColourDepth(Argument_GetInt32(args, 0)));
}
void F_DisplaySetFrequency(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    AfterDisplayChange(result, Display_SetFrequency(Argument_GetInt32(args, 0)));
}
void F_DisplaySetAll(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    AfterDisplayChange(result, Display_SetAll(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1),
                                              Argument_GetInt32(args, 2), Argument_GetInt32(args, 3)));
}
void F_DisplayTestAll(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // This only asks whether the mode would do, so it answers directly and does not go through
    // AfterDisplayChange, which would reset the device.
    SetBool(result, Display_TestAll(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2),
                                    Argument_GetInt32(args, 3)));
}
void F_DisplayReset(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Just the low byte of the level is kept: 4 stays 4, 260 also becomes 4, and -1 becomes 255.
    Display_SetAntialias(Argument_GetInt32(args, 0) & 0xFF);
    Display_SetVSync(Argument_GetBool(args, 1));
    // No device reset is made here, unlike in the display setters above. The countdown is set to 1
    // instead, as F_DisplaySetAlternateSync does after its own change.
    g_WindowResizeCountdown = 1;
}
void F_DisplayMouseGetX(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Display_MouseGetX()); }
void F_DisplayMouseGetY(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Display_MouseGetY()); }
void F_DisplayMouseSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Display_MouseSet(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1));
}
void F_DrawEnableDrawEvent(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    g_bDrawEventEnabled = Argument_GetBool(args, 0);
}
void F_DisplayGetVertexBufferMethod(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    // Method 0 is the shared buffer, 2 drawing from memory, 1 neither.
    RValue_SetReal(result, g_Batch.method);
}
void F_DisplayGetAlternateSync(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    SetBool(result, g_AlternateSync);
}
void F_DisplaySetVertexBufferMethod(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // What has been batched so far is sent out before the method changes, so it is drawn under the
    // method it was collected for. The flush also happens when the requested method is then
    // ignored.
    GraphicsFlush();
    const int32_t method = Argument_GetInt32(args, 0);
    // Values outside 0..2 are dropped without an error, and the current method stays in force.
    if (method >= 0 && method <= 2) Graphics_SetVertexBufferMethod(method);
}
void F_DisplaySetAlternateSync(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    g_AlternateSync = Argument_GetBool(args, 0);
    g_WindowResizeCountdown = 1;
}

// ---- Window ----
void F_WindowDoNothing(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
// The body writes no result, so a zero answer depends on the result already holding zero when this
// is called.
void F_WindowAnswerZero(RValue*, CInstance*, CInstance*, int32_t, RValue*) {}
// A constant answer; no state of the window is consulted.
void F_WindowGetVisible(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetBool(result, true); }
void F_WindowSetFullscreen(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetFullscreen(Argument_GetBool(args, 0));
}
void F_WindowGetFullscreen(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { SetBool(result, Window_GetFullscreen()); }
void F_WindowSetCaption(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetCaption(Argument_GetString(args, 0));
}
void F_WindowGetCaption(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetString(result, Window_GetCaption());
}
void F_WindowSetCursor(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetCursor(Argument_GetInt32(args, 0)); }
void F_WindowGetCursor(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Window_GetCursor()); }
void F_WindowSetColour(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetColour(Argument_GetInt32(args, 0)); }
void F_WindowGetColour(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetReal(result, static_cast<double>(Window_GetColour()));
}
void F_WindowSetMinWidth(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetMinWidth(Argument_GetInt32(args, 0)); }
void F_WindowSetMaxWidth(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Window_SetMaxWidth(Argument_GetInt32(args, 0)); }
void F_WindowSetMinHeight(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetMinHeight(Argument_GetInt32(args, 0));
}
void F_WindowSetMaxHeight(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetMaxHeight(Argument_GetInt32(args, 0));
}
void F_WindowSetPosition(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetPosition(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1));
}
void F_WindowSetSize(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetSize(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1));
}
void F_WindowSetRectangle(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetRectangle(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1), Argument_GetInt32(args, 2),
                        Argument_GetInt32(args, 3));
}
void F_WindowCenter(RValue*, CInstance*, CInstance*, int32_t, RValue*) { Window_Centre(); }
void F_WindowGetX(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Window_GetX()); }
void F_WindowGetY(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Window_GetY()); }
void F_WindowGetWidth(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Window_GetWidth()); }
void F_WindowGetHeight(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Window_GetHeight()); }
void F_WindowGetVisibleRects(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The rectangles come back as one flat list of numbers, and the script receives them in that
    // same flat order.
    const std::vector<double> rects = Window_GetVisibleRects(Argument_GetReal(args, 0), Argument_GetReal(args, 1),
                                                             Argument_GetReal(args, 2), Argument_GetReal(args, 3));
    // With an empty list the loop below would not run and the result would never become an array.
    // An array is therefore attached by hand, so that a script can ask for its length in both
    // cases.
    if (rects.empty()) {
        // The result is given a plain real first, so it holds a defined value before its kind is
        // switched to array and the array is created for it.
        RValue_SetReal(result, 0.0);
        result->kind = VALUE_ARRAY;
        result->pRefArray = RefArray_Create(result);
        return;
    }
    for (size_t i = 0; i < rects.size(); ++i) {
        const RValue v = RValue_MakeReal(rects[i]);
        RValue_ArraySet(result, &v, static_cast<int32_t>(i));
    }
}
void F_WindowMouseGetX(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Window_MouseGetX()); }
void F_WindowMouseGetY(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Window_MouseGetY()); }
void F_WindowMouseSet(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_MouseSet(Argument_GetInt32(args, 0), Argument_GetInt32(args, 1));
}
void F_WindowViewMouseGetX(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Window_ViewMouseGetX(Argument_GetInt32(args, 0)));
}
void F_WindowViewMouseGetY(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    RValue_SetReal(result, Window_ViewMouseGetY(Argument_GetInt32(args, 0)));
}
// Takes no view number, unlike F_WindowViewMouseGetX, and asks for the room position of mouse
// index 0.
void F_WindowViewsMouseGetX(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Mouse_GetRoomX(0)); }
void F_WindowViewsMouseGetY(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, Mouse_GetRoomY(0)); }

// ---- Screen capture and anti-aliasing ----
void F_ScreenSave(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The rectangle is the whole client area, so it needs none of the clipping done in
    // F_ScreenSavePart.
    RValue_SetReal(result, SaveScreen(Argument_GetString(args, 0), 0, 0, g_Graphics.clientWidth, g_Graphics.clientHeight));
}
void F_ScreenSavePart(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Argument_GetString(args, 0);
    // Held in 64 bits so that the sums below cannot overflow: x = 2147483647 with w = 10 would not
    // fit in 32 bits.
    int64_t x = Argument_GetInt32(args, 1), y = Argument_GetInt32(args, 2);
    int64_t w = Argument_GetInt32(args, 3), h = Argument_GetInt32(args, 4);
    // A part that starts left of the window loses the hidden columns: x = -10 and w = 100 become x
    // = 0 and w = 90. Width must be reduced before x is set to 0, because the amount comes from x.
    // The rows are treated the same way.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    // The right edge is cut to the client width: with a width of 640, x = 600 and w = 100 leave w
    // = 40. A start beyond the edge, such as x = 700, gives w = -60, which the next test catches.
    if (x + w > g_Graphics.clientWidth) w = g_Graphics.clientWidth - x;
    if (y + h > g_Graphics.clientHeight) h = g_Graphics.clientHeight - y;
    // Nothing of the rectangle lies inside the window. No file is written and the result is left
    // as it was, so neither 0 nor -1 is reported.
    if (w <= 0 || h <= 0) return;
    // After clipping, x and y are at least 0 and the far edges lie within the client size, so the
    // values fit in 32 bits again.
    RValue_SetReal(result, SaveScreen(name, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
                                      static_cast<int32_t>(h)));
}
void F_DrawGetPixel(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The alpha byte is masked off, leaving a plain colour: 0xFF336699 is answered as 0x336699.
    RValue_SetReal(result, PixelAtRoom(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1)) & 0xFFFFFFu);
}
void F_DrawGetPixelExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    // All 32 bits are kept, alpha included. The value is unsigned, so opaque white is answered as
    // 4294967295 and not as -1.
    RValue_SetReal(result, PixelAtRoom(Argument_GetFloat(args, 0), Argument_GetFloat(args, 1)));
}
void F_DrawEnableSwfAA(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { g_SwfAA.enabled = Argument_GetBool(args, 0); }
void F_DrawSetSwfAALevel(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // The level is converted by its kind (a string or a pointer is not a payload of bits).
    float level = static_cast<float>(Argument_GetReal(args, 0));
    // Written as a negated comparison so that a value that is not a number also ends as 0; the
    // plain test level < 0 would let it through.
    if (!(level >= 0.0f)) level = 0.0f;
    if (level > 1.0f) level = 1.0f;
    g_SwfAA.level = level;
}
// Answers the clamped level, not the one the script passed: after setting 3 it is 1. It is stored
// as a float, so 0.1 reads back as about 0.1000000015.
void F_DrawGetSwfAALevel(RValue* result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetReal(result, g_SwfAA.level); }
