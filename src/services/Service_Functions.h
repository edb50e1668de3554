// The service family of built-ins ("Vostrel.." step of the registration). Of it only the virtual
// keys, the display names (GUI size, application surface) and the object runtime's operators
// exist so far; the operators come at the family's end.
#pragma once

void InitServiceFunctions();
