// The gamepad built-ins: support, pad slots, connection and description, button threshold and
// axis dead zone, button and axis counts, checks and values, vibration and colour. Every member
// answers 0 (or a string without text) for a pad index outside the table, without an error.
#include "builtins/Function_Input.h"

#include "foundation/Console.h"
#include "runner/Input_Gamepad.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/Code_Function.h"

#include <iterator>

namespace {

// Lets scripts read and set up gamepads. A function that works on one pad turns its first argument
// into a pad pointer, tests it for null, translates a button or axis number where there is one,
// and then calls the pad or touches its field. Where the pointer is null, the numeric functions
// return without writing, so their answer is what the result slot held on entry.
// InitGamepadFunctions registers the table first and then starts the gamepad input.
#define GAMEPAD_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int32_t, RValue* args)

// Null stands for an index without a pad, so callers test the pointer before they use it.
CGamepad* PadArgument(const RValue* args) { return Gamepad_Get(Argument_GetInt32(args, 0)); }

// The members that read buttons, axes or motors warn once when there are no gamepads.
CGamepad* CheckedPad(const RValue* args) {
    // The warning comes before the lookup, so it does not depend on the index naming a pad.
    XInput_WarnMissing();
    return PadArgument(args);
}

void SetFlag(RValue* result, bool on) { RValue_SetReal(result, on ? 1.0 : 0.0); }

GAMEPAD_BUILTIN(F_GamepadIsSupported) { SetFlag(result, XInput_IsAvailable()); (void)args; }
GAMEPAD_BUILTIN(F_GamepadDeviceCount) { RValue_SetReal(result, Gamepad_Count()); (void)args; }

GAMEPAD_BUILTIN(F_GamepadIsConnected) {
    CGamepad* pad = PadArgument(args);
    // A slot can exist while no pad is plugged in, so both tests count; the null test has to come
    // first.
    SetFlag(result, pad != nullptr && pad->Connected());
}

void F_GamepadDescription(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    CGamepad* pad = PadArgument(args);
    if (pad != nullptr)
        RValue_SetString(result, pad->Description());
    else
        RValue_SetStringFrom(result, nullptr);
}

// The threshold and dead-zone setters: a value outside 0 .. 1 is reported and changes nothing.
void SetUnitSetting(const RValue* args, float CGamepad::*setting, const char* message) {
    // The member pointer picks the field, so both setters share one range check. A bad index
    // returns here before the value is looked at, and so reports nothing.
    CGamepad* pad = PadArgument(args);
    if (pad == nullptr) return;
    const float v = Argument_GetFloat(args, 1);
    // Written as a negated range so that NaN is refused too: it fails both comparisons, whereas a
    // test for below 0 or above 1 would let it through.
    if (!(v >= 0.0f && v <= 1.0f)) {
        Error_Show(message, false);
        return;
    }
    pad->*setting = v;
}

GAMEPAD_BUILTIN(F_GamepadGetThreshold) {
    if (CGamepad* pad = PadArgument(args)) RValue_SetReal(result, pad->threshold);
}
GAMEPAD_BUILTIN(F_GamepadSetThreshold) {
    SetUnitSetting(args, &CGamepad::threshold, "Button threshold is outside the accepted range");
    (void)result;
}
GAMEPAD_BUILTIN(F_GamepadGetDeadZone) {
    if (CGamepad* pad = PadArgument(args)) RValue_SetReal(result, pad->deadZone);
}
GAMEPAD_BUILTIN(F_GamepadSetDeadZone) {
    SetUnitSetting(args, &CGamepad::deadZone, "Axis dead zone is outside the accepted range");
    (void)result;
}

GAMEPAD_BUILTIN(F_GamepadButtonCount) {
    if (CGamepad* pad = PadArgument(args)) RValue_SetReal(result, pad->ButtonCount());
}

GAMEPAD_BUILTIN(F_GamepadAxisCount) {
    if (CGamepad* pad = PadArgument(args)) RValue_SetReal(result, pad->AxisCount());
}

GAMEPAD_BUILTIN(F_GamepadButtonCheck) {
    // The script's button number goes through XInput_MapButton before the pad sees it.
    if (CGamepad* pad = CheckedPad(args)) SetFlag(result, pad->ButtonDown(XInput_MapButton(Argument_GetInt32(args, 1))));
}

GAMEPAD_BUILTIN(F_GamepadButtonPressed) {
    if (CGamepad* pad = CheckedPad(args))
        SetFlag(result, pad->ButtonPressed(XInput_MapButton(Argument_GetInt32(args, 1))));
}

GAMEPAD_BUILTIN(F_GamepadButtonReleased) {
    if (CGamepad* pad = CheckedPad(args))
        SetFlag(result, pad->ButtonReleased(XInput_MapButton(Argument_GetInt32(args, 1))));
}

GAMEPAD_BUILTIN(F_GamepadButtonValue) {
    if (CGamepad* pad = CheckedPad(args))
        RValue_SetReal(result, pad->ButtonValue(XInput_MapButton(Argument_GetInt32(args, 1))));
}

GAMEPAD_BUILTIN(F_GamepadAxisValue) {
    if (CGamepad* pad = CheckedPad(args)) RValue_SetReal(result, pad->AxisValue(XInput_MapAxis(Argument_GetInt32(args, 1))));
}

GAMEPAD_BUILTIN(F_GamepadSetVibration) {
    // The two motor values are passed on as given; no range is checked here, unlike in the
    // threshold and dead-zone setters.
    if (CGamepad* pad = CheckedPad(args)) pad->SetVibration(Argument_GetFloat(args, 1), Argument_GetFloat(args, 2));
    (void)result;
}

GAMEPAD_BUILTIN(F_GamepadSetColour) {
    CGamepad* pad = CheckedPad(args);
    if (pad == nullptr) return;
    const uint32_t c = Argument_GetUint32(args, 1);
    // Swaps the lowest and third bytes, keeps the middle one and puts 0x01 on top; the argument's
    // own top byte is masked away. 0x123456 becomes 0x01563412.
    const uint32_t word = 0x01000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    g_pRunnerLog->Output("setting pad color to 0x%x\n", word);
    pad->SetColour(word);
    (void)result;
}

// The functions ignore their argument count, so the number in a row must cover the highest index
// read: vibration reads arguments 0 to 2 and is listed with 3.
const BuiltinRegistration kFunctions[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadIsConnected, 1},
    {"gamepad_get_description", F_GamepadDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetDeadZone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetDeadZone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_button_check", F_GamepadButtonCheck, 2},
    {"gamepad_button_check_pressed", F_GamepadButtonPressed, 2},
    {"gamepad_button_check_released", F_GamepadButtonReleased, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
};
static_assert(std::size(kFunctions) == 18, "18 gamepad built-ins");

}  // namespace

void InitGamepadFunctions() {
    Function_AddFamily(kFunctions, std::size(kFunctions));
    XInput_Init();
}
