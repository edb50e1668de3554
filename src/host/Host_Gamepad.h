// Game controllers over SDL's game-controller and joystick API, in the shape the engine reads
// them: up to four pads in fixed slots with an XInput-style state (a 16-bit button mask, two
// 8-bit triggers, four signed 16-bit stick values, y up-positive), and two legacy joysticks
// with WinMM-style positions (0 .. 65535, centred 32768).
#pragma once

#include <cstdint>

constexpr int kHostPadSlots = 4;

// Starts SDL's controller and joystick subsystems (with SDL's controller database); false when
// they cannot start, and the pads then never connect.
bool Host_PadsInit();
bool Host_PadsAvailable();
void Host_PadsQuit();

// Gives every attached controller without a slot the lowest free slot 0-3 and frees the slots of
// controllers that are gone (the connection check).
void Host_PadsRefresh();
// Brings the controllers' states up to date (once per step, before the reads).
void Host_PadsUpdate();

// Button mask bits, by XInput's numbering.
constexpr uint16_t kHostPadDpadUp = 0x0001, kHostPadDpadDown = 0x0002, kHostPadDpadLeft = 0x0004,
                   kHostPadDpadRight = 0x0008, kHostPadStart = 0x0010, kHostPadBack = 0x0020,
                   kHostPadLeftThumb = 0x0040, kHostPadRightThumb = 0x0080, kHostPadLeftShoulder = 0x0100,
                   kHostPadRightShoulder = 0x0200, kHostPadA = 0x1000, kHostPadB = 0x2000, kHostPadX = 0x4000,
                   kHostPadY = 0x8000;

struct HostPadState {
    uint16_t buttons;
    uint8_t leftTrigger, rightTrigger;  // 0 .. 255
    int16_t leftX, leftY, rightX, rightY;  // y up-positive
};

// The state of the controller in slot `pad`; false when the slot holds none.
bool Host_PadGetState(int pad, HostPadState* out);
// The sub-type of the slot's controller (1, a standard gamepad); false when the slot is empty.
bool Host_PadGetSubType(int pad, int* subType);
// Runs the two motors at these speeds (0 .. 65535) until the next call; false without a pad.
bool Host_PadSetRumble(int pad, uint16_t left, uint16_t right);

// Legacy joysticks: ids 0 and 1 are the first two SDL joysticks.
struct HostJoyPos {
    uint32_t x, y, z, r, u, v;  // 0 .. 65535; an axis the stick lacks reads centred
    uint32_t buttons;           // bit k - 1: button k
    uint32_t pov;               // hundredths of a degree clockwise from up; 65535 centred
};
struct HostJoyCaps {
    char name[32];
    uint32_t axes, buttons;
    uint32_t caps;  // 1 z, 2 r, 4 u, 8 v, 16 point of view
};
// Opens the joystick of that id when one is attached; false when there is none.
bool Host_JoyGetPos(int id, HostJoyPos* out);
bool Host_JoyGetCaps(int id, HostJoyCaps* out);
