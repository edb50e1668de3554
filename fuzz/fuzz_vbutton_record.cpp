// The virtual-button record of a game save restored from the bytes, then the same bytes read
// as the virtual-button sections of options.ini.
#include "data/Buffer.h"
#include "foundation/IniFile.h"
#include "runner/Input_VirtualButtons.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    VirtualButtons_Free();
    VirtualButtons_Create();
    std::vector<uint8_t> bytes(data, data + size);
    {
        Buffer_Standard buffer(bytes.data(), static_cast<int32_t>(bytes.size()), 0, 1, false);
        const bool restored = VirtualButtons_Restore(&buffer);
        int32_t count = 0;
        VirtualButton* table = VirtualButtons_Table(&count);
        if (table == nullptr || count != kVirtualButtonSlots) __builtin_trap();
        if (restored) {
            // What was restored saves and restores to the same table.
            std::vector<VirtualButton> before(table, table + count);
            Buffer_Standard out(64, 1, 1);
            VirtualButtons_Save(&out);
            out.Seek(0, 0);
            if (!VirtualButtons_Restore(&out)) __builtin_trap();
            table = VirtualButtons_Table(&count);
            if (std::memcmp(before.data(), table, sizeof(VirtualButton) * before.size()) != 0) __builtin_trap();
        }
    }
    IniFile ini(nullptr, false);
    ini.OpenFromMemory(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    VirtualButtons_Load(&ini);
    VirtualButtons_Update();
    VirtualKey_DeleteAll();
    return 0;
}
