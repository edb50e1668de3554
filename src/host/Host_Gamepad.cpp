#include "host/Host_Gamepad.h"

#include <SDL.h>

#include <cstring>

namespace {

bool s_started = false;
SDL_GameController* s_pads[kHostPadSlots] = {};
SDL_Joystick* s_joys[2] = {};

// Each slot's state as SDL's controller events leave it, so that a step reads the pads without
// a locked SDL query per button and axis. The events come from SDL_GameControllerUpdate (and
// the event pump) on the thread that reads; a slot whose state is not known (just opened,
// remapped) is read from SDL once and kept from then on. While any of the events it needs is
// switched off, every read goes to SDL.
struct PadCache {
    SDL_JoystickID id = -1;
    bool known = false;
    bool gone = false;
    HostPadState state{};
    // The motor speeds last sent and when: the same speeds again are sent only once a second,
    // which keeps them running (SDL runs a rumble for its duration) without a locked call a step.
    bool rumbleSent = false;
    uint16_t rumbleLeft = 0, rumbleRight = 0;
    Uint64 rumbleTicks = 0;
};
PadCache s_cache[kHostPadSlots];
bool s_eventsOn = false;
bool s_watching = false;

// False once SDL has been shut down under us (SDL_Quit closed every device with it).
bool Live() {
    if (s_started && SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
        for (SDL_GameController*& c : s_pads) c = nullptr;
        for (SDL_Joystick*& j : s_joys) j = nullptr;
        for (PadCache& c : s_cache) c = PadCache{};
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

// SDL's stick y grows downwards; XInput's upwards (SDL's -32768 reads 32767).
int16_t Up(int v) { return static_cast<int16_t>(v <= -32767 ? 32767 : -v); }

// XInput's button bit of an SDL controller button; 0 for the buttons XInput lacks.
uint16_t ButtonBit(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return kHostPadDpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kHostPadDpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kHostPadDpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kHostPadDpadRight;
    case SDL_CONTROLLER_BUTTON_START: return kHostPadStart;
    case SDL_CONTROLLER_BUTTON_BACK: return kHostPadBack;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return kHostPadLeftThumb;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return kHostPadRightThumb;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return kHostPadLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return kHostPadRightShoulder;
    case SDL_CONTROLLER_BUTTON_A: return kHostPadA;
    case SDL_CONTROLLER_BUTTON_B: return kHostPadB;
    case SDL_CONTROLLER_BUTTON_X: return kHostPadX;
    case SDL_CONTROLLER_BUTTON_Y: return kHostPadY;
    default: return 0;
    }
}

// One axis value into the engine's form of the state (SDL's triggers run 0 .. 32767, XInput's
// 0 .. 255).
void SetAxis(HostPadState* s, int axis, int v) {
    switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: s->leftX = static_cast<int16_t>(v); break;
    case SDL_CONTROLLER_AXIS_LEFTY: s->leftY = Up(v); break;
    case SDL_CONTROLLER_AXIS_RIGHTX: s->rightX = static_cast<int16_t>(v); break;
    case SDL_CONTROLLER_AXIS_RIGHTY: s->rightY = Up(v); break;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: s->leftTrigger = static_cast<uint8_t>(v <= 0 ? 0 : (v >> 7)); break;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: s->rightTrigger = static_cast<uint8_t>(v <= 0 ? 0 : (v >> 7)); break;
    default: break;
    }
}

// The whole state of a controller, asked of SDL.
void QueryState(SDL_GameController* c, HostPadState* out) {
    uint16_t mask = 0;
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
        if (ButtonBit(b) != 0 && SDL_GameControllerGetButton(c, static_cast<SDL_GameControllerButton>(b)))
            mask |= ButtonBit(b);
    out->buttons = mask;
    for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
        SetAxis(out, a, SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(a)));
}

PadCache* CacheOf(SDL_JoystickID id) {
    for (PadCache& c : s_cache)
        if (c.id == id && c.id >= 0) return &c;
    return nullptr;
}

// The controller events that keep the slots' states; the return value is not used.
int SDLCALL WatchPadEvents(void*, SDL_Event* e) {
    switch (e->type) {
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (PadCache* c = CacheOf(e->cbutton.which)) {
            const uint16_t bit = ButtonBit(e->cbutton.button);
            c->state.buttons = static_cast<uint16_t>(e->cbutton.state == SDL_PRESSED ? (c->state.buttons | bit)
                                                                                     : (c->state.buttons & ~bit));
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
        if (PadCache* c = CacheOf(e->caxis.which)) SetAxis(&c->state, e->caxis.axis, e->caxis.value);
        break;
    case SDL_CONTROLLERDEVICEREMAPPED:
        if (PadCache* c = CacheOf(e->cdevice.which)) c->known = false;
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:
        if (PadCache* c = CacheOf(e->jdevice.which)) c->gone = true;
        break;
    default: break;
    }
    return 1;
}

// True while SDL delivers every event the slots' states are kept from.
bool EventsDelivered() {
    static const Uint32 kTypes[] = {SDL_JOYAXISMOTION,         SDL_JOYHATMOTION,           SDL_JOYBUTTONDOWN,
                                    SDL_JOYBUTTONUP,           SDL_JOYDEVICEREMOVED,       SDL_CONTROLLERAXISMOTION,
                                    SDL_CONTROLLERBUTTONDOWN,  SDL_CONTROLLERBUTTONUP,     SDL_CONTROLLERDEVICEREMOVED,
                                    SDL_CONTROLLERDEVICEREMAPPED};
    for (Uint32 t : kTypes)
        if (SDL_EventState(t, SDL_QUERY) != SDL_ENABLE) return false;
    return true;
}

// Puts the slot's controller (or none) in its cache entry, its state not known yet.
void ResetCache(int slot) {
    PadCache& c = s_cache[slot];
    c = PadCache{};
    if (s_pads[slot] != nullptr) c.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(s_pads[slot]));
}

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
    if (s_started && !s_watching) {
        SDL_AddEventWatch(WatchPadEvents, nullptr);
        s_watching = true;
    }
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
    for (PadCache& c : s_cache) c = PadCache{};
    if (s_watching) SDL_DelEventWatch(WatchPadEvents, nullptr);
    s_watching = false;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    s_started = false;
}

void Host_PadsRefresh() {
    if (!Live()) return;
    for (int slot = 0; slot < kHostPadSlots; ++slot) {
        SDL_GameController*& c = s_pads[slot];
        if (c != nullptr && !SDL_GameControllerGetAttached(c)) {
            SDL_GameControllerClose(c);
            c = nullptr;
            ResetCache(slot);
        }
    }
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!SDL_IsGameController(i) || InSlot(SDL_JoystickGetDeviceInstanceID(i))) continue;
        int slot = 0;
        while (slot < kHostPadSlots && s_pads[slot] != nullptr) ++slot;
        if (slot == kHostPadSlots) break;
        s_pads[slot] = SDL_GameControllerOpen(i);
        ResetCache(slot);
    }
}

void Host_PadsUpdate() {
    if (!Live()) return;
    const bool on = s_watching && EventsDelivered();
    // States kept while events were off are stale: read them again.
    if (on && !s_eventsOn)
        for (PadCache& c : s_cache) c.known = false;
    s_eventsOn = on;
    SDL_GameControllerUpdate();
}

bool Host_PadGetState(int pad, HostPadState* out) {
    SDL_GameController* c = Pad(pad);
    if (c == nullptr) return false;
    PadCache& cache = s_cache[pad];
    if (!s_eventsOn) {
        if (!SDL_GameControllerGetAttached(c)) return false;
        QueryState(c, out);
        return true;
    }
    if (cache.gone) return false;
    if (!cache.known) {
        if (!SDL_GameControllerGetAttached(c)) return false;
        QueryState(c, &cache.state);
        cache.known = true;
    }
    *out = cache.state;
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
    PadCache& cache = s_cache[pad];
    const Uint64 now = SDL_GetTicks64();
    if (cache.rumbleSent && cache.rumbleLeft == left && cache.rumbleRight == right && now - cache.rumbleTicks < 1000)
        return true;
    SDL_GameControllerRumble(c, left, right, 65535);
    cache.rumbleSent = true;
    cache.rumbleLeft = left;
    cache.rumbleRight = right;
    cache.rumbleTicks = now;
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
