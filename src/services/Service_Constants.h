// The named constants of the platform services: operating systems, devices, browsers,
// achievements, asset and data-structure kinds, social login modes.
#pragma once

// Adds them to the constant table (called at the end of Constant_InitBuiltins).
void InitServiceConstants();
