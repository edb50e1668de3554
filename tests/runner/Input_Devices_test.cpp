// Gamepads and legacy joysticks end to end in the test process: SDL virtual controllers and
// joysticks are attached and detached between the ticks of a game running in an offscreen
// window; the game's system events, joystick events and built-ins see them as a player's pads.
#include <gtest/gtest.h>

#include "host/Host_Gamepad.h"
#include "runner/Input_Gamepad.h"
#include "support/BuiltinCall.h"
#include "support/GameCode.h"
#include "support/InProcessGame.h"

#include <SDL.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

using runner_test::GameFolder;
using runner_test::InProcessGame;

namespace {

using namespace e2e;

std::vector<std::pair<Uint16, Uint16>> g_rumbles;

// One SDL virtual device; a controller gets SDL's automatic mapping (sticks a0-a3, triggers
// a4-a5, buttons by SDL's controller numbering).
class VirtualDevice {
public:
    bool Attach(bool controller, int axes, int buttons, int hats) {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.nhats = static_cast<Uint16>(hats);
        desc.name = controller ? "Virtual Pad" : "Virtual Stick";
        desc.Rumble = [](void*, Uint16 low, Uint16 high) {
            g_rumbles.emplace_back(low, high);
            return 0;
        };
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return false;
        m_handle = SDL_JoystickOpen(index);
        m_instance = SDL_JoystickInstanceID(m_handle);
        return m_handle != nullptr;
    }
    void Axis(int axis, Sint16 value) { SDL_JoystickSetVirtualAxis(m_handle, axis, value); }
    void Button(int button, bool down) { SDL_JoystickSetVirtualButton(m_handle, button, down ? 1 : 0); }
    void Detach() {
        if (m_handle == nullptr) return;
        SDL_JoystickClose(m_handle);
        m_handle = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == m_instance) SDL_JoystickDetachVirtual(i);
    }

private:
    SDL_Joystick* m_handle = nullptr;
    SDL_JoystickID m_instance = -1;
};

// A game whose one instance prints the system events ("async <event_type> <pad_index>"), the
// legacy joystick events it has ("joy <n>"), and each step the line `stepLine` builds.
std::string DeviceGame(const std::string& stepLine, std::initializer_list<int> joystickEvents = {}) {
    const std::string map = Var("self.$async_load");
    const std::string async =
        Show(Sum(Sum(Text("async "), Call("ds_map_find_value", {map, Text("event_type")})),
                 Sum(Text(" "), Call("string", {Call("ds_map_find_value", {map, Text("pad_index")})}))));
    std::string code = Entry("on_async", async) + Entry("on_step", stepLine.empty() ? "" : Show(stepLine));
    std::string events = "  event other 75 code=on_async\n  event step code=on_step\n";
    for (int n : joystickEvents) {
        code += Entry("joy_" + std::to_string(n), Say("joy " + std::to_string(n)));
        events += "  event mouse " + std::to_string(n) + " code=joy_" + std::to_string(n) + "\n";
    }
    return "format 16\nname \"E2EDevices\"\ncode\n" + code + "end\nobjects\nobject obj_probe\n" + events +
           "end\nrooms\nroom first\n  instance obj_probe 0 0\nend\nroom_order first\n";
}

builtin_test::Result Builtin(const char* name, std::initializer_list<double> args) {
    std::vector<RValue> values;
    for (double d : args) values.push_back(RValue_MakeReal(d));
    return builtin_test::CallBuiltin(name, values);
}

class InputDevices : public ::testing::Test {
protected:
    // The controller subsystem runs before the game starts, so that a pad attached first is
    // there when the game looks for pads.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        g_rumbles.clear();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER); }
};

}  // namespace

TEST_F(InputDevices, APadIsDiscoveredAtStartLostOnDetachAndDiscoveredAgainAfterARestart) {
    VirtualDevice pad;
    ASSERT_TRUE(pad.Attach(true, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0)) << SDL_GetError();
    GameFolder folder(DeviceGame(""));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    EXPECT_EQ(game.NewOutput({"async "}), "async gamepad discovered 0\n");
    EXPECT_EQ(Builtin("gamepad_is_connected", {0}).Real(), 1.0);
    EXPECT_EQ(Builtin("gamepad_get_description", {0}).Text(), "Xbox 360 Controller (XInput STANDARD GAMEPAD)");
    EXPECT_EQ(Builtin("gamepad_get_device_count", {}).Real(), 4.0);
    pad.Detach();
    game.Tick();
    game.Tick();
    EXPECT_EQ(game.NewOutput({"async "}), "async gamepad lost 0\n");
    EXPECT_EQ(Builtin("gamepad_is_connected", {0}).Real(), 0.0);
    EXPECT_EQ(Builtin("gamepad_get_description", {0}).Text(), "");
    // A pad attached later takes the lowest free slot again.
    VirtualDevice again;
    ASSERT_TRUE(again.Attach(true, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0));
    game.Tick();
    game.Tick();
    EXPECT_EQ(game.NewOutput({"async "}), "async gamepad discovered 0\n");
    RoomChangeCode = kRoomChangeRestart;
    game.Tick();
    game.Tick();
    EXPECT_EQ(game.NewOutput({"async "}), "async gamepad discovered 0\n");
    again.Detach();
}

TEST_F(InputDevices, PadValuesFollowTheControllerThroughTheBuiltins) {
    VirtualDevice pad;
    ASSERT_TRUE(pad.Attach(true, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0));
    // gamepad_button_check_pressed and gamepad_button_check of the left trigger, each step.
    const std::string trigger = Num(32775);
    GameFolder folder(DeviceGame(Sum(Sum(Text("trigger p="), Call("string", {Call("gamepad_button_check_pressed", {Num(0), trigger})})),
                                     Sum(Text(" d="), Call("string", {Call("gamepad_button_check", {Num(0), trigger})})))));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    game.NewOutput();
    // A virtual trigger v reads (v + 32768) x 32767 / 65535 in SDL: 1 gives 16384, 128 of 255.
    pad.Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 16384);  // pushed down
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    game.Tick();
    game.Tick();
    EXPECT_EQ(game.NewOutput({"trigger "}), "trigger p=1 d=1\ntrigger p=0 d=1\n");
    EXPECT_EQ(Builtin("gamepad_button_value", {0, 32775}).Real(), 0.5);
    EXPECT_EQ(Builtin("gamepad_button_check", {0, 32769}).Real(), 1.0) << "A is face button 1";
    EXPECT_EQ(Builtin("gamepad_button_check", {0, 12}).Real(), 1.0) << "a raw index passes unchanged";
    EXPECT_EQ(Builtin("gamepad_axis_value", {0, 32786}).Real(), 0.5) << "gp_axislv reads down as positive";
    EXPECT_EQ(Builtin("gamepad_axis_value", {0, 1}).Real(), -0.5) << "raw axis 1 is up-positive";
    EXPECT_EQ(Builtin("gamepad_button_count", {0}).Real(), 16.0);
    EXPECT_EQ(Builtin("gamepad_axis_count", {0}).Real(), 4.0);

    // The dead zone rescales what lies beyond it; 1 leaves nothing (never 0 / 0).
    struct Case {
        double deadZone;
        Sint16 value;
        double expected;
    };
    const Case cases[] = {{0.25, 16384, 1.0 / 3.0}, {0.25, -6554, 0.0}, {1.0, 32767, 0.0}, {1.0, -32768, 0.0}, {0.0, -16384, -0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deadZone);
        Builtin("gamepad_set_axis_deadzone", {0, c.deadZone});
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, c.value);
        game.Tick();
        const double v = Builtin("gamepad_axis_value", {0, 32785}).Real();
        EXPECT_FALSE(std::isnan(v));
        EXPECT_NEAR(v, c.expected, 1e-4);
    }
    // Out-of-range settings are refused with their messages and change nothing.
    EXPECT_TRUE(Builtin("gamepad_set_button_threshold", {0, 1.5}).Reported("Button threshold is outside the accepted range"));
    EXPECT_EQ(Builtin("gamepad_get_button_threshold", {0}).Real(), 0.5);
    EXPECT_TRUE(Builtin("gamepad_set_axis_deadzone", {0, -0.1}).Reported("Axis dead zone is outside the accepted range"));
    EXPECT_EQ(Builtin("gamepad_get_axis_deadzone", {0}).Real(), 0.0);
    Builtin("gamepad_set_button_threshold", {0, 1});
    EXPECT_EQ(Builtin("gamepad_get_button_threshold", {0}).Real(), 1.0);
    // Invalid pads answer 0 silently.
    for (double pad_index : {-1.0, 4.0}) EXPECT_EQ(Builtin("gamepad_is_connected", {pad_index}).Real(), 0.0);

    // Vibration is clamped and reaches the pad's motors at full scale in the next step.
    Builtin("gamepad_set_vibration", {0, 2, -1});
    game.Tick();
    ASSERT_FALSE(g_rumbles.empty());
    EXPECT_EQ(g_rumbles.back(), std::make_pair(Uint16(65535), Uint16(0)));
    pad.Detach();
}

TEST_F(InputDevices, ALegacyJoystickRaisesItsEventsEveryStepAndAnswersTheJoystickBuiltins) {
    VirtualDevice stick;
    ASSERT_TRUE(stick.Attach(false, 2, 4, 1)) << SDL_GetError();
    GameFolder folder(DeviceGame(Sum(Text("direction "), Call("string", {Call("joystick_direction", {Num(1)})})), {16, 17, 18, 19, 21, 22, 23}));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    game.Tick();
    EXPECT_EQ(game.NewOutput({"joy ", "direction "}), "direction 101\n");
    // Held right with buttons 1 and 3: events 17, 21 and 23 in every step.
    stick.Axis(0, 32767);
    stick.Button(0, true);
    stick.Button(2, true);
    game.Tick();
    game.Tick();
    EXPECT_EQ(game.NewOutput({"joy ", "direction "}), "joy 17\njoy 21\njoy 23\ndirection 102\njoy 17\njoy 21\njoy 23\ndirection 102\n");
    EXPECT_NEAR(Builtin("joystick_xpos", {1}).Real(), 1.0, 1e-4) << "full right reads about 1";
    stick.Axis(0, -32768);
    stick.Axis(1, -32768);
    stick.Button(0, false);
    stick.Button(2, false);
    game.Tick();
    EXPECT_EQ(game.NewOutput({"joy ", "direction "}), "joy 16\njoy 18\ndirection 103\n");
    EXPECT_EQ(Builtin("joystick_exists", {1}).Real(), 1.0);
    EXPECT_EQ(Builtin("joystick_exists", {2}).Real(), 0.0);
    EXPECT_EQ(Builtin("joystick_xpos", {1}).Real(), -1.0);
    EXPECT_EQ(Builtin("joystick_axes", {1}).Real(), 2.0);
    EXPECT_EQ(Builtin("joystick_buttons", {1}).Real(), 4.0);
    EXPECT_EQ(Builtin("joystick_has_pov", {1}).Real(), 1.0);
    EXPECT_EQ(Builtin("joystick_pov", {1}).Real(), -1.0) << "a centred hat";
    EXPECT_EQ(Builtin("joystick_name", {1}).Text(), "Virtual Stick");
    EXPECT_EQ(Builtin("joystick_direction", {2}).Real(), 101.0) << "no second joystick";
    stick.Detach();
}

TEST_F(InputDevices, PadStatesKeptFromEventsMatchSDLsOwnReadsThroughRandomChanges) {
    // The pad layer keeps each slot's state from SDL's controller events; after every update it
    // must read as SDL's own queries of the controller do, and the same once events are off.
    VirtualDevice device;
    ASSERT_TRUE(device.Attach(true, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0));
    ASSERT_TRUE(Host_PadsInit());
    Host_PadsRefresh();
    SDL_GameController* direct = nullptr;
    for (int i = 0; i < SDL_NumJoysticks() && direct == nullptr; ++i)
        if (SDL_IsGameController(i)) direct = SDL_GameControllerOpen(i);
    ASSERT_NE(direct, nullptr);
    auto expected = [&] {
        static const std::pair<SDL_GameControllerButton, uint16_t> kBits[] = {
            {SDL_CONTROLLER_BUTTON_A, 0x1000},         {SDL_CONTROLLER_BUTTON_B, 0x2000},
            {SDL_CONTROLLER_BUTTON_X, 0x4000},         {SDL_CONTROLLER_BUTTON_Y, 0x8000},
            {SDL_CONTROLLER_BUTTON_BACK, 0x20},        {SDL_CONTROLLER_BUTTON_START, 0x10},
            {SDL_CONTROLLER_BUTTON_LEFTSTICK, 0x40},   {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0x80},
            {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0x100}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0x200},
            {SDL_CONTROLLER_BUTTON_DPAD_UP, 0x1},      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0x2},
            {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0x4},    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0x8},
        };
        std::string text = "buttons";
        uint16_t mask = 0;
        for (const auto& [button, bit] : kBits)
            if (SDL_GameControllerGetButton(direct, button)) mask |= bit;
        text += " " + std::to_string(mask);
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a) {
            const int v = SDL_GameControllerGetAxis(direct, static_cast<SDL_GameControllerAxis>(a));
            const bool trigger = a >= SDL_CONTROLLER_AXIS_TRIGGERLEFT, y = a == 1 || a == 3;
            text += " " + std::to_string(trigger ? (v <= 0 ? 0 : v >> 7) : y ? (v <= -32767 ? 32767 : -v) : v);
        }
        return text;
    };
    auto kept = [] {
        HostPadState s{};
        if (!Host_PadGetState(0, &s)) return std::string("no pad");
        return "buttons " + std::to_string(s.buttons) + " " + std::to_string(s.leftX) + " " + std::to_string(s.leftY) +
               " " + std::to_string(s.rightX) + " " + std::to_string(s.rightY) + " " +
               std::to_string(s.leftTrigger) + " " + std::to_string(s.rightTrigger);
    };
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const Sint16 kValues[] = {-32768, -32767, -1, 0, 1, 127, 128, 16384, 32766, 32767};
    for (int round = 0; round < 300; ++round) {
        for (uint32_t k = next(3) + 1; k > 0; --k) {
            if (next(2) == 0)
                device.Button(static_cast<int>(next(SDL_CONTROLLER_BUTTON_MAX)), next(2) == 0);
            else
                device.Axis(static_cast<int>(next(SDL_CONTROLLER_AXIS_MAX)), kValues[next(std::size(kValues))]);
        }
        Host_PadsUpdate();
        ASSERT_EQ(kept(), expected()) << "round " << round;
    }
    // With the controller events off, reads go to SDL and give the same.
    SDL_EventState(SDL_CONTROLLERAXISMOTION, SDL_IGNORE);
    device.Axis(0, 1000);
    Host_PadsUpdate();
    EXPECT_EQ(kept(), expected());
    SDL_EventState(SDL_CONTROLLERAXISMOTION, SDL_ENABLE);
    device.Axis(0, -1000);
    Host_PadsUpdate();
    EXPECT_EQ(kept(), expected());
    SDL_GameControllerClose(direct);
    device.Detach();
    Host_PadsUpdate();
    EXPECT_EQ(kept(), "no pad");
    Host_PadsQuit();
}

TEST_F(InputDevices, TheDemoShowsItsPadAndItsVirtualButtonActsAsTheSpaceKey) {
    // The README demo with its options.ini beside it and a pad plugged in before it starts.
    VirtualDevice pad;
    ASSERT_TRUE(pad.Attach(true, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0));
    const std::string demo = std::string(KORVANE_SOURCE_DIR) + "/examples/demo/";
    GameFolder folder(runner_test::ReadText(demo + "game.txt"));
    runner_test::WriteText(folder.GameDir() + "/options.ini", runner_test::ReadText(demo + "options.ini"));
    InProcessGame game(folder);
    ASSERT_TRUE(game.Start());
    // The left button up at first: a test before may have left it held in this process.
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&e);
    game.Tick();
    game.Tick();
    EXPECT_EQ(game.NewOutput({"gamepad: ", "pad 0: "}), "gamepad: gamepad discovered pad 0\n");
    // A pressed prints the left stick, down positive.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -8192);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    game.Tick();
    game.Tick();
    EXPECT_EQ(game.NewOutput({"gamepad: ", "pad 0: "}), "pad 0: A pressed, left stick 0.50, -0.25\n");
    // The left button held over the window's top-left 100 x 100 is the space key: pressed in the
    // first step (the demo's any-key event runs), held in the next.
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = e.motion.y = 40;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = e.button.y = 40;
    SDL_PushEvent(&e);
    game.Tick();
    EXPECT_EQ(Builtin("keyboard_check_pressed", {32}).Real(), 1.0);
    EXPECT_NE(game.NewOutput().find("key pressed: "), std::string::npos);
    game.Tick();
    EXPECT_EQ(Builtin("keyboard_check_pressed", {32}).Real(), 0.0);
    EXPECT_EQ(Builtin("keyboard_check", {32}).Real(), 1.0);
    // Released, and the pointer back at the corner where the later tests expect it.
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = e.button.y = 40;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEMOTION;
    SDL_PushEvent(&e);
    // Unplugged, the pad is reported lost.
    pad.Detach();
    game.Tick();
    game.Tick();
    EXPECT_EQ(game.NewOutput({"gamepad: "}), "gamepad: gamepad lost pad 0\n");
}
