// The mouse-device built-ins' bodies on the input state of several devices: the button tests of
// mouse_check_button on the device named, and the device's position.
#include <gtest/gtest.h>

#include "runner/IO_Input.h"
#include "services/Platform_DeviceMouse.h"
#include "vm/RValue.h"

#include <vector>

namespace {

using Body = void (*)(RValue*, CInstance*, CInstance*, int32_t, RValue*);

double Call(Body body, std::vector<RValue> args) {
    RValue result = RValue_MakeReal(0.0);
    body(&result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    return result.val;
}

class DeviceMouse : public ::testing::Test {
protected:
    void SetUp() override {
        m_kept = g_Input;
        for (MouseDevice& d : g_Input.devices) d = MouseDevice{};
        // Device 3 holds button 2, has just pressed button 1 and released button 3.
        g_Input.devices[3].down[1] = 1;
        g_Input.devices[3].pressed[0] = 1;
        g_Input.devices[3].released[2] = 1;
        g_Input.devices[3].x = 120;
        g_Input.devices[3].y = 45;
        g_Input.devices[0].x = 7;
    }
    void TearDown() override { g_Input = m_kept; }
    InputState m_kept;
};

RValue R(double d) { return RValue_MakeReal(d); }

TEST_F(DeviceMouse, ButtonTestsOnTheDeviceNamed) {
    struct Case {
        Body body;
        double device, button, expected;
    };
    const Case cases[] = {
        {F_DeviceMouseCheckButton, 3, 2, 1},
        {F_DeviceMouseCheckButton, 3, 1, 0},
        {F_DeviceMouseCheckButton, 3, -1, 1},
        {F_DeviceMouseCheckButton, 3, 0, 0},
        {F_DeviceMouseCheckButton, 0, 2, 0},  // device 0 holds nothing
        {F_DeviceMouseCheckButton, 0, 0, 1},
        {F_DeviceMouseCheckButton, 3, 4, 0},
        // The arguments are rounded to the nearest integer.
        {F_DeviceMouseCheckButton, 2.6, 1.5, 1},
        {F_DeviceMouseCheckButton, 3.4, 2.4, 1},
        {F_DeviceMouseCheckButton, 3, -0.6, 1},
        {F_DeviceMouseCheckButtonPressed, 3, 1, 1},
        {F_DeviceMouseCheckButtonPressed, 3, 2, 0},
        {F_DeviceMouseCheckButtonPressed, 3, -1, 1},
        {F_DeviceMouseCheckButtonReleased, 3, 3, 1},
        {F_DeviceMouseCheckButtonReleased, 3, 1, 0},
        {F_DeviceMouseCheckButtonReleased, 4, 0, 1},
        // A device outside 0 to 9, or beyond any integer, holds no button.
        {F_DeviceMouseCheckButton, 10, 2, 0},
        {F_DeviceMouseCheckButton, -1, -1, 0},
        {F_DeviceMouseCheckButton, 1e300, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.body, {R(c.device), R(c.button)}), c.expected) << c.device << ", " << c.button;
}

TEST_F(DeviceMouse, PositionOfTheDeviceNamed) {
    // No room: the window position stands for the room position.
    EXPECT_EQ(Call(F_DeviceMouseX, {R(3)}), 120);
    EXPECT_EQ(Call(F_DeviceMouseY, {R(2.5)}), 0);  // rounds to 2, which is at 0, 0
    EXPECT_EQ(Call(F_DeviceMouseY, {R(2.7)}), 45);
    EXPECT_EQ(Call(F_DeviceMouseX, {R(0)}), 7);
    EXPECT_EQ(Call(F_DeviceMouseX, {R(12)}), 0);
}

}  // namespace
