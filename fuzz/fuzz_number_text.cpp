// Texts converted to numbers by the script rules (file contents, network data and user input
// reach this parse through real() and the arithmetic of strings), and numbers back to text:
// the parse must stay inside the text, and every finite number's text must read back as the
// same number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "vm/JS_Conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    double d = JS_StringToNumber(text.c_str());
    if (size >= 8) {
        std::memcpy(&d, data, sizeof d);  // also every bit pattern as a number
    }
    char buffer[256];
    int32_t n = JS_NumberToText(d, buffer, sizeof buffer);
    if (n < 0 || n >= static_cast<int32_t>(sizeof buffer) || buffer[n] != '\0') __builtin_trap();
    if (std::isfinite(d)) {
        double back = JS_StringToNumber(buffer);
        if (!(back == d)) __builtin_trap();
    }
    return 0;
}
