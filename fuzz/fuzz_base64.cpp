// Base64 decoding of hostile text. Byte 0 picks a small output capacity to test the bound; the
// rest is the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    int32_t smallCapacity = data[0] % 16;
    std::unique_ptr<char[]> text(new char[size]);
    std::memcpy(text.get(), data + 1, size - 1);
    text[size - 1] = '\0';
    int32_t textLength = static_cast<int32_t>(std::strlen(text.get()));

    // Exactly-sized outputs, so any write past the capacity is caught.
    int32_t capacity = Base64_DecodeCapacity(textLength);
    std::unique_ptr<uint8_t[]> out(new uint8_t[capacity]);
    int32_t n = Base64_Decode(text.get(), capacity, out.get(), true);
    if (n < 0 || n > capacity - 1) std::abort();

    std::unique_ptr<uint8_t[]> tiny(new uint8_t[smallCapacity + 1]);
    int32_t m = Base64_Decode(text.get(), smallCapacity, tiny.get(), true);
    if (m > (smallCapacity > 0 ? smallCapacity - 1 : 0)) std::abort();
    if (m > 0 && std::memcmp(tiny.get(), out.get(), m) != 0) std::abort();

    // Encoding the decoded bytes and decoding again gives the same bytes.
    std::unique_ptr<char[]> encoded(new char[4 * ((n + 2) / 3) + 1]);
    Base64_Encode(out.get(), n, encoded.get());
    int32_t cap2 = Base64_DecodeCapacity(static_cast<int32_t>(std::strlen(encoded.get())));
    std::unique_ptr<uint8_t[]> back(new uint8_t[cap2]);
    if (Base64_Decode(encoded.get(), cap2, back.get(), false) != n) std::abort();
    if (n > 0 && std::memcmp(back.get(), out.get(), n) != 0) std::abort();
    return 0;
}
