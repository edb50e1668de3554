// The achievement cache file's reader over hostile bytes: only whole records inside the file are
// taken, and the records written back from them read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "services/Achievement_Queue.h"

namespace {

std::string Write(const std::vector<AchievementPostView>& posts) {
    std::string out;
    for (const AchievementPostView& p : posts) {
        out.append(reinterpret_cast<const char*>(&p.kind), 4);
        out += p.name;
        out.push_back('\0');
        out.append(reinterpret_cast<const char*>(&p.value), 4);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // An exactly-sized copy, so any read past the file's end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    const std::vector<AchievementPostView> posts = Achievement_ParseCache(bytes.data(), bytes.size());
    const std::string written = Write(posts);
    // The records taken are the file's start, whole.
    if (written.size() > size || std::memcmp(written.data(), data, written.size()) != 0) std::abort();
    // What is left is less than one record.
    const size_t rest = size - written.size();
    if (rest >= 9 && std::memchr(data + written.size() + 4, 0, rest - 8) != nullptr) std::abort();
    const std::vector<AchievementPostView> again =
        Achievement_ParseCache(reinterpret_cast<const uint8_t*>(written.data()), written.size());
    if (again.size() != posts.size()) std::abort();
    for (size_t i = 0; i < posts.size(); ++i)
        if (again[i].kind != posts[i].kind || again[i].name != posts[i].name || again[i].value != posts[i].value)
            std::abort();
    return 0;
}
