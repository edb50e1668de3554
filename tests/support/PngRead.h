// Reads PNG files written by the runner through tests/support/png_read.py (zlib and struct
// only), so that the files are checked by a decoder that shares nothing with the engine.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

struct PngImage {
    int width = -1, height = -1;
    std::vector<std::vector<std::string>> rows;  // "RRGGBBAA" words
    const std::string& At(int x, int y) const { return rows.at(static_cast<size_t>(y)).at(static_cast<size_t>(x)); }
};

inline PngImage Png_Read(const std::string& path) {
    PngImage image;
    const std::string command = std::string("python3 ") + KORVANE_SOURCE_DIR + "/tests/support/png_read.py '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return image;
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    if (::pclose(pipe) != 0) return image;
    std::istringstream in(text);
    in >> image.width >> image.height;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        image.rows.push_back(row);
    }
    return image;
}
