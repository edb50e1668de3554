// The "Graphic.." family of built-ins.
#pragma once

#include <cstdint>

struct RValue;

void InitGraphicsFunctions();

// Makes result (which holds the real 0) an array of one row holding the n values as reals.
void Array_Create1D(RValue* result, int32_t n, const double* values);
