/*
 * Keeps four pad records in step with the host's controllers and turns two legacy joysticks into
 * events. XInput_Init builds the records, XInput_PollConnections finds pads that came or went, and
 * XInput_Update copies host values into the connected ones. A record holds the current and the
 * previous values, and the button queries compare the two to find presses and releases. The table
 * and its count are shared by all of this, so before XInput_Init the polling loops have nothing to
 * visit. The joysticks keep no values, only presence bits.
 */
#include "runner/Input_Gamepad.h"

#include "data/DS_Functions.h"
#include "foundation/Console.h"
#include "host/Host_Gamepad.h"
#include "runner/Async_Request.h"
#include "runner/Event_Dispatch.h"
#include "runner/GameFile_Load.h"

#include <cmath>
#include <cstring>

namespace {

// Flag bits carried above the plain index. 0x1000 crosses over: a button query then reads an axis,
// and an axis query reads a button. 0x2000 picks the negative half of that axis, 0x8000 flips the
// sign of an axis value, and 0x4000 is masked off without effect. For example 0x3001 asks a button
// query for axis 1 pushed negative.
constexpr int32_t kAxisAsButton = 0x1000, kNegativeDirection = 0x2000, kAxisIgnored = 0x4000, kNegate = 0x8000;
constexpr int32_t kSystemEvent = 75;
constexpr uint32_t kJoystickDetect = 0x10000;

CGamepad* s_pads[kGamepadSlots] = {};
int32_t s_padCount = 0;
bool s_warned = false;
// Bits 0 and 1 tell which joystick answered last. The detect bit is set from the start, so the
// first Joystick_Update probes both.
uint32_t s_joystickState = kJoystickDetect;

bool Polling() { return Host_PadsAvailable() && (g_GameHeader.featureBits & kFeaturePollGamepads) != 0; }

int32_t IndexOf(const CGamepad* pad) {
    for (int32_t i = 0; i < s_padCount; ++i)
        if (s_pads[i] == pad) return i;
    return -1;
}

const char* SubTypeText(int subType) {
    switch (subType) {
    case 1: return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
    case 2: return "Xbox 360 Controller (XInput WHEEL)";
    case 3: return "Xbox 360 Controller (XInput ARCADE STICK)";
    case 4: return "Xbox 360 Controller (XInput FLIGHT STICK)";
    case 5: return "Xbox 360 Controller (XInput DANCE PAD)";
    case 6: return "Xbox 360 Controller (XInput GUITAR)";
    case 8: return "Xbox 360 Controller (XInput DRUM KIT)";
    default: return nullptr;
    }
}

// Also called for slots that were empty already: SetConnected then posts no event and merely
// zeroes the values again.
void Lost(CGamepad* pad) {
    if (pad->Connected()) pad->SetDescription("");
    pad->SetConnected(false);
}

float* NewValues(int32_t n) {
    // At least one element is allocated, so a count of 0 still gives a valid array.
    float* v = new float[static_cast<size_t>(n > 0 ? n : 1)];
    std::memset(v, 0, sizeof(float) * static_cast<size_t>(n > 0 ? n : 1));
    return v;
}

}  // namespace

CGamepad::CGamepad(int32_t buttons, int32_t axes)
    : m_buttonCount(buttons),
      m_axisCount(axes),
      m_previousButtons(NewValues(buttons)),
      m_buttons(NewValues(buttons)),
      m_axes(NewValues(axes)),
      m_previousAxes(NewValues(axes)) {
    // The address is only a tag of the record in the log: its low 32 bits.
    g_pRunnerLog->Output("GAMEPAD: %d axis values (last) at 0x%x\n", axes,
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_previousAxes)));
}

CGamepad::~CGamepad() {
    delete[] m_previousButtons;
    delete[] m_buttons;
    delete[] m_axes;
    delete[] m_previousAxes;
}

void CGamepad::SetConnected(bool connected) {
    if (connected != m_connected) {
        m_connected = connected;
        // Posted on a change of state only. The index comes from a search of the table, so a
        // record outside it would report -1.
        const int32_t map = CreateDsMap(2, "event_type", 0.0, connected ? "gamepad discovered" : "gamepad lost",
                                        "pad_index", static_cast<double>(IndexOf(this)), nullptr);
        Async_PostEvent(map, kSystemEvent);
    }
    if (!m_connected) ClearValues();
}

void CGamepad::SetDescription(const char* text) {
    if (std::strncmp(text, m_description, sizeof m_description) == 0) return;
    std::strncpy(m_description, text, sizeof m_description - 1);
    // strncpy writes no terminator when the text fills the space; a longer text is cut to 511
    // characters.
    m_description[sizeof m_description - 1] = '\0';
}

void CGamepad::SetValues(const float* buttons, const float* axes) {
    // The old values must be saved before the new ones overwrite them. Each call moves the history
    // on by one, so a second call within a step would hide that step's presses and releases.
    std::memcpy(m_previousButtons, m_buttons, sizeof(float) * static_cast<size_t>(m_buttonCount));
    std::memcpy(m_previousAxes, m_axes, sizeof(float) * static_cast<size_t>(m_axisCount));
    std::memcpy(m_buttons, buttons, sizeof(float) * static_cast<size_t>(m_buttonCount));
    std::memcpy(m_axes, axes, sizeof(float) * static_cast<size_t>(m_axisCount));
}

void CGamepad::ClearValues() {
    // Clearing both generations means that a lost pad shows no release edge, given a threshold
    // above 0.
    std::memset(m_previousButtons, 0, sizeof(float) * static_cast<size_t>(m_buttonCount));
    std::memset(m_buttons, 0, sizeof(float) * static_cast<size_t>(m_buttonCount));
    std::memset(m_axes, 0, sizeof(float) * static_cast<size_t>(m_axisCount));
    std::memset(m_previousAxes, 0, sizeof(float) * static_cast<size_t>(m_axisCount));
}

float CGamepad::AxisAsButton(int32_t index, const float* axes) const {
    const bool negative = (index & kNegativeDirection) != 0;
    const int32_t axis = index & ~(kAxisAsButton | kNegativeDirection | kAxisIgnored);
    if (axis < 0 || axis >= m_axisCount) return 0.0f;
    // The value is not rescaled here, unlike in AxisValue. With a dead zone of 0.2, an axis at
    // -0.6 gives 0.6 for the negative direction and 0 for the positive one; exactly 0.2 still
    // counts as dead.
    const float v = axes[axis];
    if (!negative) return v > deadZone ? v : 0.0f;
    return v < -deadZone ? std::fabs(v) : 0.0f;
}

float CGamepad::Read(int32_t index, bool current) const {
    if (index & kAxisAsButton) return AxisAsButton(index, current ? m_axes : m_previousAxes);
    // Only the upper bound is tested: the public queries reject negative indices before calling.
    if (index >= m_buttonCount) return 0.0f;
    return current ? m_buttons[index] : m_previousButtons[index];
}

bool CGamepad::ButtonDown(int32_t index) const { return index >= 0 && Read(index, true) >= threshold; }

bool CGamepad::ButtonPressed(int32_t index) const {
    return index >= 0 && Read(index, true) >= threshold && Read(index, false) < threshold;
}

bool CGamepad::ButtonReleased(int32_t index) const {
    return index >= 0 && Read(index, true) < threshold && Read(index, false) >= threshold;
}

float CGamepad::ButtonValue(int32_t index) const { return index >= 0 ? Read(index, true) : 0.0f; }

float CGamepad::AxisValue(int32_t index) const {
    if (index < 0) return 0.0f;
    if (index & kAxisAsButton) {
        // A button read as an axis gives its raw value, with neither dead zone nor sign applied.
        const int32_t button = index & ~kAxisAsButton;
        return button < m_buttonCount ? m_buttons[button] : 0.0f;
    }
    const float sign = (index & kNegate) ? -1.0f : 1.0f;
    index &= ~kNegate;
    if (index >= m_axisCount) return 0.0f;
    float v = m_axes[index];
    const float dz = deadZone;
    if (dz > 0.0f) {
        const float magnitude = std::fabs(v);
        // A dead zone of 1 leaves no live range: every axis reads 0 (no 0 / 0 at full tilt).
        if (magnitude < dz || dz >= 1.0f) return 0.0f;
        // The range outside the dead zone is stretched back to 0..1 so the value does not jump at
        // its edge. With a dead zone of 0.2, -0.6 becomes (0.6 - 0.2) / 0.8 = 0.5, then -0.5 with
        // the sign restored.
        v = std::copysign((magnitude - dz) / (1.0f - dz), v);
    }
    return v * sign;
}

void CGamepad::SetVibration(float left, float right) {
    // NaN fails both range tests and f == f, so it becomes 0; XInput_Update later converts these
    // values to integers, which NaN would make undefined.
    auto clamp = [](float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : (f == f ? f : 0.0f)); };
    leftMotor = clamp(left);
    rightMotor = clamp(right);
}

int32_t Gamepad_Count() { return s_padCount; }
CGamepad* Gamepad_Get(int32_t pad) { return (pad >= 0 && pad < s_padCount) ? s_pads[pad] : nullptr; }

void XInput_Init() {
    Gamepads_Free();
    Host_PadsInit();
    // The count must be set before the poll below, which loops over it and looks up pad indices
    // through it.
    s_padCount = kGamepadSlots;
    for (CGamepad*& pad : s_pads) pad = new CGamepad(kGamepadButtons, kGamepadAxes);
    XInput_PollConnections();
}

bool XInput_IsAvailable() { return Host_PadsAvailable(); }

void XInput_WarnMissing() {
    if (Host_PadsAvailable() || s_warned) return;
    s_warned = true;
    g_pRunnerLog->Output("!!!!! xinput1_3.dll not found. Gamepad support disabled\n");
}

void XInput_PollConnections() {
    if (!Polling()) return;
    Host_PadsRefresh();
    for (int32_t i = 0; i < s_padCount; ++i) {
        CGamepad* pad = s_pads[i];
        HostPadState state;
        // The state serves only as a presence test here; XInput_Update fetches the values.
        if (!Host_PadGetState(i, &state)) {
            Lost(pad);
            continue;
        }
        if (pad->Connected()) continue;
        pad->SetConnected(true);
        int subType = 0;
        const char* text = Host_PadGetSubType(i, &subType) ? SubTypeText(subType) : nullptr;
        if (text != nullptr) pad->SetDescription(text);
    }
}

// Reads pads already marked connected. A loss is noticed here too, but a new pad is found only by
// XInput_PollConnections.
void XInput_Update() {
    if (!Polling()) return;
    Host_PadsUpdate();
    for (int32_t i = 0; i < s_padCount; ++i) {
        CGamepad* pad = s_pads[i];
        if (!pad->Connected()) continue;
        HostPadState state;
        if (!Host_PadGetState(i, &state)) {
            Lost(pad);
            continue;
        }
        float buttons[kGamepadButtons], axes[kGamepadAxes];
        for (int32_t b = 0; b < kGamepadButtons; ++b) buttons[b] = (state.buttons >> b) & 1 ? 1.0f : 0.0f;
        // Entries 10 and 11 overwrite whatever the bit loop put there. A trigger at 128 gives 0.5,
        // which just meets the default threshold.
        buttons[10] = static_cast<float>(state.leftTrigger) / 256.0f;
        buttons[11] = static_cast<float>(state.rightTrigger) / 256.0f;
        axes[0] = static_cast<float>(state.leftX) / 32768.0f;
        axes[1] = static_cast<float>(state.leftY) / 32768.0f;
        axes[2] = static_cast<float>(state.rightX) / 32768.0f;
        axes[3] = static_cast<float>(state.rightY) / 32768.0f;
        pad->SetValues(buttons, axes);
        // Sent at each update, so a motor change takes effect here and not in SetVibration, whose
        // clamp keeps the products within 0..65535.
        Host_PadSetRumble(i, static_cast<uint16_t>(pad->leftMotor * 65535.0f),
                          static_cast<uint16_t>(pad->rightMotor * 65535.0f));
    }
}

// Values below 0x8000 pass through as record indices, flags included. 0x8001..0x8010 go through
// the table: 0x8007 is entry 6 and gives 10, a trigger slot. Other values give 0.
int32_t XInput_MapButton(int32_t button) {
    static const int32_t kButtons[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    if (button < 0x8000) return button;
    const int32_t i = button - 0x8001;
    return (i >= 0 && i < 16) ? kButtons[i] : 0;
}

int32_t XInput_MapAxis(int32_t axis) {
    // Entries 1 and 3 carry the sign flip, so 0x8012 becomes 0x8001. That result is itself above
    // 0x8000, so an axis must be mapped only once: a second pass would give 0.
    static const int32_t kAxes[4] = {0, 1 | kNegate, 2, 3 | kNegate};
    if (axis < 0x8000) return axis;
    const int32_t i = axis - 0x8011;
    return (i >= 0 && i < 4) ? kAxes[i] : 0;
}

void Gamepads_PostDiscovered() {
    for (int32_t i = 0; i < s_padCount; ++i) {
        if (!s_pads[i]->Connected()) continue;
        const int32_t map = CreateDsMap(2, "event_type", 0.0, "gamepad discovered", "pad_index",
                                        static_cast<double>(i), nullptr);
        Async_PostEvent(map, kSystemEvent);
    }
}

// Pointers handed out by Gamepad_Get dangle after this call.
void Gamepads_Free() {
    for (CGamepad*& pad : s_pads) {
        delete pad;
        pad = nullptr;
    }
    s_padCount = 0;
    Host_PadsQuit();
}

void Joystick_Detect() {
    for (int id = 0; id < 2; ++id) {
        HostJoyPos pos;
        if (Host_JoyGetPos(id, &pos))
            s_joystickState |= 1u << id;
        else
            s_joystickState &= ~(1u << id);
    }
}

void Joystick_Update() {
    if (s_joystickState & kJoystickDetect) {
        // Cleared before probing, so one request causes one detection here.
        s_joystickState &= ~kJoystickDetect;
        Joystick_Detect();
    }
    if ((s_joystickState & 3) == 0) return;
    for (int id = 0; id < 2; ++id) {
        HostJoyPos pos;
        if (!(s_joystickState & (1u << id)) || !Host_JoyGetPos(id, &pos)) continue;
        // The first joystick uses events 16 to 28, the second 31 to 43. Offsets 0 to 3 are the
        // directions and 5 to 12 the eight buttons; offset 4 is not raised. Positions from 20000
        // to 44000 count as centred, and a diagonal raises two events.
        const int32_t base = id == 0 ? 16 : 31;
        if (pos.x < 20000) HandleJoystick(base);
        if (pos.x > 44000) HandleJoystick(base + 1);
        if (pos.y < 20000) HandleJoystick(base + 2);
        if (pos.y > 44000) HandleJoystick(base + 3);
        for (int32_t k = 1; k <= 8; ++k)
            if (pos.buttons & (1u << (k - 1))) HandleJoystick(base + 4 + k);
    }
}

void Input_DeviceChanged() {
    // Joystick_Detect leaves this bit set, so the next Joystick_Update probes once more.
    s_joystickState |= kJoystickDetect;
    Joystick_Detect();
    XInput_PollConnections();
}
