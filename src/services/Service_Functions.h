// The service family of built-ins: the purchase names first, then the family's 342 names
// (virtual keys, achievements, addresses, the system and the device, GUI size, digests, the
// absent services...) and the object runtime's operators last.
#pragma once

// Empties the achievement queue and loads its cache file, then registers the family.
void InitServiceFunctions();

// The last registration step: the store service's names (starting the service first), the push
// names, the service family, then the tablet-shell names.
void InitServiceFamilies();

// The asynchronous phase's first work: the store's answers, then the push events.
void Services_AsyncEvents();
// Forgets the purchases, the pause event and the achievement queue (a fresh process's state).
void Services_ResetProcess();
