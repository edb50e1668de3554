// printf-style formatting into a string of any length (nothing is cut).
#pragma once

#include <cstdarg>
#include <string>

std::string String_FormatV(const char* format, va_list args);
std::string String_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
