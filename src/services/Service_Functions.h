// The service family of built-ins ("Vostrel.." step of the registration). Of it only the object
// runtime's operators exist so far, which the family registers at its end.
#pragma once

void InitServiceFunctions();
