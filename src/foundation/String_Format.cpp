/*
 * Formats in two passes, measuring first and then writing into a string of exactly that length; a
 * null format or a formatting error gives an empty string.
 */
#include "foundation/String_Format.h"

#include <cstdio>

std::string String_FormatV(const char* format, va_list args) {
    if (format == nullptr) return std::string();
    va_list measure;
    // vsnprintf uses up the list it is given, so the measuring pass needs its own copy.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return std::string();
    std::string out(static_cast<size_t>(length), '\0');
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

std::string String_Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = String_FormatV(format, args);
    va_end(args);
    return out;
}
