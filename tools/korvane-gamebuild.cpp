// korvane-gamebuild DESC.txt -o data.win [-shuffle SEED]: builds a game file from a readable
// description, with the files the description names beside it. -shuffle writes the chunks in a
// shuffled order that a game file may have (SEED: a number other than 0) instead of the order of
// the description's chunk_order directive (by default the table's order).
#include "GameBuilder.h"
#include "GameDesc.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    const char* input = nullptr;
    const char* output = nullptr;
    uint64_t seed = 0;
    const char* const usage = "usage: korvane-gamebuild DESC.txt -o data.win [-shuffle SEED]\n";
    for (int i = 1; i < argc; ++i) {
        int64_t v = 0;
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (std::strcmp(argv[i], "-shuffle") == 0 && i + 1 < argc && GameDesc_Number(argv[i + 1], v) && v != 0) {
            seed = static_cast<uint64_t>(v);
            ++i;
        } else if (input == nullptr && argv[i][0] != '-')
            input = argv[i];
        else {
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
    }
    if (input == nullptr || output == nullptr) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "korvane-gamebuild: cannot read %s\n", input);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    CGameBuilder builder;
    std::string error;
    if (!GameDesc_Parse(text.str(), builder, &error)) {
        std::fprintf(stderr, "korvane-gamebuild: %s: %s\n", input, error.c_str());
        return 1;
    }
    if (seed != 0) builder.shuffleSeed = seed;
    // The output's folder is made when missing (the run script builds into a fresh folder).
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(output).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (!builder.WriteFile(output, &error)) {
        std::fprintf(stderr, "korvane-gamebuild: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
