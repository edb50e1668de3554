// The high-score file's reader over hostile bytes: nothing is read past the data, and a table
// read from any bytes is written, read back and written again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/Run_Score.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    // An exactly-sized copy, so any read past the file's end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    HighScore_Clear();
    HighScore_Decode(bytes.data(), bytes.size());
    // A long name added on top is kept in the file cut to what the reading takes.
    if (size > 0 && data[size - 1] == 'L') {
        std::string euros;
        for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";
        HighScore_Add(euros.c_str(), 1 << 30);
    }
    const std::vector<uint8_t> saved = HighScore_Encode();
    HighScore_Clear();
    HighScore_Decode(saved.data(), saved.size());
    if (HighScore_Encode() != saved) std::abort();
    return 0;
}
