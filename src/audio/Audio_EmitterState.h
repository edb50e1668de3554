// One emitter's values: where it is, how it falls off, its gain and pitch, and the voices that
// play on it. The voice table reads them as it starts and updates a voice; Audio_Emitter.h keeps
// the emitters and writes them to the sources.
#pragma once

#include <cstdint>
#include <vector>

struct CAudioVoice;

class CAudioEmitter {
public:
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    bool active = false;
    float reference = 100.0f;
    float maximum = 100000.0f;
    float factor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    int32_t listenerMask = 1;
    std::vector<CAudioVoice*> voices;  // a slot may be null

    void Reset();
};
