#include "runner/Variable_Host.h"

#include <ctime>

#include "foundation/MemoryManager.h"
#include "vm/RValue.h"

namespace {

// Until the input layer installs itself, its values are kept here so that what a script
// writes reads back.
struct DefaultInput {
    int32_t button = 0;
    int32_t lastButton = 0;
    int32_t currentKey = 0;
    int32_t lastKey = 0;
    uint16_t lastChar = 0;
    char* keyboardString = nullptr;
} s_input;

void DefaultRoomGoto(int32_t) {}
int32_t DefaultRoomFirst() { return 0; }
int32_t DefaultRoomLast() { return 0; }
void DefaultEventPerformAll(int32_t, int32_t) {}
bool DefaultSpriteInfo(int32_t, SpriteInfo*) { return false; }
bool DefaultBackgroundSize(int32_t, int32_t*, int32_t*) { return false; }
int32_t DefaultMouse(int32_t) { return 0; }
int32_t DefaultGetButton(int32_t) { return s_input.button; }
int32_t DefaultGetLastButton(int32_t) { return s_input.lastButton; }
void DefaultSetButton(int32_t button, int32_t) { s_input.button = button; }
void DefaultSetLastButton(int32_t button, int32_t) { s_input.lastButton = button; }
int32_t DefaultGetCurrentKey() { return s_input.currentKey; }
int32_t DefaultGetLastKey() { return s_input.lastKey; }
void DefaultSetCurrentKey(int32_t key) {
    if (key >= 0 && key < 256) s_input.currentKey = key;
}
void DefaultSetLastKey(int32_t key) { s_input.lastKey = key; }
uint16_t DefaultGetLastChar() { return s_input.lastChar; }
void DefaultSetLastChar(uint16_t c) { s_input.lastChar = c; }
const char* DefaultGetKeyboardString() { return s_input.keyboardString != nullptr ? s_input.keyboardString : ""; }
void DefaultSetKeyboardString(const char* text) {
    MEM_FREE(s_input.keyboardString);
    s_input.keyboardString = VM_StrDup(text);
}
void DefaultCurrentDate(VariableDate* out) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    *out = VariableDate{t.tm_year, t.tm_mon, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
}
int32_t DefaultApplicationSurface() { return -1; }
int32_t DefaultDisplayAA() { return 0; }
int32_t DefaultIapData() { return -1; }

constexpr VariableHostHooks kDefaults = {
    DefaultRoomGoto,   DefaultRoomFirst,      DefaultRoomLast,      DefaultEventPerformAll,
    DefaultSpriteInfo, DefaultBackgroundSize, DefaultMouse,         DefaultMouse,
    DefaultGetButton,  DefaultGetLastButton,  DefaultSetButton,     DefaultSetLastButton,
    DefaultGetCurrentKey, DefaultGetLastKey,  DefaultSetCurrentKey, DefaultSetLastKey,
    DefaultGetLastChar, DefaultSetLastChar,   DefaultGetKeyboardString, DefaultSetKeyboardString,
    DefaultCurrentDate, DefaultApplicationSurface, DefaultDisplayAA, DefaultIapData,
};

}  // namespace

VariableHostHooks g_VariableHost = kDefaults;

void VariableHost_Reset() {
    g_VariableHost = kDefaults;
    MEM_FREE(s_input.keyboardString);
    s_input = DefaultInput{};
}
