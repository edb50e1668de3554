// Reading the input file of a tool command, with one clear reason when it cannot be read.
#pragma once

#include <string>

// The whole file at path; false with a reason ("is a folder, not a file", the system's text).
bool Tool_ReadText(const std::string& path, std::string& text, std::string& error);
