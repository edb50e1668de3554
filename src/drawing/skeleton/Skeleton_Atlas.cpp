// Atlas texts as the skeleton tool writes them: pages separated by blank lines; a page is its
// image's file name alone on a line, its settings ("size: W,H", "format:", "filter:", "repeat:",
// any of them left out), then its regions, each its name alone on a line followed by indented
// settings ("rotate:", "xy:", "size:", "orig:", "offset:", "index:", "split:", "pad:"). Spaces
// after colons and commas are optional and lines may end in CR LF.
#include "drawing/skeleton/Skeleton.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The bound also keeps later sums small: a region's x plus its width is at most 2000000, well
// inside an int32_t.
constexpr long kLargest = 1000000;

// Counting the carriage return as a blank is what lets Trim clean lines ending in CR LF. The line
// feed is missing because Parse splits on it.
bool Space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A range of blanks only, or an empty one, gives an empty string.
std::string Trim(const char* begin, const char* end) {
    while (begin < end && Space(*begin)) ++begin;
    while (end > begin && Space(end[-1])) --end;
    return std::string(begin, end);
}

// Whole numbers separated by commas, as many as asked for; false when the text holds other
// things, another count, or a number beyond a million either way.
bool Ints(const std::string& text, int32_t* out, size_t count) {
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t end = text.find(',', at);
        // A comma must follow each number but the last. Asked for two, "10,20" passes, "10" fails
        // on the first number and "10,20,30" on the second.
        if ((end == std::string::npos) != (i + 1 == count)) return false;
        if (end == std::string::npos) end = text.size();
        const std::string word = Trim(text.data() + at, text.data() + end);
        // Eight characters are enough for "-1000000", the longest plain number within the limit.
        if (word.empty() || word.size() > 8) return false;
        char* stop = nullptr;
        errno = 0;
        const long v = std::strtol(word.c_str(), &stop, 10);
        // Text left after the digits, as in "12px", is refused. Numbers before the faulty one are
        // already in out by then, so callers should use out only on success.
        if (errno != 0 || *stop != '\0' || v < -kLargest || v > kLargest) return false;
        out[i] = static_cast<int32_t>(v);
        at = end + 1;
    }
    return true;
}

// A page name stays inside the atlas's folder: relative, without a ".." part.
bool SafePageName(const std::string& name) {
    // Refusing a colon anywhere also rules out names that start with a drive, such as "C:".
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
    size_t start = 0;
    // Each part between slashes of either kind is compared as a whole, so "a/../b" is refused
    // while "a..b" passes. The loop runs once more for an empty part after a closing slash and
    // then stops.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// Only size is stored by Parse; the other keys are listed so that their lines are skipped and not
// taken for region names.
bool PageSetting(const std::string& key) {
    return key == "size" || key == "format" || key == "filter" || key == "repeat" || key == "pma";
}

}  // namespace

CSkelAtlas::~CSkelAtlas() {
    // The host was copied into m_host, so its callback and user pointer must stay valid as long as
    // the atlas does.
    if (m_disposePages && m_host.disposePageTexture != nullptr)
        for (SkelAtlasPage& p : pages) m_host.disposePageTexture(m_host.user, p);
}

bool CSkelAtlas::Parse(const char* text, size_t length, const char* folder, const SkelAtlasHost& host,
                       std::string* error) {
    pages.clear();
    regions.clear();
    // Reading goes into local lists that are moved into the atlas only when the whole text has
    // passed. A failure therefore leaves the atlas without pages or regions and asks the host for
    // no texture. It also writes to error, which must not be null.
    std::vector<SkelAtlasPage> readPages;
    std::vector<SkelAtlasRegion> readRegions;
    // Per region: whether its xy and size were given.
    std::vector<uint8_t> placed;
    const char* p = text;
    const char* end = text + length;
    int32_t lineNumber = 0;
    bool pageNext = true;     // the next line that is not blank names a page
    bool regionOpen = false;  // a region of the current page takes indented settings
    auto fail = [&](const char* what, const std::string& detail) {
        *error = std::string(what) + " at line " + std::to_string(lineNumber) + (detail.empty() ? "" : ": " + detail);
        return false;
    };
    while (p < end) {
        // The text is bounded by length and needs no terminator; a last line without a line feed
        // ends at end.
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (lineEnd == nullptr) lineEnd = end;
        ++lineNumber;
        if (std::memchr(p, '\0', static_cast<size_t>(lineEnd - p)) != nullptr)
            return fail("atlas text holds a NUL", "");
        const char* lineStart = p;
        p = lineEnd + 1;
        const std::string line = Trim(lineStart, lineEnd);
        // A blank line closes the page and its open region; several in a row do no more than one.
        if (line.empty()) {
            pageNext = true;
            regionOpen = false;
            continue;
        }
        if (pageNext) {
            if (!SafePageName(line)) return fail("atlas page name is not a relative path inside the folder", line);
            SkelAtlasPage page;
            page.name = line;
            readPages.push_back(page);
            pageNext = false;
            regionOpen = false;
            continue;
        }
        // Indentation is read from the raw line because Trim has already removed it from line.
        const bool indented = *lineStart == ' ' || *lineStart == '\t';
        const size_t colon = line.find(':');
        const std::string key = colon == std::string::npos ? "" : Trim(line.data(), line.data() + colon);
        const std::string value =
            colon == std::string::npos ? "" : Trim(line.data() + colon + 1, line.data() + line.size());
        if (!indented) {
            // Page settings count only before the page's first region. After that, an unindented
            // line starts a new region even if it reads like a setting.
            if (!regionOpen && colon != std::string::npos && PageSetting(key)) {
                if (key == "size") {
                    int32_t size[2];
                    if (!Ints(value, size, 2) || size[0] < 0 || size[1] < 0)
                        return fail("atlas page size is not two whole numbers", value);
                    readPages.back().width = size[0];
                    readPages.back().height = size[1];
                }
                continue;
            }
            SkelAtlasRegion r;
            r.name = line;
            // The first line that isn't blank always names a page, so there is at least one here
            // and the index is never negative.
            r.page = static_cast<int32_t>(readPages.size()) - 1;
            readRegions.push_back(r);
            // Stays parallel to readRegions, one entry each, since the check after the loop walks
            // both by the same index.
            placed.push_back(0);
            regionOpen = true;
            continue;
        }
        if (!regionOpen) return fail("atlas setting before any region", line);
        if (colon == std::string::npos) return fail("atlas region setting is not \"name: value\"", line);
        SkelAtlasRegion& r = readRegions.back();
        std::string setting = key;
        setting += ": ";
        setting += value;
        int32_t v[4];
        if (key == "rotate") {
            if (value == "true")
                r.rotate = true;
            else if (value == "false")
                r.rotate = false;
            else
                return fail("atlas rotate is neither true nor false", value);
        } else if (key == "xy" || key == "size" || key == "orig") {
            if (!Ints(value, v, 2) || v[0] < 0 || v[1] < 0)
                return fail("atlas region setting is not two whole numbers", setting);
            if (key == "xy") {
                r.x = v[0];
                r.y = v[1];
                // Bit 1 stands for xy, 2 for size and 4 for orig, whatever order they come in.
                placed.back() |= 1;
            } else if (key == "size") {
                r.width = v[0];
                r.height = v[1];
                placed.back() |= 2;
            } else {
                r.originalWidth = v[0];
                r.originalHeight = v[1];
                placed.back() |= 4;
            }
        } else if (key == "offset") {
            // Unlike xy, size and orig, an offset may be negative.
            if (!Ints(value, v, 2)) return fail("atlas region setting is not two whole numbers", setting);
            r.offsetX = v[0];
            r.offsetY = v[1];
        } else if (key == "index") {
            if (!Ints(value, v, 1) || v[0] < -1) return fail("atlas region index is not a whole number", value);
            r.index = v[0];
        } else if (key == "split" || key == "pad") {
            // The four numbers are checked but not kept.
            if (!Ints(value, v, 4)) return fail("atlas region setting is not four whole numbers", setting);
        }
        // Settings of other names are for other tools.
    }
    if (readPages.empty()) {
        *error = "atlas has no page";
        return false;
    }
    for (size_t i = 0; i < readRegions.size(); ++i) {
        SkelAtlasRegion& r = readRegions[i];
        // The mask 3 joins the bits of xy and size, so a region with only one of them is refused.
        if ((placed[i] & 3) != 3) {
            *error = "atlas region has no xy and size: " + r.name;
            return false;
        }
        // Without orig, the original size is taken to be the packed size. This waits until all
        // lines are read because size may come after other settings.
        if ((placed[i] & 4) == 0) {
            r.originalWidth = r.width;
            r.originalHeight = r.height;
        }
    }
    pages = std::move(readPages);
    regions = std::move(readRegions);
    m_host = host;
    m_disposePages = true;
    // The folder is joined to the page name as it stands, so it must bring its own closing slash:
    // "skins/" and "a.png" give "skins/a.png".
    const std::string prefix = folder != nullptr ? folder : "";
    for (SkelAtlasPage& page : pages)
        if (host.createPageTexture != nullptr) host.createPageTexture(host.user, page, (prefix + page.name).c_str());
    for (SkelAtlasRegion& r : regions) {
        const SkelAtlasPage& page = pages[static_cast<size_t>(r.page)];
        // A page without a size would mean dividing by zero, so its regions keep their initial
        // texture coordinates. Sizes are looked at only after the host's callback has run for each
        // page.
        if (page.width <= 0 || page.height <= 0) continue;
        // A turned region covers height by width pixels of its page.
        const int32_t w = r.rotate ? r.height : r.width, h = r.rotate ? r.width : r.height;
        // On a 256 by 128 page, a turned region at 64,32 with width 32 and height 16 covers 16 by
        // 32 pixels: u is 0.25, v 0.25, u2 80/256 = 0.3125 and v2 64/128 = 0.5.
        r.u = static_cast<float>(r.x) / static_cast<float>(page.width);
        r.v = static_cast<float>(r.y) / static_cast<float>(page.height);
        r.u2 = static_cast<float>(r.x + w) / static_cast<float>(page.width);
        r.v2 = static_cast<float>(r.y + h) / static_cast<float>(page.height);
    }
    return true;
}

void CSkelAtlas::MakeSingle(const char* regionName, int32_t texture, int32_t pageWidth, int32_t pageHeight, float u,
                            float v, float u2, float v2, int32_t regionWidth, int32_t regionHeight,
                            const SkelAtlasHost* host) {
    // Builds an atlas of one page and one region around an existing texture, without any text. The
    // texture coordinates are stored as the caller gives them, not worked out from the sizes. The
    // name goes to both page and region and must not be null.
    pages.assign(1, SkelAtlasPage{});
    pages[0].name = regionName;
    pages[0].width = pageWidth;
    pages[0].height = pageHeight;
    pages[0].texture = texture;
    SkelAtlasRegion r;
    r.name = regionName;
    r.width = r.originalWidth = regionWidth;
    r.height = r.originalHeight = regionHeight;
    r.u = u;
    r.v = v;
    r.u2 = u2;
    r.v2 = v2;
    regions.assign(1, r);
    m_host = host != nullptr ? *host : SkelAtlasHost{};
    // Passing a host hands the texture over, to be disposed of through it by the destructor.
    // Without one the caller keeps that duty.
    m_disposePages = host != nullptr;
}

const SkelAtlasRegion* CSkelAtlas::FindRegion(const std::string& name) const {
    // Names must match exactly, and among regions sharing a name the first in the list wins. The
    // pointer leads into regions, so another Parse or MakeSingle makes it invalid.
    for (const SkelAtlasRegion& r : regions)
        if (r.name == name) return &r;
    return nullptr;
}
