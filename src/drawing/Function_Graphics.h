// The "Graphic.." family of built-ins.
#pragma once

void InitGraphicsFunctions();
