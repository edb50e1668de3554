// The "Resource.." family of built-ins (the font rows so far).
#pragma once

void InitResourceFunctions();
