// The store's answers over hostile text: byte 0 picks the answer (product details, purchase,
// consume, status, restore) and the store state's history, the rest is the answer's JSON. Every
// answer is handled into its event map and the tables stay consistent.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Fuzz_Quiet.h"
#include "data/DS_Table.h"
#include "services/IAP_Functions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    Fuzz_QuietHeadless();
    IAP_Reset();
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.c_str();
    const int kind = data[0] % 5;
    // The store first answers its activation: available (the requests then run) or not.
    IAP_PostStatus((data[0] & 0x80) != 0 ? 0 : -1);
    IAP_ProcessEvents();
    switch (kind) {
    case 0: IAP_PostProductDetails(text.c_str()); break;
    case 1: IAP_PostPurchase(text.c_str()); break;
    case 2: IAP_PostConsume(text.c_str()); break;
    case 3: IAP_PostStatus(static_cast<int32_t>(data[0] >> 3) - 8); break;
    default: IAP_PostRestoreResult(static_cast<int32_t>(data[0])); break;
    }
    // Twice: a second answer of the same text meets the tables the first one changed.
    if ((data[0] & 0x40) != 0) IAP_PostPurchase(text.c_str());
    IAP_ProcessEvents();
    const int32_t state = IAP_StoreState();
    if (state < -2 || state > 3) std::abort();
    Ds_DestroyAll();
    return 0;
}
