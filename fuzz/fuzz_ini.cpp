// INI text parsing and the reads, changes and text form built on it.
#include "foundation/IniFile.h"
#include "foundation/MemoryManager.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    IniFile ini(nullptr, false);
    ini.OpenFromMemory(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));

    // Walk everything that was parsed and read it back through the lookups.
    for (IniSection* s = ini.Sections(); s != nullptr; s = s->next) {
        for (IniKey* k = s->keys; k != nullptr; k = k->next) {
            // A repeated section header makes a second section of the same name; lookups see
            // the first one only.
            const char* v = ini.ReadString(s->name, k->name, nullptr);
            if (v == nullptr && ini.FindSection(s->name) == s) __builtin_trap();
            (void)ini.ReadInt(s->name, k->name, -1);
        }
    }

    // Use the first bytes as names for changes, then rebuild the text and parse it again.
    std::string name(reinterpret_cast<const char*>(data), size < 8 ? size : 8);
    name = name.c_str();
    ini.WriteString(name.c_str(), name.c_str(), name.c_str());
    (void)ini.ReadString(name.c_str(), name.c_str(), "");
    ini.DeleteKey(name.c_str(), "k");
    if (ini.Sections() != nullptr) ini.DeleteSection(ini.Sections()->name);

    int32_t expected = ini.TextSize();
    char* text = ini.ToString();
    if (expected >= 0 && static_cast<int32_t>(std::strlen(text)) != expected) __builtin_trap();
    IniFile again(nullptr, false);
    again.OpenFromString(text);
    MEM_FREE(text);
    return 0;
}
