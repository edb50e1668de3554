/*
 * Turns window messages into the keyboard and mouse state that a step reads. The IO_On handlers
 * collect keys, text and buttons in the pending half of g_Input; IO_Update wipes the last update's
 * presses and releases, then IO_ApplyWindowInput merges the pending half into the current half,
 * which the query functions read. Held states are copied over, while presses and releases are
 * handed over once. A setter whose effect must outlast the next merge therefore writes both
 * halves. During playback a recorded frame takes the place of the merge.
 */
#include "runner/IO_Input.h"

#include "foundation/UTF8.h"
#include "host/Host_Window.h"
#include "runner/Input_Gamepad.h"
#include "runner/Input_Record.h"
#include "runner/Input_VirtualButtons.h"

#include <cstring>

InputState g_Input;
void (*IO_MouseRoomPositionHook)(int32_t device, int32_t* x, int32_t* y) = nullptr;

namespace {

// Leaves the typed text alone; IO_Clear empties that itself.
void ClearKeys(KeyboardState& k) {
    k.lastKey = k.key = 0;
    k.lastChar = 0;
    std::memset(k.down, 0, sizeof k.down);
    std::memset(k.pressed, 0, sizeof k.pressed);
    std::memset(k.released, 0, sizeof k.released);
}

// The position stays, so clearing the buttons does not move the pointer.
void ClearButtons(MouseDevice& m) {
    m.button = m.lastButton = 0;
    m.wheelUp = m.wheelDown = 0;
    std::memset(m.down, 0, sizeof m.down);
    std::memset(m.pressed, 0, sizeof m.pressed);
    std::memset(m.released, 0, sizeof m.released);
}

bool KeyInRange(int32_t key) { return key >= 0 && key <= 255; }
// Buttons count from 1 and their tables from 0, which is why callers index with button - 1 after
// this check.
bool ButtonAndDevice(int32_t button, int32_t device) { return button >= 1 && button <= 3 && device >= 0 && device <= 9; }

// Writes flags at byte 0, x at 4, y at 8 and a zero at 16 of the record; bytes 12 to 15 keep what
// they held.
void WriteTouch(uint8_t* block, int32_t record, int32_t flags, int32_t x, int32_t y) {
    uint8_t* r = block + record * kTouchRecordBytes;
    std::memcpy(r, &flags, 4);
    std::memcpy(r + 4, &x, 4);
    std::memcpy(r + 8, &y, 4);
    std::memset(r + 16, 0, 4);
}

// Maps a window-message key code through the key map; -1 when it is out of range.
int32_t Mapped(int32_t code) {
    if (!KeyInRange(code)) return -1;
    const int32_t k = g_Input.keyMap[code];
    // IO_SetKeyMap stores any code, so the mapped value needs its own check: after
    // IO_SetKeyMap(65, 300), messages for key 65 give -1 and are dropped.
    return KeyInRange(k) ? k : -1;
}

// The room position of a mouse device: through the drawn views when the graphics layer converts
// it, otherwise its window position.
void MouseRoom(int32_t device, int32_t* x, int32_t* y) {
    *x = *y = 0;
    // A bad device number leaves both results at 0.
    if (device < 0 || device > 9) return;
    if (IO_MouseRoomPositionHook != nullptr) {
        IO_MouseRoomPositionHook(device, x, y);
        return;
    }
    *x = g_Input.devices[device].x;
    *y = g_Input.devices[device].y;
}

// Set once the input has started in this process: until then the pointer is nowhere.
bool s_started = false;

}  // namespace

int32_t IO_MouseRoomX(int32_t device) {
    int32_t x = 0, y = 0;
    MouseRoom(device, &x, &y);
    return x;
}

int32_t IO_MouseRoomY(int32_t device) {
    int32_t x = 0, y = 0;
    MouseRoom(device, &x, &y);
    return y;
}

void IO_PointerRoomPosition(float* x, float* y) {
    // IO_Shutdown does not reset the flag, so this far-off position is given only before the first
    // IO_Init.
    if (!s_started) {
        *x = *y = -1e9f;
        return;
    }
    int32_t rx = 0, ry = 0;
    MouseRoom(0, &rx, &ry);
    *x = static_cast<float>(rx);
    *y = static_cast<float>(ry);
}

void IO_Init() {
    std::memset(g_Input.touchSnapshot, 0, sizeof g_Input.touchSnapshot);
    IO_Clear();
    IO_ResetKeyMap();
    // Makes the first merge overwrite the pending keys and buttons with the current ones, so
    // messages that arrive between here and that merge do not count as input.
    g_Input.firstUpdate = true;
    s_started = true;
    InputRecord_Open();
    VirtualButtons_Create();
}

void IO_Shutdown() {
    Gamepads_Free();
    InputRecord_Close();
    VirtualButtons_Free();
}

void IO_SnapshotTouch() { std::memcpy(g_Input.touchSnapshot, g_Input.touchLive, sizeof g_Input.touchSnapshot); }

// Of the mouse devices only device 0 is cleared, together with its pending half; both halves must
// go, or the next merge would bring the old state back.
void IO_Clear() {
    InputState& s = g_Input;
    s.current.text[0] = 0;
    std::memcpy(s.pending.text, s.current.text, sizeof s.pending.text);
    s.pendingTextCount = 0;
    ClearKeys(s.current);
    ClearKeys(s.pending);
    s.pendingPreviousKey = 0;
    ClearButtons(s.devices[0]);
    ClearButtons(s.pendingMouse);
}

void IO_Update() {
    InputState& s = g_Input;
    // The merge only adds presses and releases to these tables, so without this wipe a press would
    // be reported on every later update.
    std::memset(s.current.pressed, 0, sizeof s.current.pressed);
    std::memset(s.current.released, 0, sizeof s.current.released);
    for (MouseDevice& m : s.devices) {
        m.wheelUp = m.wheelDown = 0;
        std::memset(m.pressed, 0, sizeof m.pressed);
        std::memset(m.released, 0, sizeof m.released);
    }
    if (InputRecord_Playing()) {
        // The file stands in for the window, the pads and the virtual buttons.
        InputRecord_ReadFrame();
        return;
    }
    IO_ApplyWindowInput();
    XInput_Update();
    VirtualButtons_Update();
    // Recorded last, after the window, the pads and the virtual buttons have all been updated.
    InputRecord_WriteFrame();
}

void IO_ApplyWindowInput() {
    InputState& s = g_Input;
    KeyboardState& cur = s.current;
    KeyboardState& pen = s.pending;
    MouseDevice& m0 = s.devices[0];
    MouseDevice& pm = s.pendingMouse;
    if (s.firstUpdate) {
        s.firstUpdate = false;
        std::memcpy(pen.text, cur.text, sizeof pen.text);
        pen.lastChar = cur.lastChar;
        pen.key = cur.key;
        pen.lastKey = cur.lastKey;
        std::memcpy(pen.down, cur.down, sizeof pen.down);
        std::memcpy(pen.pressed, cur.pressed, sizeof pen.pressed);
        std::memcpy(pen.released, cur.released, sizeof pen.released);
        std::memcpy(pm.down, m0.down, sizeof pm.down);
        std::memcpy(pm.pressed, m0.pressed, sizeof pm.pressed);
        std::memcpy(pm.released, m0.released, sizeof pm.released);
        pm.button = m0.button;
        pm.lastButton = m0.lastButton;
        pm.wheelUp = m0.wheelUp;
        pm.wheelDown = m0.wheelDown;
    }
    Host_CursorGetScreenPosition(&s.cursorX, &s.cursorY);
    m0.x = s.windowMouseX = pm.x;
    m0.y = s.windowMouseY = pm.y;
    // Keeps the position in touch record 0 in step with the pointer; the flags at byte 0 stay as
    // the button handlers set them.
    std::memcpy(s.touchLive + 4, &pm.x, 4);
    std::memcpy(s.touchLive + 8, &pm.y, 4);
    std::memset(s.touchLive + 16, 0, 4);
    cur.lastChar = pen.lastChar;
    std::memcpy(cur.text, pen.text, sizeof cur.text);
    cur.key = pen.key;
    cur.lastKey = pen.lastKey;
    // Held keys are replaced, not merged. A key 65 that goes down and up between two updates thus
    // ends with down 0 but pressed 1 and released 1, so the short tap is still seen.
    std::memcpy(cur.down, pen.down, sizeof cur.down);
    m0.button = pm.button;
    m0.lastButton = pm.lastButton;
    std::memcpy(m0.down, pm.down, sizeof m0.down);
    m0.wheelUp = pm.wheelUp;
    m0.wheelDown = pm.wheelDown;
    // Branch-free, so the compiler merges the tables a vector at a time.
    for (int k = 0; k < 256; ++k) {
        cur.pressed[k] = static_cast<uint8_t>(cur.pressed[k] | (pen.pressed[k] != 0));
        cur.released[k] = static_cast<uint8_t>(cur.released[k] | (pen.released[k] != 0));
    }
    for (int b = 0; b < 3; ++b) {
        if (pm.pressed[b]) m0.pressed[b] = 1;
        if (pm.released[b]) m0.released[b] = 1;
    }
    // Presses and releases have been handed over and must not count again; the pending down tables
    // stay, since a held key may send nothing more until its release.
    std::memset(pen.pressed, 0, sizeof pen.pressed);
    std::memset(pen.released, 0, sizeof pen.released);
    pm.wheelUp = pm.wheelDown = 0;
    std::memset(pm.pressed, 0, sizeof pm.pressed);
    std::memset(pm.released, 0, sizeof pm.released);
}

void IO_OnKeyDown(int32_t code, int32_t, bool repeat) {
    const int32_t k = Mapped(code);
    if (k < 0) return;
    KeyboardState& p = g_Input.pending;
    // Remembered so that IO_OnKeyUp can fall back to it: with 37 held, pressing 39 makes 39 the
    // key and 37 the previous one, and releasing 39 makes 37 the key again.
    g_Input.pendingPreviousKey = p.key;
    p.key = p.lastKey = k;
    // An automatic repeat still marks the key as down but is no new press.
    if (!p.down[k] && !repeat) p.pressed[k] = 1;
    p.down[k] = 1;
}

void IO_OnKeyUp(int32_t code, int32_t) {
    const int32_t k = Mapped(code);
    if (k < 0) return;
    KeyboardState& p = g_Input.pending;
    if (k == p.key) {
        const int32_t prev = g_Input.pendingPreviousKey;
        // The released key is still marked down at this point, so it has to be excluded by number
        // when it is also the previous key.
        p.key = (KeyInRange(prev) && p.down[prev] == 1 && prev != k) ? prev : 0;
    }
    p.down[k] = 0;
    p.released[k] = 1;
}

void IO_OnChar(uint16_t c) {
    KeyboardState& p = g_Input.pending;
    int32_t& count = g_Input.pendingTextCount;
    p.lastChar = c;
    // A full text restarts with its last character: at count 1023, text[1022] moves to text[0] and
    // the new character goes to text[1].
    if (count >= 1023) {
        p.text[0] = p.text[count - 1];
        p.text[1] = 0;
        count = 1;
    }
    // Backspace takes the last character off. With no text it falls through to the control
    // character check, which adds nothing; lastChar has been set in either case.
    if (c == 8 && count > 0) {
        p.text[--count] = 0;
        return;
    }
    if (c < 32) return;
    p.text[count++] = c;
    p.text[count] = 0;
}

void IO_OnMouseMove(int32_t x, int32_t y) {
    g_Input.pendingMouse.x = x;
    g_Input.pendingMouse.y = y;
}

void IO_OnMouseDown(int32_t b, int32_t x, int32_t y) {
    if (b < 1 || b > 3) return;
    MouseDevice& m = g_Input.pendingMouse;
    m.button = m.lastButton = b;
    if (!m.down[b - 1]) m.pressed[b - 1] = 1;
    m.down[b - 1] = 1;
    // Only button 1 feeds the touch record. The x and y given here do not move the pending
    // pointer, which follows IO_OnMouseMove.
    if (b == 1) WriteTouch(g_Input.touchLive, 0, static_cast<int32_t>(0x80000003u), x, y);
}

void IO_OnMouseUp(int32_t b, int32_t x, int32_t y) {
    if (b < 1 || b > 3) return;
    MouseDevice& m = g_Input.pendingMouse;
    m.button = 0;
    m.down[b - 1] = 0;
    // Drops a press not yet merged, so a click that starts and ends between two updates reports
    // its release only. lastButton keeps the button.
    m.pressed[b - 1] = 0;
    m.released[b - 1] = 1;
    if (b == 1) WriteTouch(g_Input.touchLive, 0, 0, x, y);
}

void IO_OnWheelUp(int32_t, int32_t, int32_t, bool* handled) {
    // A flag, not a count: several wheel messages between two updates read as one.
    g_Input.pendingMouse.wheelUp = 1;
    if (handled != nullptr) *handled = true;
}

void IO_OnWheelDown(int32_t, int32_t, int32_t, bool* handled) {
    g_Input.pendingMouse.wheelDown = 1;
    if (handled != nullptr) *handled = true;
}

bool IO_KeyDown(int32_t key) { return KeyInRange(key) && g_Input.current.down[key] != 0; }
bool IO_KeyPressed(int32_t key) { return KeyInRange(key) && g_Input.current.pressed[key] != 0; }
bool IO_KeyReleased(int32_t key) { return KeyInRange(key) && g_Input.current.released[key] != 0; }

void IO_ClearKey(int32_t key) {
    if (!KeyInRange(key)) return;
    // The next merge copies the pending down table, so clearing the current half alone would not
    // last. A key still held shows as down again at its next repeat message, without a new press.
    for (KeyboardState* k : {&g_Input.current, &g_Input.pending}) k->down[key] = k->pressed[key] = k->released[key] = 0;
}

int32_t IO_GetCurrentKey() { return g_Input.current.key; }
void IO_SetCurrentKey(int32_t key) {
    // Sets the current half only, so the next merge puts the pending key back.
    if (KeyInRange(key)) g_Input.current.key = key;
}
int32_t IO_GetLastKey() { return g_Input.current.lastKey; }
void IO_SetLastKey(int32_t key) {
    g_Input.current.lastKey = g_Input.pending.lastKey = key;
    // The current key itself keeps its value until the next merge, then reads 0 unless a key
    // message has set it again.
    g_Input.pending.key = 0;
}
uint16_t IO_GetLastChar() { return g_Input.current.lastChar; }
void IO_SetLastChar(uint16_t c) { g_Input.current.lastChar = g_Input.pending.lastChar = c; }

const char* IO_GetKeyboardString() {
    // The result lives in one shared buffer, which the next call overwrites.
    char* cursor = g_Input.textResult;
    for (int i = 0; i < 1024 && g_Input.current.text[i] != 0; ++i) utf8_encode_char(cursor, g_Input.current.text[i]);
    *cursor = '\0';
    return g_Input.textResult;
}

void IO_SetKeyboardString(const char* text) {
    KeyboardState& cur = g_Input.current;
    int32_t n = 0;
    if (text != nullptr) {
        const char* cursor = text;
        while (n < 1024 && *cursor != '\0') cur.text[n++] = utf8_decode_char(cursor);
    }
    cur.text[n] = 0;
    // Typing goes on after the new text, and backspace removes from its end. The copy to the
    // pending half keeps the next merge from restoring the old text; a null text empties both.
    g_Input.pendingTextCount = n;
    std::memcpy(g_Input.pending.text, cur.text, sizeof cur.text);
}

int32_t IO_GetKeyMap(int32_t key) { return KeyInRange(key) ? g_Input.keyMap[key] : key; }
void IO_SetKeyMap(int32_t key, int32_t code) {
    if (KeyInRange(key)) g_Input.keyMap[key] = code;
}
void IO_ResetKeyMap() {
    for (int k = 0; k < 256; ++k) g_Input.keyMap[k] = k;
}

bool IO_ButtonDown(int32_t b, int32_t d) { return ButtonAndDevice(b, d) && g_Input.devices[d].down[b - 1] != 0; }
bool IO_ButtonPressed(int32_t b, int32_t d) { return ButtonAndDevice(b, d) && g_Input.devices[d].pressed[b - 1] != 0; }
bool IO_ButtonReleased(int32_t b, int32_t d) { return ButtonAndDevice(b, d) && g_Input.devices[d].released[b - 1] != 0; }
bool IO_WheelUp(int32_t d) { return d >= 0 && d <= 9 && g_Input.devices[d].wheelUp != 0; }
bool IO_WheelDown(int32_t d) { return d >= 0 && d <= 9 && g_Input.devices[d].wheelDown != 0; }
int32_t IO_GetButton(int32_t d) { return (d >= 0 && d <= 9) ? g_Input.devices[d].button : 0; }
void IO_SetButton(int32_t b, int32_t d) {
    // For device 0 the next merge replaces this with the pending button. Button 0 fails the check,
    // so this cannot set "no button".
    if (ButtonAndDevice(b, d)) g_Input.devices[d].button = b;
}
int32_t IO_GetLastButton(int32_t d) { return (d >= 0 && d <= 9) ? g_Input.devices[d].lastButton : 0; }
void IO_SetLastButton(int32_t b, int32_t d) {
    if (ButtonAndDevice(b, d)) g_Input.devices[d].lastButton = b;
}

void IO_MouseClear(int32_t b, int32_t d) {
    if (!ButtonAndDevice(b, d)) return;
    MouseDevice& m = g_Input.devices[d];
    m.down[b - 1] = m.pressed[b - 1] = m.released[b - 1] = 0;
    // Device 0 is refilled from the pending mouse at each merge, so that half is cleared as well.
    // The button and lastButton values stay.
    if (d == 0) g_Input.pendingMouse.down[b - 1] = g_Input.pendingMouse.pressed[b - 1] = g_Input.pendingMouse.released[b - 1] = 0;
}
