// Vector helpers of the built-in library's 3-D family.
#pragma once

#include "foundation/Matrix.h"

struct Vector3 {
    // Scales a 3-float vector to unit length in place.
    static void Normalise(Vec3& v);
};
