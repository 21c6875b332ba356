// The requested execution level in a program's manifest (the resource Windows reads before it
// starts the program): as the invoker, the highest level available to the user, or
// administrator (Windows asks for elevation before the program runs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The manifest's level names, in the order the option lists them; ended by a null entry.
extern const char* const kExecutionLevels[];

// The manifest with `level` (one of kExecutionLevels) as the value of the level attribute of
// its requestedExecutionLevel element. False with a reason, `manifest` unchanged, when the
// level is unknown or the manifest holds no such element.
bool SetExecutionLevel(std::vector<uint8_t>* manifest, const std::string& level, std::string* error);
