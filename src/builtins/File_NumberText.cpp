/*
 * Formatting goes through std::to_chars, which ignores the process locale, and parsing through
 * strtod_l with a "C" locale that is built on first use and then kept.
 */
#include "builtins/File_NumberText.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

std::string NumberText_Fixed(double d, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 100) decimals = 100;
    // The largest double has 309 integer digits.
    char buffer[330 + 100];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, decimals);
    return std::string(buffer, r.ec == std::errc() ? r.ptr : buffer);
}

std::string NumberText_General(double d) {
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::general, 6);
    std::string text(buffer, r.ec == std::errc() ? r.ptr : buffer);
    size_t e = text.find('e');
    // Pads the exponent with zeros after its sign: "1e+20" has two digits from index 3, so one '0'
    // goes in there and gives "1e+020". Texts without an 'e', such as "inf", pass unchanged.
    if (e != std::string::npos && e + 2 <= text.size()) {
        size_t digits = e + 2;  // after 'e' and its sign
        while (text.size() - digits < 3) text.insert(digits, 1, '0');
    }
    return text;
}

double NumberText_ToReal(const char* text) {
    if (text == nullptr) return 0.0;
    return strtod_l(text, nullptr, CLocale());
}
