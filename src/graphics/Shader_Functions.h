// The "Shaders.." family of built-ins.
#pragma once

void InitShaderFunctions();
