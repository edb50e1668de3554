// Atlas texts: lines of "page <file> [<width> <height>]" and "region <name> <x> <y> <width>
// <height>" (each region on the page above it); blank lines and lines starting with "#" are
// skipped.
#include "drawing/skeleton/Skeleton.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Splits one line into words separated by spaces or tabs.
std::vector<std::string> Words(const char* begin, const char* end) {
    std::vector<std::string> words;
    const char* p = begin;
    while (p < end) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
        const char* start = p;
        while (p < end && *p != ' ' && *p != '\t' && *p != '\r') ++p;
        if (p > start) words.emplace_back(start, p);
    }
    return words;
}

bool Int(const std::string& word, int32_t* out) {
    if (word.empty() || word.size() > 10) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < 0 || v > 1000000) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// A page name stays inside the atlas's folder: relative, without a ".." part.
bool SafePageName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

CSkelAtlas::~CSkelAtlas() {
    if (m_disposePages && m_host.disposePageTexture != nullptr)
        for (SkelAtlasPage& p : pages) m_host.disposePageTexture(m_host.user, p);
}

bool CSkelAtlas::Parse(const char* text, size_t length, const char* folder, const SkelAtlasHost& host,
                       std::string* error) {
    pages.clear();
    regions.clear();
    std::vector<SkelAtlasPage> readPages;
    std::vector<SkelAtlasRegion> readRegions;
    const char* p = text;
    const char* end = text + length;
    int32_t lineNumber = 0;
    auto fail = [&](const char* what, const std::string& detail) {
        *error = std::string(what) + " at line " + std::to_string(lineNumber) + (detail.empty() ? "" : ": " + detail);
        return false;
    };
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (lineEnd == nullptr) lineEnd = end;
        ++lineNumber;
        if (std::memchr(p, '\0', static_cast<size_t>(lineEnd - p)) != nullptr)
            return fail("atlas text holds a NUL", "");
        const std::vector<std::string> w = Words(p, lineEnd);
        p = lineEnd + 1;
        if (w.empty() || w[0][0] == '#') continue;
        if (w[0] == "page") {
            SkelAtlasPage page;
            if (w.size() != 2 && w.size() != 4) return fail("atlas page line needs a name and maybe a size", "");
            if (!SafePageName(w[1])) return fail("atlas page name is not a relative path inside the folder", w[1]);
            page.name = w[1];
            if (w.size() == 4 && (!Int(w[2], &page.width) || !Int(w[3], &page.height)))
                return fail("atlas page size is not two whole numbers", w[1]);
            readPages.push_back(page);
        } else if (w[0] == "region") {
            if (readPages.empty()) return fail("atlas region before any page", w.size() > 1 ? w[1] : "");
            SkelAtlasRegion r;
            if (w.size() != 6 || !Int(w[2], &r.x) || !Int(w[3], &r.y) || !Int(w[4], &r.width) || !Int(w[5], &r.height))
                return fail("atlas region line needs a name, x, y, width and height", w.size() > 1 ? w[1] : "");
            r.name = w[1];
            r.page = static_cast<int32_t>(readPages.size()) - 1;
            readRegions.push_back(r);
        } else {
            return fail("unknown atlas line", w[0]);
        }
    }
    if (readPages.empty()) {
        *error = "atlas has no page";
        return false;
    }
    pages = std::move(readPages);
    regions = std::move(readRegions);
    m_host = host;
    m_disposePages = true;
    const std::string prefix = folder != nullptr ? folder : "";
    for (SkelAtlasPage& page : pages)
        if (host.createPageTexture != nullptr) host.createPageTexture(host.user, page, (prefix + page.name).c_str());
    for (SkelAtlasRegion& r : regions) {
        const SkelAtlasPage& page = pages[static_cast<size_t>(r.page)];
        if (page.width <= 0 || page.height <= 0) continue;
        r.u = static_cast<float>(r.x) / static_cast<float>(page.width);
        r.v = static_cast<float>(r.y) / static_cast<float>(page.height);
        r.u2 = static_cast<float>(r.x + r.width) / static_cast<float>(page.width);
        r.v2 = static_cast<float>(r.y + r.height) / static_cast<float>(page.height);
    }
    return true;
}

void CSkelAtlas::MakeSingle(const char* regionName, int32_t texture, int32_t pageWidth, int32_t pageHeight, float u,
                            float v, float u2, float v2, int32_t regionWidth, int32_t regionHeight,
                            const SkelAtlasHost* host) {
    pages.assign(1, SkelAtlasPage{});
    pages[0].name = regionName;
    pages[0].width = pageWidth;
    pages[0].height = pageHeight;
    pages[0].texture = texture;
    SkelAtlasRegion r;
    r.name = regionName;
    r.width = regionWidth;
    r.height = regionHeight;
    r.u = u;
    r.v = v;
    r.u2 = u2;
    r.v2 = v2;
    regions.assign(1, r);
    m_host = host != nullptr ? *host : SkelAtlasHost{};
    m_disposePages = host != nullptr;
}

const SkelAtlasRegion* CSkelAtlas::FindRegion(const std::string& name) const {
    for (const SkelAtlasRegion& r : regions)
        if (r.name == name) return &r;
    return nullptr;
}
