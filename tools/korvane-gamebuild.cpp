// korvane-gamebuild: builds a game file from a readable description (docs/game-description.md),
// with the files the description names beside it; lists the description's code with offsets;
// prints the names the runner binds and the built-in families it does not register yet.
#include "EngineNames.h"
#include "GameBuilder.h"
#include "GameDesc.h"
#include "Tool_Input.h"
#include "Tool_Progress.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
const char* const kUsage =
    "usage: korvane-gamebuild DESC.txt -o data.win [-shuffle SEED] [-list]\n"
    "       korvane-gamebuild DESC.txt -list    check the description and list its code with offsets\n"
    "       korvane-gamebuild -names            the built-in functions, variables and constants the runner binds\n"
    "       korvane-gamebuild -unregistered     the built-in families the runner does not register yet\n"
    "       korvane-gamebuild -unavailable      the built-ins the runner registers but does not have yet\n"
    "       korvane-gamebuild -help             this text and the reference of the description format\n"
    "       korvane-gamebuild -version          the version\n"
    "-shuffle SEED writes the chunks in another order a game file may have (SEED: a number other than 0).\n"
    "Exit code: 0 built, 1 a mistake in the description or a file that cannot be read or written, 2 usage.\n";

// Returns the exit code for wrong usage, so main can return the call's result directly.
int Usage() {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
}

// A family is a run of kEngineFunctions from first to first + count, so walking the families
// prints the functions grouped, each with its family's label. A family with count 0 prints
// nothing.
void PrintNames() {
    for (int32_t f = 0; f < kEngineFamilyCount; ++f) {
        const EngineFamily& family = kEngineFamilies[f];
        for (int32_t i = family.first; i < family.first + family.count; ++i)
            std::printf("function %s %d %s\n", kEngineFunctions[i].name, kEngineFunctions[i].argc, family.label);
    }
    for (int32_t i = 0; i < kEngineVariableCount; ++i) std::printf("variable %s\n", kEngineVariables[i]);
    // 17 significant digits are enough for a double to be read back to the same value.
    for (int32_t i = 0; i < kEngineConstantCount; ++i)
        std::printf("constant %s %.17g\n", kEngineConstants[i].name, kEngineConstants[i].value);
}

// One line per family with no registered function, as the README lists them. The high-score
// step registers none by design: it loads the table, whose built-ins are the Interaction
// family's.
void PrintUnregistered() {
    bool any = false;
    for (int32_t f = 0; f < kEngineFamilyCount; ++f) {
        // A family of count 0 owns no entry in kEngineFunctions, which is what makes it
        // unregistered.
        if (kEngineFamilies[f].count != 0 || std::strcmp(kEngineFamilies[f].label, "HighScore") == 0) continue;
        std::printf("- %s\n", EngineNames_FamilyDescription(kEngineFamilies[f].label).c_str());
        any = true;
    }
    if (!any) std::printf("- none: every family registers its built-ins\n");
}
// The built-ins registered on their family's placeholder, one item per family as the README
// lists them, wrapped at 100 columns.
void PrintUnavailable() {
    bool any = false;
    for (int32_t f = 0; f < kEngineFamilyCount; ++f) {
        const EngineFamily& family = kEngineFamilies[f];
        // The label starts the line even before it is known whether the family has an item; the
        // line is dropped below when none was found.
        std::string line = std::string("- ") + family.label + ":";
        bool listed = false;
        for (int32_t i = family.first; i < family.first + family.count; ++i) {
            if (kEngineFunctions[i].available) continue;
            const std::string name = std::string(listed ? ", " : " ") + "`" + kEngineFunctions[i].name + "`";
            // The extra 1 keeps room for the comma that ends a wrapped line. With 88 characters in
            // the line, a piece of 11 still fits (100), while a piece of 12 makes 101 and starts a
            // new line.
            if (line.size() + name.size() + 1 > 100) {
                // When nothing is listed yet the line holds just the label, so it is ended without
                // a comma.
                std::printf("%s%s\n", line.c_str(), listed ? "," : "");
                // The piece was built with its separator in front, two characters after an earlier
                // item and one after the label. It is cut off here because the new line brings its
                // own indent of two spaces.
                line = "  " + name.substr(listed ? 2 : 1);
            } else {
                line += name;
            }
            listed = true;
        }
        if (!listed) continue;
        std::printf("%s\n", line.c_str());
        any = true;
    }
    if (!any) std::printf("- none: every registered built-in is available\n");
}
}  // namespace

int main(int argc, char** argv) {
    const char* input = nullptr;
    const char* output = nullptr;
    uint64_t seed = 0;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        int64_t v = 0;
        if (std::strcmp(argv[i], "-help") == 0 || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s\n%s", kUsage, GameDesc_Reference());
            return 0;
        } else if (std::strcmp(argv[i], "-version") == 0 || std::strcmp(argv[i], "--version") == 0) {
            std::printf("korvane-gamebuild %s\n", KORVANE_VERSION);
            return 0;
        } else if (std::strcmp(argv[i], "-names") == 0 && argc == 2) {
            PrintNames();
            return 0;
        } else if (std::strcmp(argv[i], "-unregistered") == 0 && argc == 2) {
            PrintUnregistered();
            return 0;
        } else if (std::strcmp(argv[i], "-unavailable") == 0 && argc == 2) {
            PrintUnavailable();
            return 0;
        } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            output = argv[++i];
        } else if (std::strcmp(argv[i], "-list") == 0) {
            list = true;
        } else if (std::strcmp(argv[i], "-shuffle") == 0 && i + 1 < argc && GameDesc_Number(argv[i + 1], v) && v != 0) {
            seed = static_cast<uint64_t>(v);
            ++i;
        } else if (input == nullptr && argv[i][0] != '-') {
            input = argv[i];
        } else {
            std::fprintf(stderr, "korvane-gamebuild: unexpected %s\n", argv[i]);
            return Usage();
        }
    }
    // A description alone is not enough: there must be an image to write or a listing to print.
    if (input == nullptr || (output == nullptr && !list)) return Usage();
    std::string text, error;
    if (!Tool_ReadText(input, text, error)) {
        std::fprintf(stderr, "korvane-gamebuild: cannot read %s: %s\n", input, error.c_str());
        return 1;
    }
    CGameBuilder builder;
    std::string listing;
    // Long descriptions take a while: a terminal sees how far the build is.
    Progress_Begin("korvane-gamebuild");
    // The listing is collected only when -list was given; otherwise the parser gets a null
    // pointer.
    if (!GameDesc_Parse(text, builder, &error, list ? &listing : nullptr)) {
        // The progress display is cleared before anything is printed, so that the message does not
        // run into it on a terminal.
        Progress_Clear();
        std::fprintf(stderr, "korvane-gamebuild: %s: %s\n", input, error.c_str());
        return 1;
    }
    Progress_Clear();
    // Warnings go to stderr and leave the exit code alone, so a build with warnings can still
    // return 0. They are shown for a plain -list check too.
    for (const std::string& warning : builder.Warnings())
        std::fprintf(stderr, "korvane-gamebuild: %s: %s\n", input, warning.c_str());
    if (list) std::printf("%s", listing.c_str());
    // Without -o the run ends after the check and the listing, and no folder or file is touched.
    if (output == nullptr) return 0;
    if (seed != 0) builder.shuffleSeed = seed;
    // The output's folder is made when missing (the run script builds into a fresh folder).
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(output).parent_path();
    // A bare name such as data.win has an empty parent and needs no folder. The overload with an
    // error code does not throw for a file system error; the code is not looked at, and the result
    // of WriteFile decides the exit code.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    const bool written = builder.WriteFile(output, &error);
    Progress_Clear();
    if (!written) {
        std::fprintf(stderr, "korvane-gamebuild: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
