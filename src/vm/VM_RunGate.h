// The one word a walk's quick switch between runs compares to learn that nothing which sends a
// run to the general door has changed since its last full switch: the code epoch, a pending
// exception and the debugger's attachment each move it on when written.
#pragma once

#include <cstdint>

// Moves on (never to 0) at every write of what it stands for; 0 is "no full switch yet".
extern uint32_t g_VMRunGate;
inline void VM_RunGateMoved() {
    if (++g_VMRunGate == 0) g_VMRunGate = 1;
}

// A flag that sends runs to the general door while set. It is read as a plain bool, and every
// write goes through here and moves the gate, so no writer can slip past the quick switch.
struct VMGateFlag {
    bool value;
    constexpr VMGateFlag(bool v = false) : value(v) {}
    VMGateFlag(const VMGateFlag& other) = default;
    constexpr operator bool() const { return value; }
    VMGateFlag& operator=(bool v) {
        value = v;
        VM_RunGateMoved();
        return *this;
    }
    VMGateFlag& operator=(const VMGateFlag& other) { return *this = other.value; }
};
