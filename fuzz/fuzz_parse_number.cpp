// Texts read by parseInt and parseFloat (any text a game hands them: file contents, network
// data, user input): the parses stay inside the text, whatever its bytes, and a decimal text
// that parseFloat reads whole reads back as the same number once printed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "script_objects/JS_Standard.h"
#include "vm/JS_Conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096 || size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const double i = JS_ParseIntText(text.c_str(), data[0] % 40);
    if (!std::isnan(i) && (i != std::trunc(i) || std::fabs(i) > 2147483648.0)) __builtin_trap();
    const double f = JS_ParseFloatText(text.c_str());
    if (std::isinf(f)) __builtin_trap();
    if (std::isfinite(f)) {
        char buffer[64];
        JS_NumberToText(f, buffer, sizeof buffer);
        if (JS_ParseFloatText(buffer) != f) __builtin_trap();
    }
    return 0;
}
