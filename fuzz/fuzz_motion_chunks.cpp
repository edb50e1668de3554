// The motion and background chunks over arbitrary bytes: the first byte chooses the loader (PATH,
// TMLN or BGND), the rest is both the game file and the chunk's payload, so that every offset the
// records hold points back into the same bytes. What loaded is then read the way the runner
// reads it: positions along every path, the moments around a few positions, every background's
// name and size.
#include "Fuzz_Quiet.h"
#include "drawing/Background_Class.h"
#include "foundation/Console.h"
#include "foundation/GameFile_Reader.h"
#include "graphics/TPage.h"
#include "runner/Path_Class.h"
#include "runner/TimeLine_Class.h"
#include "runner/Runner_Globals.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
FuzzQuietConsole s_quiet;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_bHeadless = true;
    g_pRunnerLog = &s_quiet;
    g_pUserConsole = &s_quiet;
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t which = data[0] % 3;
    std::vector<uint8_t> bytes(data + 1, data + size);
    const CGameFileReader file(bytes.data(), bytes.size());
    GameFileChunk chunk{};
    std::memcpy(chunk.tag, which == 1 ? "TMLN" : which == 2 ? "BGND" : "PATH", 4);
    std::memcpy(chunk.tagText, chunk.tag, 4);
    chunk.payloadOffset = 0;
    chunk.size = static_cast<uint32_t>(bytes.size());
    chunk.payload = bytes.data();
    GameFile_ClearError();
    if (which == 1) {
        if (TimeLine_Load(file, chunk))
            for (int32_t i = 0; i < TimeLine_Count(); ++i)
                if (const CTimeLine* t = TimeLine_Get(i))
                    for (double p : {-1.0, 0.0, 10.5, 1e9}) {
                        const int32_t first = t->FirstMomentFrom(p), last = t->LastMomentUpTo(p);
                        if (first < 0 || first > t->GetMomentCount() || last < -1 || last >= t->GetMomentCount())
                            __builtin_trap();
                    }
        TimeLine_FreeAll();
    } else if (which == 0) {
        if (Path_Load(file, chunk))
            for (int32_t i = 0; i < Path_Count(); ++i)
                if (const CPath* p = Path_Get(i))
                    for (double f : {0.0, 0.25, 0.5, 0.999, 1.0}) p->GetX(f);
        Path_FreeAll();
    } else {
        if (Background_Load(file, chunk))
            for (int32_t i = 0; i < Background_Count(); ++i) {
                const CBackground* b = Background_Get(i);
                if (Background_GetName(i) == nullptr || (b == nullptr) == Background_Exists(i)) __builtin_trap();
                // A page entry the record names lies whole inside the file's bytes.
                if (b != nullptr && b->entry != nullptr) {
                    const auto* at = reinterpret_cast<const uint8_t*>(b->entry);
                    if (at < bytes.data() || at + sizeof(*b->entry) > bytes.data() + bytes.size()) __builtin_trap();
                }
            }
        Background_Clear();
    }
    return 0;
}
