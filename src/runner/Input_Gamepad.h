// Game controllers: four gamepad records read through the XInput-style layer of the host (their
// discovery and loss raise asynchronous system events), and two legacy joysticks polled once a
// step in their own phase, which raise the joystick events of the mouse event type.
#pragma once

#include <cstdint>

class CGamepad {
public:
    CGamepad(int32_t buttons, int32_t axes);
    ~CGamepad();
    CGamepad(const CGamepad&) = delete;
    CGamepad& operator=(const CGamepad&) = delete;

    void SetConnected(bool connected);
    void SetDescription(const char* text);
    // The current values become the previous ones, the given ones the current ones.
    void SetValues(const float* buttons, const float* axes);
    void ClearValues();

    bool Connected() const { return m_connected; }
    const char* Description() const { return m_description; }
    int32_t ButtonCount() const { return m_connected ? m_buttonCount : 0; }
    int32_t AxisCount() const { return m_connected ? m_axisCount : 0; }
    bool ButtonDown(int32_t index) const;
    bool ButtonPressed(int32_t index) const;
    bool ButtonReleased(int32_t index) const;
    float ButtonValue(int32_t index) const;
    float AxisValue(int32_t index) const;
    void SetVibration(float left, float right);
    void SetColour(uint32_t) {}

    float threshold = 0.5f;
    float deadZone = 0.0f;
    float leftMotor = 0.0f;
    float rightMotor = 0.0f;

private:
    float AxisAsButton(int32_t index, const float* axes) const;
    // An index read as a button: a button value, or with bit 0x1000 an axis in one direction.
    float Read(int32_t index, bool current) const;

    bool m_connected = false;
    int32_t m_buttonCount;
    int32_t m_axisCount;
    float* m_previousButtons;
    float* m_buttons;
    float* m_axes;
    float* m_previousAxes;
    char m_description[512] = {};
};

constexpr int32_t kGamepadSlots = 4;
constexpr int32_t kGamepadButtons = 16;
constexpr int32_t kGamepadAxes = 4;

// The gamepad table (count 0 until XInput_Init, 0 again after Gamepads_Free).
int32_t Gamepad_Count();
CGamepad* Gamepad_Get(int32_t pad);

void XInput_Init();
bool XInput_IsAvailable();
void XInput_WarnMissing();
void XInput_PollConnections();
void XInput_Update();
int32_t XInput_MapButton(int32_t button);
int32_t XInput_MapAxis(int32_t axis);
void Gamepads_PostDiscovered();
void Gamepads_Free();

// Legacy joysticks.
void Joystick_Detect();
void Joystick_Update();
// A device-change message: detect the joysticks again at their next update and look for pads.
void Input_DeviceChanged();
