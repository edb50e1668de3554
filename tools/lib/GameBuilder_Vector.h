// Vector sprite blocks for built games: the data of a vector sprite record of the sprite chunk,
// or of a ".qvs" file beside the game, written from the lines of a description (see
// docs/game-description.md, "Vector sprites").
#pragma once

#include "GameDesc.h"

#include <cstdint>
#include <string>
#include <vector>

// Reads the lines after a `vector` or `qvs` line up to `endvector` and writes the block.
// `words` are those of the opening line (its options: version=, bounds=, tables=). False with a
// reason (the line is the reader's).
bool GameDesc_VectorBlock(const std::vector<std::string>& words, CDescReader& reader, std::vector<uint8_t>* block,
                          std::string* error);
