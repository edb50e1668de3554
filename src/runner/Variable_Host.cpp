/*
 * Gives every hook a non-null default, so callers can go through the four global tables without a
 * null check.
 */
#include "runner/Variable_Host.h"

#include <ctime>

namespace {

// Leaves *out unwritten; GetSpriteMeasure then answers 0.
bool DefaultSpriteInfo(int32_t, SpriteInfo*) { return false; }
bool DefaultBackgroundSize(int32_t, int32_t*, int32_t*) { return false; }
void DefaultCurrentDate(VariableDate* out) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    // Fields stay in tm's counting: 2024 is passed on as 124, January as 0.
    localtime_r(&now, &t);
    *out = VariableDate{t.tm_year, t.tm_mon, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
}
int32_t DefaultApplicationSurface() { return -1; }
int32_t DefaultDisplayAA() { return 0; }
int32_t DefaultIapData() { return -1; }

}  // namespace

// Constant-initialised, so usable even from other files' static constructors.
VariableDrawingHooks g_VariableDrawing = {DefaultSpriteInfo, DefaultBackgroundSize};
VariableGraphicsHooks g_VariableGraphics = {DefaultApplicationSurface, DefaultDisplayAA};
VariableDateHooks g_VariableDates = {DefaultCurrentDate};
VariableStoreHooks g_VariableStore = {DefaultIapData};
