/*
 * Packs, converts and blends colours held as bytes. The HSV conversions work in floats and go back
 * to bytes through one rounding helper that clamps, while blending treats each channel by itself
 * and wraps out-of-range results instead. Packed colours have red in the low byte, whereas packing
 * a triplet puts its first byte highest.
 */
#include "foundation/Colour.h"

#include <cmath>

namespace {
// x + 0.5 truncated, 255 once it reaches 255, 0 when negative (and for NaN).
uint8_t ToByte(float x) {
    float v = x + 0.5f;
    // The negated test also catches NaN, for which every ordered comparison is false.
    if (!(v >= 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}

// The low 8 bits of a whole number held in a double, for any magnitude; non-finite gives 0.
uint32_t LowByte(double whole) {
    if (!std::isfinite(whole)) return 0;
    double r = std::fmod(whole, 256.0);
    // fmod keeps the sign of its first argument, so -1 becomes 255 here.
    if (r < 0) r += 256.0;
    return static_cast<uint32_t>(r) & 0xFFu;
}
}  // namespace

void Colour_MakeRGB(uint8_t triplet[3], uint8_t a, uint8_t b, uint8_t c) {
    triplet[0] = a;
    triplet[1] = b;
    triplet[2] = c;
}

void Colour_MakeBGR(uint8_t triplet[3], uint8_t a, uint8_t b, uint8_t c) {
    triplet[0] = c;
    triplet[1] = b;
    triplet[2] = a;
}

// A triplet made by Colour_MakeBGR from red, green and blue therefore packs into a script colour.
int32_t Colour_ToInt(const uint8_t triplet[3]) { return triplet[0] * 65536 + triplet[1] * 256 + triplet[2]; }

void Colour_IntToHSV(uint8_t hsv[3], int32_t colour) {
    float r = static_cast<float>(colour & 0xFF) / 255.0f;
    float g = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    float b = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    float max = std::fmax(r, std::fmax(g, b));
    float min = std::fmin(r, std::fmin(g, b));
    float delta = max - min;
    float h = 0.0f, s = 0.0f, v = max;
    if (max != 0.0f) {
        s = delta / max;
        // Greys have no hue, and their delta of 0 would be a divisor below.
        if (s != 0.0f) {
            if (r == max) h = 60.0f * (g - b) / delta;
            else if (g == max) h = 120.0f + 60.0f * (b - r) / delta;
            else h = 240.0f + 60.0f * (r - g) / delta;
            // Hues between magenta and red come out negative. Full red and blue without green give
            // -60, hence 300 degrees, stored as 213.
            if (h < 0.0f) h += 360.0f;
        }
    }
    hsv[0] = ToByte(h * 255.0f / 360.0f);
    hsv[1] = ToByte(s * 255.0f);
    hsv[2] = ToByte(v * 255.0f);
}

int32_t Colour_HSVToInt(const uint8_t hsv[3]) {
    float h = static_cast<float>(hsv[0]) * 360.0f / 255.0f;
    // Byte 255 stands for 360 degrees, the same hue as 0; left alone it would give sector 6.
    if (h >= 360.0f) h = 0.0f;
    float s = static_cast<float>(hsv[1]) / 255.0f;
    float v = static_cast<float>(hsv[2]) / 255.0f;
    float red, green, blue;
    if (s == 0.0f) {
        red = green = blue = v;
    } else {
        float hh = h / 60.0f;
        int sector = static_cast<int>(hh);  // h lies in [0, 360), so sector is 0 to 5
        float f = hh - static_cast<float>(sector);
        float p = v * (1.0f - s);
        float q = v * (1.0f - s * f);
        float t = v * (1.0f - s * (1.0f - f));
        switch (sector) {
            case 0: red = v; green = t; blue = p; break;
            case 1: red = q; green = v; blue = p; break;
            case 2: red = p; green = v; blue = t; break;
            case 3: red = p; green = q; blue = v; break;
            case 4: red = t; green = p; blue = v; break;
            default: red = v; green = p; blue = q; break;
        }
    }
    return ToByte(blue * 255.0f) * 65536 + ToByte(green * 255.0f) * 256 + ToByte(red * 255.0f);
}

int32_t Colour_Lerp(int32_t a, int32_t b, float amount) {
    // An amount outside 0 to 1 is not clamped, so a channel may leave the byte range and wrap in
    // LowByte. Halfway between 0 and 255 is 127.5, which rounds to 128; between 0 and 1 it is 0.5,
    // which rounds to 0.
    double keep = static_cast<double>(1.0f - amount);
    uint32_t result = 0;
    for (int k = 0; k < 3; ++k) {
        int shift = 8 * k;
        double ak = static_cast<double>((a >> shift) & 0xFF);
        double bk = static_cast<double>((b >> shift) & 0xFF);
        // nearbyint rounds half to even in the default rounding mode.
        result |= LowByte(std::nearbyint(ak * keep + bk * static_cast<double>(amount))) << shift;
    }
    return static_cast<int32_t>(result);
}
