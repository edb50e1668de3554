// Colour helpers of the colour built-ins and the drawing code. Script colours are packed
// 0x00BBGGRR (red in the lowest byte); a triplet is three bytes whose meaning each operation
// states. Hue, saturation and value run from 0 to 255.
#pragma once

#include <cstdint>

// triplet = (a, b, c)
void Colour_MakeRGB(uint8_t triplet[3], uint8_t a, uint8_t b, uint8_t c);
// triplet = (c, b, a)
void Colour_MakeBGR(uint8_t triplet[3], uint8_t a, uint8_t b, uint8_t c);
// t0 * 65536 + t1 * 256 + t2
int32_t Colour_ToInt(const uint8_t triplet[3]);
// (H, S, V) of a script colour.
void Colour_IntToHSV(uint8_t hsv[3], int32_t colour);
// The script colour of (H, S, V).
int32_t Colour_HSVToInt(const uint8_t hsv[3]);
// merge_colour: each of the three low bytes blended, rounded half to even; top byte 0.
int32_t Colour_Lerp(int32_t a, int32_t b, float amount);
