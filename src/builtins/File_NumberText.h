// Number texts of the file, INI and JSON built-ins, always in the C library's "C" form whatever
// the process locale: a '.' decimal point, "inf" and "nan" for the non-finite values.
#pragma once

#include <string>

// "%.Nf": every integer digit and exactly N decimals (0 <= N <= 100).
std::string NumberText_Fixed(double d, int decimals);

// "%g", with an exponent of at least three digits ("1e+020"), as games have always seen it.
std::string NumberText_General(double d);

// The C library's text-to-double conversion (leading blanks, sign, decimal or hexadecimal
// digits, "inf", "nan"); 0 for null or a text without a number.
double NumberText_ToReal(const char* text);
