// The reads of the text-file slots over arbitrary bytes: strings, lines, numbers and the
// line-end and end tests, mixed in the order the input's first byte chooses.
#include "builtins/File_Slots.h"
#include "data/FileHandle.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    uint8_t order = data[0];
    FileHandle* h = FileHandle_OpenMemory(data + 1, static_cast<int32_t>(size - 1));
    if (h == nullptr) __builtin_trap();
    size_t total = 0;
    for (int step = 0; !FileHandle_Eof(h) && step < 1 << 20; ++step) {
        int32_t before = FileHandle_Tell(h);
        switch ((order >> (2 * (step % 4))) & 3) {
            case 0: total += FileSlot_ReadString(h).size(); break;
            case 1: total += FileSlot_ReadLine(h).size(); break;
            case 2: {
                double d = 0.0;
                FileHandle_ReadReal(h, &d);
                break;
            }
            default: (void)FileHandle_Eoln(h); break;
        }
        if (FileHandle_Tell(h) < before) __builtin_trap();
        // A step that made no progress is followed by a line read, which always moves on.
        if (FileHandle_Tell(h) == before) total += FileSlot_ReadLine(h).size();
    }
    if (total > size) __builtin_trap();
    FileHandle_Close(h);
    return 0;
}
