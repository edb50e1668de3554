// PNG files that the runner wrote, read back by the tests' own zlib-and-struct reader (an
// independent decoder): width, height and pixels as RRGGBBAA texts, rows top first.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

struct PngPixels {
    int width = 0, height = 0;
    std::vector<std::string> pixels;
    std::string At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return "";
        const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
        return i < pixels.size() ? pixels[i] : "";
    }
};

inline PngPixels ReadPng(const std::string& path) {
    PngPixels png;
    const std::string cmd =
        "python3 '" + std::string(KORVANE_SOURCE_DIR) + "/tests/graphics/fixtures/png_pixels.py' '" + path + "' 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    if (f == nullptr) return png;
    std::string out;
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(f), 0) << out.substr(0, 400);
    std::istringstream in(out);
    int colourType = 0;
    in >> png.width >> png.height >> colourType;
    EXPECT_EQ(colourType, 6);
    for (std::string p; in >> p;) png.pixels.push_back(p);
    return png;
}
