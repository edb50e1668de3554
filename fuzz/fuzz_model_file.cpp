// The 3-D model text file: any bytes read as a model, which either loads whole or leaves the
// model empty; a model that loads writes a text that reads back to the same commands.
#include "graphics/Model3D.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const int32_t model = Model3D_Create();
    const bool ok = Model3D_FromText(model, reinterpret_cast<const char*>(data), size);
    if (!ok && Model3D_CommandCount(model) != 0) __builtin_trap();
    if (ok) {
        const std::string text = Model3D_ToText(model);
        const int32_t again = Model3D_Create();
        if (!Model3D_FromText(again, text.data(), text.size())) __builtin_trap();
        if (Model3D_CommandCount(again) != Model3D_CommandCount(model)) __builtin_trap();
        for (int32_t i = 0; i < Model3D_CommandCount(model); ++i)
            if (Model3D_Command(again, i)->kind != Model3D_Command(model, i)->kind) __builtin_trap();
    }
    Model3D_FreeAll();
    return 0;
}
