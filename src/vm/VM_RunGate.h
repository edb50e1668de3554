// The one word a walk's quick switch between runs compares to learn that nothing which sends a
// run to the general door, or makes the walk look at its next instance again, has changed since
// its last full switch: the code epoch, a pending exception and the debugger's attachment each
// move it on when written, and so does what the walk's owner declares with a VMGateValue.
#pragma once

#include <cstdint>

// Moves on (never to 0) at every write of what it stands for; 0 is "no full switch yet".
extern uint32_t g_VMRunGate;
inline void VM_RunGateMoved() {
    if (++g_VMRunGate == 0) g_VMRunGate = 1;
}

// A value whose every write moves the gate: it is read as a plain value, and every write goes
// through here, so no writer can slip past the quick switch.
template <typename T>
struct VMGateValue {
    T value;
    constexpr VMGateValue(T v = T()) : value(v) {}
    VMGateValue(const VMGateValue& other) = default;
    constexpr operator T() const { return value; }
    VMGateValue& operator=(T v) {
        value = v;
        VM_RunGateMoved();
        return *this;
    }
    VMGateValue& operator=(const VMGateValue& other) { return *this = other.value; }
};
// A flag that sends runs to the general door while set.
using VMGateFlag = VMGateValue<bool>;
