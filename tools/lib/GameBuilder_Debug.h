// The debug-information file of a built game: each code entry's source text (its lines of the
// description, after a "#line N" marker giving the line the text starts on), its line table
// (instruction offset to description line) and the names of the rooms' instances that have
// creation code. docs/debug-information.md gives the layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AsmOutput;

std::vector<uint8_t> GameBuilder_BuildDebugFile(const AsmOutput& assembled, const std::string& assembly,
                                                const std::vector<std::string>& instanceNames);
