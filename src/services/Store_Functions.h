// The store service's 80 built-ins. Registering them first starts the service (when the game's
// header gives an app id); while it is not up every one answers its "down" value.
#pragma once

// Starts the service, then registers the family.
void InitSteamFunctions();
