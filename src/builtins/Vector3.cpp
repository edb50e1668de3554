/*
 * Hands vector normalising on to Vec3.
 */
#include "builtins/Vector3.h"

// Both arguments are v, so Vec3::Normalise must allow aliasing.
void Vector3::Normalise(Vec3& v) { Vec3::Normalise(v, v); }
