/*
 * XORs bytes in place, restarting the key on each call, so a text must be passed whole.
 */
#include "foundation/Text_Scramble.h"

void Text_Scramble(uint8_t* bytes, size_t size) {
    uint32_t key = 0x6B3A91D5u;
    for (size_t i = 0; i < size; ++i) {
        bytes[i] ^= static_cast<uint8_t>(key >> 24);
        key = key * 1664525u + 1013904223u;
    }
}
