// The "3D.." family of built-ins.
#pragma once

void InitD3DFunctions();
// Frees the models (game end).
void D3D_Shutdown();
