// The checksums and encodings together, and the file-size helper the file digests use.
#pragma once

#include <cstdint>

#include "foundation/Base64.h"
#include "foundation/CRC32.h"
#include "foundation/MD5.h"
#include "foundation/SHA1.h"

// The low 32 bits of a file position (file sizes of the file digests).
inline int32_t File_PositionToInt(int64_t position) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(position)));
}
