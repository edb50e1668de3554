// The byte-wise scramble of the texts the game builder stores for the runner to read back (the
// skeleton and atlas texts of skeleton sprites). Each byte is XORed with a running key that
// depends only on its position, so one routine both scrambles and restores.
#pragma once

#include <cstddef>
#include <cstdint>

void Text_Scramble(uint8_t* bytes, size_t size);
