// The keyboard and mouse state, held twice: a pending copy that the window procedure writes at
// any time, and a current copy that the step reads. At the start of every step the pending
// state is merged into the current one (IO_Update), so a step sees one consistent state.
#pragma once

#include <cstdint>

constexpr int32_t kTouchRecordBytes = 20;
constexpr int32_t kTouchRecords = 128;

struct MouseDevice {
    uint8_t down[3];
    uint8_t pressed[3];
    uint8_t released[3];
    int32_t button;
    int32_t lastButton;
    uint8_t wheelUp;
    uint8_t wheelDown;
    int32_t x, y;
};

struct KeyboardState {
    uint8_t down[256];
    uint8_t pressed[256];
    uint8_t released[256];
    int32_t key;
    int32_t lastKey;
    uint16_t lastChar;
    uint16_t text[1025];
};

struct InputState {
    KeyboardState current;
    KeyboardState pending;
    int32_t pendingPreviousKey;
    int32_t pendingTextCount;
    char textResult[1024 * 3 + 1];
    int32_t keyMap[256];
    MouseDevice devices[10];
    MouseDevice pendingMouse;  // device 0's pending state
    int32_t windowMouseX, windowMouseY;
    int32_t cursorX, cursorY;
    uint8_t touchLive[kTouchRecords * kTouchRecordBytes];
    uint8_t touchSnapshot[kTouchRecords * kTouchRecordBytes];
    bool firstUpdate;
};
extern InputState g_Input;

// Set by the graphics layer: the room position of mouse device 0..9 through the drawn views.
// Null: the window position stands for it.
extern void (*IO_MouseRoomPositionHook)(int32_t device, int32_t* x, int32_t* y);
// The room position of mouse device 0..9 (mouse_x, mouse_y).
int32_t IO_MouseRoomX(int32_t device);
int32_t IO_MouseRoomY(int32_t device);
// Device 0's room position for the mouse events; far outside every room until the input has
// started in this process.
void IO_PointerRoomPosition(float* x, float* y);

// Lifecycle.
void IO_Init();
void IO_Update();
// The window's pending input merged into the current state (the input phase when no playback
// file stands in for the window).
void IO_ApplyWindowInput();
void IO_Shutdown();
void IO_Clear();
// The live touch block is copied into its snapshot before every tick.
void IO_SnapshotTouch();

// Window message handlers: each writes only the pending state.
void IO_OnKeyDown(int32_t code, int32_t modifiers, bool repeat);
void IO_OnKeyUp(int32_t code, int32_t modifiers);
void IO_OnChar(uint16_t c);
void IO_OnMouseMove(int32_t x, int32_t y);
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
void IO_OnWheelUp(int32_t modifiers, int32_t x, int32_t y, bool* handled);
void IO_OnWheelDown(int32_t modifiers, int32_t x, int32_t y, bool* handled);

// Queries and setters of the current state.
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
void IO_ClearKey(int32_t key);
int32_t IO_GetCurrentKey();
void IO_SetCurrentKey(int32_t key);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
uint16_t IO_GetLastChar();
void IO_SetLastChar(uint16_t c);
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* text);
int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t code);
void IO_ResetKeyMap();
bool IO_ButtonDown(int32_t button, int32_t device);
bool IO_ButtonPressed(int32_t button, int32_t device);
bool IO_ButtonReleased(int32_t button, int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
int32_t IO_GetButton(int32_t device);
void IO_SetButton(int32_t button, int32_t device);
int32_t IO_GetLastButton(int32_t device);
void IO_SetLastButton(int32_t button, int32_t device);
void IO_MouseClear(int32_t button, int32_t device);
