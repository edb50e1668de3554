#include "host/Host_Gamepad.h"

#include <SDL.h>

#include <cstring>

namespace {

bool s_started = false;
SDL_GameController* s_pads[kHostPadSlots] = {};
SDL_Joystick* s_joys[2] = {};

// False once SDL has been shut down under us (SDL_Quit closed every device with it).
bool Live() {
    if (s_started && SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        for (SDL_GameController*& c : s_pads) c = nullptr;
        for (SDL_Joystick*& j : s_joys) j = nullptr;
        s_started = false;
    }
    return s_started;
}

SDL_GameController* Pad(int pad) { return (Live() && pad >= 0 && pad < kHostPadSlots) ? s_pads[pad] : nullptr; }

bool InSlot(SDL_JoystickID id) {
    for (SDL_GameController* c : s_pads)
        if (c != nullptr && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == id) return true;
    return false;
}

// SDL's triggers run 0 .. 32767; XInput's 0 .. 255.
uint8_t Trigger(SDL_GameController* c, SDL_GameControllerAxis a) {
    const int v = SDL_GameControllerGetAxis(c, a);
    return static_cast<uint8_t>(v <= 0 ? 0 : (v >> 7));
}

// SDL's stick y grows downwards; XInput's upwards (SDL's -32768 reads 32767).
int16_t Up(int v) { return static_cast<int16_t>(v <= -32767 ? 32767 : -v); }

// The joystick of a legacy id, opened again when the device at that index changed.
SDL_Joystick* Joy(int id) {
    if (!Live() || id < 0 || id > 1) return nullptr;
    SDL_Joystick*& j = s_joys[id];
    const bool present = id < SDL_NumJoysticks();
    if (j != nullptr && (!present || !SDL_JoystickGetAttached(j) ||
                         SDL_JoystickInstanceID(j) != SDL_JoystickGetDeviceInstanceID(id))) {
        SDL_JoystickClose(j);
        j = nullptr;
    }
    if (j == nullptr && present) j = SDL_JoystickOpen(id);
    return j;
}

uint32_t Position(SDL_Joystick* j, int axis) {
    if (axis >= SDL_JoystickNumAxes(j)) return 32768;
    return static_cast<uint32_t>(SDL_JoystickGetAxis(j, axis) + 32768);
}

}  // namespace

bool Host_PadsInit() {
    // Pads are read whatever window has the keyboard focus, as XInput reads them.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (Live()) return true;
    s_started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) == 0;
    return s_started;
}

bool Host_PadsAvailable() { return Live(); }

void Host_PadsQuit() {
    if (!Live()) return;
    for (SDL_GameController*& c : s_pads) {
        if (c != nullptr) SDL_GameControllerClose(c);
        c = nullptr;
    }
    for (SDL_Joystick*& j : s_joys) {
        if (j != nullptr) SDL_JoystickClose(j);
        j = nullptr;
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    s_started = false;
}

void Host_PadsRefresh() {
    if (!Live()) return;
    for (SDL_GameController*& c : s_pads) {
        if (c != nullptr && !SDL_GameControllerGetAttached(c)) {
            SDL_GameControllerClose(c);
            c = nullptr;
        }
    }
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!SDL_IsGameController(i) || InSlot(SDL_JoystickGetDeviceInstanceID(i))) continue;
        int slot = 0;
        while (slot < kHostPadSlots && s_pads[slot] != nullptr) ++slot;
        if (slot == kHostPadSlots) break;
        s_pads[slot] = SDL_GameControllerOpen(i);
    }
}

void Host_PadsUpdate() {
    if (Live()) SDL_GameControllerUpdate();
}

bool Host_PadGetState(int pad, HostPadState* out) {
    SDL_GameController* c = Pad(pad);
    if (c == nullptr || !SDL_GameControllerGetAttached(c)) return false;
    static const struct {
        SDL_GameControllerButton button;
        uint16_t bit;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kHostPadDpadUp},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kHostPadDpadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kHostPadDpadLeft},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kHostPadDpadRight},
        {SDL_CONTROLLER_BUTTON_START, kHostPadStart},          {SDL_CONTROLLER_BUTTON_BACK, kHostPadBack},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, kHostPadLeftThumb},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kHostPadRightThumb},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kHostPadLeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kHostPadRightShoulder},
        {SDL_CONTROLLER_BUTTON_A, kHostPadA},                  {SDL_CONTROLLER_BUTTON_B, kHostPadB},
        {SDL_CONTROLLER_BUTTON_X, kHostPadX},                  {SDL_CONTROLLER_BUTTON_Y, kHostPadY},
    };
    uint16_t mask = 0;
    for (const auto& b : kButtons)
        if (SDL_GameControllerGetButton(c, b.button)) mask |= b.bit;
    out->buttons = mask;
    out->leftTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    out->rightTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    out->leftX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    out->leftY = Up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    out->rightX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    out->rightY = Up(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

bool Host_PadGetSubType(int pad, int* subType) {
    SDL_GameController* c = Pad(pad);
    if (c == nullptr || !SDL_GameControllerGetAttached(c)) return false;
    *subType = 1;
    return true;
}

bool Host_PadSetRumble(int pad, uint16_t left, uint16_t right) {
    SDL_GameController* c = Pad(pad);
    if (c == nullptr) return false;
    SDL_GameControllerRumble(c, left, right, 65535);
    return true;
}

bool Host_JoyGetPos(int id, HostJoyPos* out) {
    SDL_Joystick* j = Joy(id);
    if (j == nullptr) return false;
    out->x = Position(j, 0);
    out->y = Position(j, 1);
    out->z = Position(j, 2);
    out->r = Position(j, 3);
    out->u = Position(j, 4);
    out->v = Position(j, 5);
    out->buttons = 0;
    const int buttons = SDL_JoystickNumButtons(j);
    for (int b = 0; b < buttons && b < 32; ++b)
        if (SDL_JoystickGetButton(j, b)) out->buttons |= 1u << b;
    out->pov = 65535;
    if (SDL_JoystickNumHats(j) > 0) {
        switch (SDL_JoystickGetHat(j, 0)) {
        case SDL_HAT_UP: out->pov = 0; break;
        case SDL_HAT_RIGHTUP: out->pov = 4500; break;
        case SDL_HAT_RIGHT: out->pov = 9000; break;
        case SDL_HAT_RIGHTDOWN: out->pov = 13500; break;
        case SDL_HAT_DOWN: out->pov = 18000; break;
        case SDL_HAT_LEFTDOWN: out->pov = 22500; break;
        case SDL_HAT_LEFT: out->pov = 27000; break;
        case SDL_HAT_LEFTUP: out->pov = 31500; break;
        default: break;
        }
    }
    return true;
}

bool Host_JoyGetCaps(int id, HostJoyCaps* out) {
    SDL_Joystick* j = Joy(id);
    if (j == nullptr) return false;
    std::memset(out->name, 0, sizeof out->name);
    const char* name = SDL_JoystickName(j);
    if (name != nullptr) std::strncpy(out->name, name, sizeof out->name - 1);
    const int axes = SDL_JoystickNumAxes(j);
    out->axes = static_cast<uint32_t>(axes > 0 ? axes : 0);
    const int buttons = SDL_JoystickNumButtons(j);
    out->buttons = static_cast<uint32_t>(buttons > 0 ? buttons : 0);
    out->caps = (axes > 2 ? 1u : 0u) | (axes > 3 ? 2u : 0u) | (axes > 4 ? 4u : 0u) | (axes > 5 ? 8u : 0u) |
                (SDL_JoystickNumHats(j) > 0 ? 16u : 0u);
    return true;
}
