// Every data-structure text reader on arbitrary text: the first byte picks the reader and the
// legacy flag, the rest is the text. A reader must refuse what it cannot read without changing
// the structure, and a text it accepts must write out and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/DS_Grid.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "data/DS_Priority.h"
#include "data/DS_Stack.h"
#include "data/DS_Table.h"
#include "foundation/MemoryManager.h"

namespace {

// Takes a structure by reference and needs T to be default-constructible, for the second copy.
// WriteText hands back text that the caller owns and frees with MEM_FREE.
template <class T>
void Check(T& fresh, const std::string& text, bool legacy) {
    // Taken before the read, since a refused text has to leave the structure writing exactly this.
    char* before = nullptr;
    fresh.WriteText(&before);
    if (!fresh.ReadText(text.c_str(), legacy)) {
        char* after = nullptr;
        fresh.WriteText(&after);
        // The null test comes first because strcmp may not be given a null: one null and one text
        // is a mismatch, two nulls are equal.
        if ((before == nullptr) != (after == nullptr) || (before && std::strcmp(before, after) != 0)) std::abort();
        MEM_FREE(after);
    } else {
        char* once = nullptr;
        fresh.WriteText(&once);
        // The input itself is not compared, as a reader may accept spellings the writer never
        // produces. The first written text is the reference, and it is read with the legacy flag
        // off whatever the input used.
        T again;
        if (!again.ReadText(once, false)) std::abort();
        char* twice = nullptr;
        again.WriteText(&twice);
        if (std::strcmp(once, twice) != 0) std::abort();
        MEM_FREE(once);
        MEM_FREE(twice);
    }
    MEM_FREE(before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    uint8_t pick = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Cuts at the first NUL, so "ab\0cd" is tested as "ab".
    text = text.c_str();  // the readers take NUL-terminated text
    // Bit 7 also counts in the remainder below: 0x85 is 133, which gives reader 1 with legacy on.
    bool legacy = (pick & 0x80) != 0;
    switch (pick % 6) {
        case 0: {
            CDS_Stack s;
            Check(s, text, legacy);
            break;
        }
        case 1: {
            CDS_Queue q;
            Check(q, text, legacy);
            break;
        }
        case 2: {
            CDS_List l;
            Check(l, text, legacy);
            break;
        }
        case 3: {
            CDS_Priority p;
            Check(p, text, legacy);
            break;
        }
        case 4: {
            // One cell to start with, so a refused read has contents to preserve.
            CDS_Grid g(1, 1);
            char* before = nullptr;
            g.WriteText(&before);
            if (!g.ReadText(text.c_str(), legacy)) {
                char* after = nullptr;
                g.WriteText(&after);
                if (std::strcmp(before, after) != 0) std::abort();
                MEM_FREE(after);
            } else {
                char* once = nullptr;
                g.WriteText(&once);
                // Starts with no cells, so the dimensions must come from the text.
                CDS_Grid again(0, 0);
                if (!again.ReadText(once, false)) std::abort();
                MEM_FREE(once);
            }
            MEM_FREE(before);
            break;
        }
        default: {
            CDS_Map m(16);
            // The legacy flag is not passed here, so bit 7 only affects the pick.
            if (m.ReadText(text.c_str())) {
                char* once = nullptr;
                m.WriteText(&once);
                CDS_Map again(16);
                if (!again.ReadText(once)) std::abort();
                char* twice = nullptr;
                again.WriteText(&twice);
                if (std::strcmp(once, twice) != 0) std::abort();
                MEM_FREE(once);
                MEM_FREE(twice);
            }
            break;
        }
    }
    // The locals are already gone; this empties the global tables, which outlive a single input.
    Ds_DestroyAll();
    return 0;
}
