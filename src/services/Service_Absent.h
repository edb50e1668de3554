// The service family's names for services this platform does not have (advertising, social
// networks, phone tiles, consoles, matchmaking...): callable so that the same game code runs,
// each answering a fixed value after the argument checks its kind makes. The family's table
// (Service_Functions.cpp) binds them.
#pragma once

#include "vm/Code_Function.h"

namespace absent_services {

// The rows of the absent services, by name; the family's table takes each in its place.
const BuiltinRegistration* Find(const char* name);

}  // namespace absent_services
