/*
 * Reads the text lines of a vector sprite and writes the binary block for it: shapes and bitmaps,
 * frames that place them, and collision masks. Reading comes first and fills plain structures;
 * writing starts only after "endvector", because counts stand in front of the data they describe.
 * Many lines act on what was opened last: a fill or mesh goes to the newest part of the newest
 * shape, a placement to the newest frame. Lengths given in pixels are held in twips, 20 to the
 * pixel. Little-endian words make up the output, with byte data padded to whole words.
 */
#include "GameBuilder_Vector.h"

#include "GameBuilder_Graphics.h"

#include "foundation/Stream.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Vertices and normals are flat x, y lists, triangles are index triples and edges index pairs, so
// WriteMesh divides the sizes by 2 or 3 to get counts. The fields starting with "line" hold the
// same data for the outline.
struct Mesh {
    int32_t fill = -1, line = -1;
    std::vector<float> verts, lineVerts, normals, lineNormals;  // twips
    std::vector<int32_t> tris, lineTris, edges, lineEdges;
};

// One fill. Type 1 uses the colour, type 2 the gradient kind, matrix and stops, and type 3 the
// bitmap kind, id and matrix. Other types are written as the bare type word. Colours are already
// in the block's byte order.
struct Style {
    int32_t type = 1;
    uint32_t colour = 0;
    int32_t kind = 0;  // gradient kind or bitmap fill kind
    int32_t bitmapId = 0;
    float matrix[6] = {1, 0, 0, 0, 1, 0};
    std::vector<std::pair<int32_t, uint32_t>> stops;
};

// A group of meshes together with the fill and line tables written in front of them.
struct Part {
    std::vector<Style> fills;
    std::vector<uint32_t> lines;
    std::vector<Mesh> meshes;
};

// Type 1 is a shape and uses the parts; type 2 is a bitmap and uses the size and the three data
// strings: pixels, packed alpha and palette. Any other type is stored as type and id alone.
struct Item {
    int32_t type = 1, id = 0;
    std::vector<Part> parts;
    int32_t bitmapType = 0, width = 0, height = 0;
    std::string data[3];
};

// One item shown in a frame, starting from an identity matrix in the order a, c, tx, b, d, ty.
struct Placed {
    int32_t present = 1, item = 0, depth = 0, clip = 0;
    int32_t multiply[4] = {256, 256, 256, 256}, add[4] = {};
    float matrix[6] = {1, 0, 0, 0, 1, 0};  // tx, ty in twips
};

// Bounds are in twips, in the order the description gives them: left, right, top, bottom.
struct Frame {
    float bounds[4] = {};
    std::vector<Placed> items;
};

// Grows a byte vector that is finally moved out to the caller. Number writes add four bytes and
// Bytes pads, so every write starts on a four-byte boundary.
class Writer {
public:
    std::vector<uint8_t> out;
    void U32(uint32_t v) {
        // Lowest byte first, whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float f) {
        uint32_t v = 0;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Bytes(const std::string& b) {
        // The zeros that follow bring the whole output to a multiple of four: 5 bytes of data get
        // 3 zeros. The length written before the data does not count them.
        out.insert(out.end(), b.begin(), b.end());
        while (out.size() % 4 != 0) out.push_back(0);
    }
};

// 0xAARRGGBB as the block's colour word (bytes red, green, blue, alpha).
uint32_t ColourWord(uint32_t c) { return (c & 0xFF000000u) | ((c >> 16) & 0xFFu) | (c & 0xFF00u) | (c & 0xFFu) << 16; }

// Splits at commas and wants a full number in every place, so "1,,2", "1," and an empty text all
// fail. On failure the output holds just the numbers read so far.
bool Numbers(const std::string& text, std::vector<double>& out) {
    out.clear();
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (word.empty()) return false;
        int64_t n = 0;
        // Hexadecimal words, such as colours, go through the integer reader; the rest is read as
        // floating point.
        if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
            if (!GameDesc_Number(word, n)) return false;
            out.push_back(static_cast<double>(n));
        } else {
            char* end = nullptr;
            const double d = std::strtod(word.c_str(), &end);
            // Rejects a word with no number in it as well as one with something left over, such as
            // "12px".
            if (end == word.c_str() || *end != '\0') return false;
            out.push_back(d);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// Tests the prefix only and hands back the rest, possibly empty. Callers check the value in the
// same condition, so a known key with a bad value falls through to their error branch.
bool Option(const std::string& word, const char* key, std::string& value) {
    const size_t n = std::strlen(key);
    if (word.compare(0, n, key) != 0) return false;
    value = word.substr(n);
    return true;
}

bool ReadFile(const std::string& path, std::string& out) {
    // Binary mode keeps the bytes from being changed by line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string Deflate(const std::string& bytes) {
    CStream source(static_cast<int32_t>(bytes.size()));
    source.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Writing leaves the position at the end, so the source is rewound before it is packed. The
    // position of the packed stream afterwards serves as its length.
    source.SetPosition(0);
    CStream packed(0);
    Stream_Deflate(&source, &packed, 9);
    return std::string(reinterpret_cast<const char*>(packed.GetMemory()), static_cast<size_t>(packed.GetPosition()));
}

// Run-length bytes of cells: each byte (value << 7 | run - 1), runs of up to 128.
std::string RunLength(const std::vector<uint8_t>& cells) {
    std::string out;
    // A run ends at a change of value or at 128 cells. 200 set cells become 0xFF (128 cells) and
    // 0xC7 (72 cells). No cells give no bytes.
    for (size_t i = 0; i < cells.size();) {
        size_t run = 1;
        while (i + run < cells.size() && run < 128 && cells[i + run] == cells[i]) ++run;
        out.push_back(static_cast<char>((cells[i] ? 0x80 : 0) | (run - 1)));
        i += run;
    }
    return out;
}

// Writes all counts first, then the arrays in a fixed order. Both the counts and the arrays for
// edges and normals depend on the version, so the two halves must test the same versions: 5 adds
// the fill's, 6 the outline's.
void WriteMesh(Writer& w, int32_t version, const Mesh& m) {
    w.I32(0);
    w.I32(m.fill);
    w.I32(m.line);
    w.I32(static_cast<int32_t>(m.verts.size() / 2));
    w.I32(0);
    w.I32(static_cast<int32_t>(m.tris.size() / 3));
    w.I32(static_cast<int32_t>(m.lineVerts.size() / 2));
    w.I32(static_cast<int32_t>(m.lineTris.size() / 3));
    if (version >= 5) {
        w.I32(static_cast<int32_t>(m.edges.size() / 2));
        w.I32(static_cast<int32_t>(m.normals.size() / 2));
    }
    if (version >= 6) {
        w.I32(static_cast<int32_t>(m.lineEdges.size() / 2));
        w.I32(static_cast<int32_t>(m.lineNormals.size() / 2));
    }
    for (float v : m.verts) w.F32(v);
    for (int32_t i : m.tris) w.I32(i);
    for (float v : m.lineVerts) w.F32(v);
    for (int32_t i : m.lineTris) w.I32(i);
    if (version >= 5) {
        for (int32_t i : m.edges) w.I32(i);
        for (float v : m.normals) w.F32(v);
    }
    if (version >= 6) {
        for (int32_t i : m.lineEdges) w.I32(i);
        for (float v : m.lineNormals) w.F32(v);
    }
}

// A rectangle (pixels) as a mesh of two triangles with its four sides as edges and each corner's
// normal pointing out of the rectangle.
Mesh RectMesh(double x, double y, double width, double height) {
    Mesh m;
    // Corners in twips: a rectangle at 10, 5 of size 20 by 10 runs from 200, 100 to 600, 300.
    const float l = static_cast<float>(x * 20), t = static_cast<float>(y * 20);
    const float r = static_cast<float>((x + width) * 20), b = static_cast<float>((y + height) * 20);
    // Corners go from top left to top right, bottom right and bottom left. The triangles, edges
    // and normals below rely on this order.
    m.verts = {l, t, r, t, r, b, l, b};
    m.tris = {0, 1, 2, 0, 2, 3};
    m.edges = {0, 1, 1, 2, 2, 3, 3, 0};
    // One over the square root of 2, which gives the diagonal normals a length of one.
    const float n = 0.70710678f;
    m.normals = {-n, -n, n, -n, n, n, -n, n};
    return m;
}

}  // namespace

// Reads lines up to "endvector" and stores the finished bytes in the block. On failure it returns
// false, sets the error if one was passed, and leaves the block untouched. The block pointer must
// not be null.
bool GameDesc_VectorBlock(const std::vector<std::string>& opening, CDescReader& reader, std::vector<uint8_t>* block,
                          std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    int32_t version = 6;
    float bounds[4] = {};
    std::string tables;
    std::vector<Item> items;
    std::vector<Frame> frames;
    std::vector<std::string> rawMasks;  // run-length bytes of each mask
    int32_t maskWidth = 0, maskHeight = 0;
    // Scratch list shared by all the lines. Numbers clears it on each call, so values must be
    // copied out before the next one.
    std::vector<double> v;
    // The first two words of the opening line are not options, so the scan starts at the third.
    for (size_t i = 2; i < opening.size(); ++i) {
        std::string value;
        if (Option(opening[i], "version=", value) && Numbers(value, v) && v.size() == 1) {
            version = static_cast<int32_t>(v[0]);
        } else if (Option(opening[i], "bounds=", value) && Numbers(value, v) && v.size() == 4) {
            for (int k = 0; k < 4; ++k) bounds[k] = static_cast<float>(v[static_cast<size_t>(k)] * 20);
        } else if (opening[i].rfind("origin=", 0) == 0 || opening[i] == "precise") {
            // The sprite record's own options.
        } else {
            return fail(opening[0] + ": unknown part " + opening[i] + " (version=, bounds=, origin=, precise)");
        }
    }
    // Gives the part that fills, lines and meshes go to, or null when the newest item is not a
    // shape with a part. The pointer is good only until another part or item is added, so callers
    // fetch it anew for each line.
    auto shape = [&]() -> Part* {
        if (items.empty() || items.back().type != 1 || items.back().parts.empty()) return nullptr;
        return &items.back().parts.back();
    };
    std::string line;
    std::vector<std::string> w;
    while (true) {
        // Running out of input before the end word is an error, not an end of the block.
        if (!reader.NextLine(line)) return fail(opening[0] + ": missing endvector");
        std::string why;
        if (!GameDesc_SplitLine(line, w, &why)) return fail(why);
        if (w.empty()) continue;
        // Refers into the word list, so it is valid for this line alone.
        const std::string& d = w[0];
        int64_t n = 0;
        if (d == "endvector") break;
        if (d == "shape") {
            if (w.size() != 2 || !GameDesc_Number(w[1], n)) return fail("shape ID");
            items.push_back(Item{});
            items.back().id = static_cast<int32_t>(n);
            // A shape starts with one empty part, so fills can follow at once; "part" is needed
            // just for further ones.
            items.back().parts.emplace_back();
        } else if (d == "part") {
            if (shape() == nullptr) return fail("part: no shape");
            items.back().parts.emplace_back();
        } else if (d == "item") {
            // Adds a bare item with no parts. Even with type 1 it therefore cannot take fills or
            // meshes.
            int64_t type = 0;
            if (w.size() != 3 || !GameDesc_Number(w[1], n) || !GameDesc_Number(w[2], type)) return fail("item ID TYPE");
            items.push_back(Item{});
            items.back().id = static_cast<int32_t>(n);
            items.back().type = static_cast<int32_t>(type);
        } else if (d == "solid" || d == "linecolour" || d == "fillstyle") {
            // These three lines share one form, a single number. "linecolour" goes to the line
            // table and the other two to the fill table.
            Part* p = shape();
            if (p == nullptr || w.size() != 2 || !GameDesc_Number(w[1], n)) return fail(d + " VALUE (in a shape)");
            if (d == "linecolour") {
                p->lines.push_back(ColourWord(static_cast<uint32_t>(n)));
            } else {
                Style s;
                // For "solid" the number is a colour, for "fillstyle" it is the type itself. A
                // solid 0xFF204060 is held as 0xFF604020, which is written as the bytes 20 40 60
                // FF.
                s.type = d == "solid" ? 1 : static_cast<int32_t>(n);
                s.colour = ColourWord(static_cast<uint32_t>(n));
                p->fills.push_back(s);
            }
        } else if (d == "gradient") {
            Part* p = shape();
            // At least four words are required, which guarantees one stop or more.
            if (p == nullptr || w.size() < 4 || (w[1] != "linear" && w[1] != "radial") || !Numbers(w[2], v) ||
                v.size() != 6)
                return fail("gradient linear|radial A,C,TX,B,D,TY RATIO:COLOUR...");
            Style s;
            s.type = 2;
            s.kind = w[1] == "radial" ? 1 : 0;
            // The matrix is stored as given. Its translation is not multiplied by 20, unlike that
            // of a placement.
            for (int k = 0; k < 6; ++k) s.matrix[k] = static_cast<float>(v[static_cast<size_t>(k)]);
            for (size_t k = 3; k < w.size(); ++k) {
                const size_t colon = w[k].find(':');
                int64_t ratio = 0, colour = 0;
                // The colon is checked first, since the substring calls depend on its position.
                if (colon == std::string::npos || !GameDesc_Number(w[k].substr(0, colon), ratio) ||
                    !GameDesc_Number(w[k].substr(colon + 1), colour))
                    return fail("gradient stop RATIO:COLOUR");
                s.stops.emplace_back(static_cast<int32_t>(ratio), ColourWord(static_cast<uint32_t>(colour)));
            }
            p->fills.push_back(s);
        } else if (d == "bitmapfill") {
            Part* p = shape();
            int64_t kind = 0;
            if (p == nullptr || w.size() != 4 || !GameDesc_Number(w[1], kind) || !GameDesc_Number(w[2], n) ||
                !Numbers(w[3], v) || v.size() != 6)
                return fail("bitmapfill KIND BITMAPID A,C,TX,B,D,TY");
            Style s;
            s.type = 3;
            s.kind = static_cast<int32_t>(kind);
            // The bitmap id is not looked up among the items, so the bitmap may come later in the
            // block.
            s.bitmapId = static_cast<int32_t>(n);
            for (int k = 0; k < 6; ++k) s.matrix[k] = static_cast<float>(v[static_cast<size_t>(k)]);
            p->fills.push_back(s);
        } else if (d == "rect" || d == "mesh") {
            Part* p = shape();
            int64_t fill = 0, lineStyle = 0;
            if (p == nullptr || w.size() < 3 || !GameDesc_Number(w[1], fill) || !GameDesc_Number(w[2], lineStyle))
                return fail(d + " FILL LINE ... (in a shape)");
            Mesh m;
            size_t from = 3;
            if (d == "rect") {
                if (w.size() < 4 || !Numbers(w[3], v) || v.size() != 4) return fail("rect FILL LINE X,Y,W,H [options]");
                // The mesh starts as a complete rectangle, and the options that follow can replace
                // single arrays of it. The indices are set after this, as the call returns a whole
                // new mesh.
                m = RectMesh(v[0], v[1], v[2], v[3]);
                from = 4;
            }
            m.fill = static_cast<int32_t>(fill);
            m.line = static_cast<int32_t>(lineStyle);
            for (size_t k = from; k < w.size(); ++k) {
                const size_t eq = w[k].find('=');
                // Without an equals sign this takes the whole word, and the branch below handles
                // it as a flag.
                const std::string key = w[k].substr(0, eq);
                if (eq == std::string::npos) {
                    // Drops the edges and normals present at this point. An "edges=" or "normals="
                    // further along the line fills them again.
                    if (w[k] == "nofringe") {
                        m.edges.clear();
                        m.normals.clear();
                        continue;
                    }
                    return fail(d + ": unknown part " + w[k]);
                }
                if (!Numbers(w[k].substr(eq + 1), v)) return fail(d + ": bad numbers in " + w[k]);
                // Positions are pixels in the description and become twips here.
                auto points = [&](std::vector<float>& out) {
                    out.clear();
                    for (double x : v) out.push_back(static_cast<float>(x * 20));
                };
                // Normals are directions, so they are kept unscaled.
                auto plain = [&](std::vector<float>& out) {
                    out.clear();
                    for (double x : v) out.push_back(static_cast<float>(x));
                };
                // Indices are cut to whole numbers. They are not compared with the vertex count.
                auto ints = [&](std::vector<int32_t>& out) {
                    out.clear();
                    for (double x : v) out.push_back(static_cast<int32_t>(x));
                };
                if (key == "verts")
                    points(m.verts);
                else if (key == "tris")
                    ints(m.tris);
                else if (key == "lverts")
                    points(m.lineVerts);
                else if (key == "ltris")
                    ints(m.lineTris);
                else if (key == "edges")
                    ints(m.edges);
                else if (key == "normals")
                    plain(m.normals);
                else if (key == "ledges")
                    ints(m.lineEdges);
                else if (key == "lnormals")
                    plain(m.lineNormals);
                else {
                    std::string message = d;
                    message += ": unknown part ";
                    message += key;
                    message += " (verts, tris, lverts, ltris, edges, normals, ledges, lnormals)";
                    return fail(message);
                }
            }
            // The mesh is added only after all its options were accepted.
            p->meshes.push_back(std::move(m));
        } else if (d == "bitmap") {
            int64_t type = 0, width = 0, height = 0;
            // The limit of 4096 on each side keeps the cell count at or below 16,777,216.
            if (w.size() < 5 || !GameDesc_Number(w[1], n) || !GameDesc_Number(w[2], type) ||
                !GameDesc_Number(w[3], width) || !GameDesc_Number(w[4], height) || width < 0 || height < 0 ||
                width > 4096 || height > 4096)
                return fail(
                    "bitmap ID TYPE W H [colour=] [data=FILE] [tables=N] [alpha=A] [palette=C,...] [indices=I,...]");
            Item b;
            b.type = 2;
            // The id is taken now because the options below reuse the same variable for their own
            // numbers.
            b.id = static_cast<int32_t>(n);
            b.bitmapType = static_cast<int32_t>(type);
            b.width = static_cast<int32_t>(width);
            b.height = static_cast<int32_t>(height);
            uint32_t colour = 0xFFFFFFFF;
            std::vector<uint32_t> palette;
            std::vector<uint8_t> indices;
            // Minus one means not given, so "alpha=0" and "tables=0" still count as present.
            int64_t alpha = -1, tableBytes = -1;
            for (size_t k = 5; k < w.size(); ++k) {
                std::string value;
                if (Option(w[k], "colour=", value) && GameDesc_Number(value, n)) {
                    colour = static_cast<uint32_t>(n);
                } else if (Option(w[k], "data=", value)) {
                    if (!ReadFile(value, b.data[0])) return fail("bitmap: cannot read " + value);
                } else if (Option(w[k], "tables=", value) && GameDesc_Number(value, n)) {
                    tableBytes = n;
                } else if (Option(w[k], "alpha=", value) && GameDesc_Number(value, n)) {
                    alpha = n;
                } else if (Option(w[k], "palette=", value) && Numbers(value, v)) {
                    for (double c : v) palette.push_back(static_cast<uint32_t>(static_cast<int64_t>(c)));
                } else if (Option(w[k], "indices=", value) && Numbers(value, v)) {
                    for (double c : v) indices.push_back(static_cast<uint8_t>(c));
                } else if (Option(w[k], "raw=", value)) {
                    // Bytes as they stand (hexadecimal) for data 1, to make damaged bitmaps.
                    b.data[0].clear();
                    // Takes two digits at a time, so "FFD8" gives two bytes. A single digit left
                    // at the end is ignored.
                    for (size_t h = 0; h + 1 < value.size(); h += 2)
                        b.data[0].push_back(static_cast<char>(std::stoi(value.substr(h, 2), nullptr, 16)));
                } else {
                    return fail("bitmap: unknown part " + w[k]);
                }
            }
            const size_t cells = static_cast<size_t>(b.width) * static_cast<size_t>(b.height);
            // Pixel data is made up here only when none was supplied. Type 3 gets a PNG filled
            // with the one colour.
            if (b.bitmapType == 3 && b.data[0].empty()) {
                const std::vector<uint8_t> png = Png_Encode(b.width, b.height, std::vector<uint32_t>(cells, colour));
                b.data[0].assign(png.begin(), png.end());
            } else if (b.bitmapType == 5 || b.bitmapType == 8) {
                // Without a palette the single entry is the bitmap's colour, and cells left at
                // index 0 show it.
                if (palette.empty()) palette.push_back(colour);
                // Rows of indices are padded to four bytes: a width of 5 gives a stride of 8, a
                // width of 8 stays 8.
                const size_t stride = (static_cast<size_t>(b.width) + 3) & ~size_t(3);
                if (b.data[0].empty()) {
                    b.data[0].assign(stride * static_cast<size_t>(b.height), '\0');
                    // Spreads the indices over the padded rows. With width 5, index 7 is row 1,
                    // column 2, and lands at byte 10. Missing indices stay 0 and surplus ones are
                    // ignored. A width of zero means no cells, so the division is never reached.
                    for (size_t i = 0; i < cells && i < indices.size(); ++i)
                        b.data[0][i / b.width * stride + i % b.width] = static_cast<char>(indices[i]);
                }
                // Four bytes per entry, red first. The palette is written even when the indices
                // came from a file.
                for (uint32_t c : palette)
                    for (int k = 0; k < 4; ++k) b.data[2].push_back(static_cast<char>(ColourWord(c) >> (8 * k)));
            } else if ((b.bitmapType == 6 || b.bitmapType == 7 || b.bitmapType == 9) && b.data[0].empty()) {
                // Four bytes per cell with no row padding: a bitmap of 2 by 2 takes 16 bytes.
                for (size_t i = 0; i < cells; ++i)
                    for (int k = 0; k < 4; ++k) b.data[0].push_back(static_cast<char>(ColourWord(colour) >> (8 * k)));
            }
            if (tableBytes >= 0) {
                // The size check must come before the split. With 100 bytes and "tables=30", the
                // first 30 become the block's shared tables and 70 stay as the bitmap's data. The
                // block has one such table area, so a later bitmap with this option replaces it.
                if (static_cast<size_t>(tableBytes) > b.data[0].size()) return fail("bitmap: tables= past the data");
                tables = b.data[0].substr(0, static_cast<size_t>(tableBytes));
                b.data[0].erase(0, static_cast<size_t>(tableBytes));
            }
            // One alpha value repeated for each cell and then packed. The size written later is
            // the packed one.
            if (alpha >= 0) b.data[1] = Deflate(std::string(cells, static_cast<char>(alpha)));
            items.push_back(std::move(b));
        } else if (d == "frame") {
            frames.emplace_back();
            for (size_t k = 1; k < w.size(); ++k) {
                std::string value;
                if (!Option(w[k], "bounds=", value) || !Numbers(value, v) || v.size() != 4)
                    return fail("frame [bounds=L,R,T,B]");
                // Each frame has its own bounds, which stay zero when none are given.
                for (int i = 0; i < 4; ++i)
                    frames.back().bounds[i] = static_cast<float>(v[static_cast<size_t>(i)] * 20);
            }
        } else if (d == "place") {
            int64_t item = 0, depth = 0;
            // A placement belongs to the newest frame, so one must be open. The item number is
            // stored without a check against the items.
            if (frames.empty() || w.size() < 3 || !GameDesc_Number(w[1], item) || !GameDesc_Number(w[2], depth))
                return fail(
                    "place ITEM DEPTH [clip=D] [matrix=A,C,TX,B,D,TY] [multiply=R,G,B,A] [add=R,G,B,A] [hidden] (after "
                    "a frame)");
            Placed p;
            p.item = static_cast<int32_t>(item);
            p.depth = static_cast<int32_t>(depth);
            for (size_t k = 3; k < w.size(); ++k) {
                std::string value;
                if (w[k] == "hidden") {
                    // A hidden placement is still written in full; only its first word changes
                    // from 1 to 0.
                    p.present = 0;
                } else if (Option(w[k], "clip=", value) && GameDesc_Number(value, n)) {
                    p.clip = static_cast<int32_t>(n);
                } else if (Option(w[k], "matrix=", value) && Numbers(value, v) && v.size() == 6) {
                    for (int i = 0; i < 6; ++i) p.matrix[i] = static_cast<float>(v[static_cast<size_t>(i)]);
                    // Just the translation is a length and becomes twips: "1,0,10,0,1,5" is stored
                    // with 200 and 100 in the third and sixth places.
                    p.matrix[2] *= 20;
                    p.matrix[5] *= 20;
                } else if (Option(w[k], "multiply=", value) && Numbers(value, v) && v.size() == 4) {
                    for (int i = 0; i < 4; ++i) p.multiply[i] = static_cast<int32_t>(v[static_cast<size_t>(i)]);
                } else if (Option(w[k], "add=", value) && Numbers(value, v) && v.size() == 4) {
                    for (int i = 0; i < 4; ++i) p.add[i] = static_cast<int32_t>(v[static_cast<size_t>(i)]);
                } else {
                    return fail("place: unknown part " + w[k]);
                }
            }
            frames.back().items.push_back(p);
        } else if (d == "masksize") {
            int64_t mw = 0, mh = 0;
            if (w.size() != 3 || !GameDesc_Number(w[1], mw) || !GameDesc_Number(w[2], mh) || mw < 0 || mh < 0 ||
                mw > 4096 || mh > 4096)
                return fail("masksize W H");
            // The size applies to the "mask" lines that follow, as they take their cell count from
            // it. The block stores a single size, the last one set.
            maskWidth = static_cast<int32_t>(mw);
            maskHeight = static_cast<int32_t>(mh);
        } else if (d == "mask") {
            std::string value;
            const size_t cells = static_cast<size_t>(maskWidth) * static_cast<size_t>(maskHeight);
            if (w.size() == 2 && w[1] == "solid") {
                rawMasks.push_back(RunLength(std::vector<uint8_t>(cells, 1)));
            } else if (w.size() == 2 && w[1] == "empty") {
                rawMasks.push_back(RunLength(std::vector<uint8_t>(cells, 0)));
            } else if (w.size() == 2 && Option(w[1], "rect=", value) && Numbers(value, v) && v.size() == 4) {
                // The rectangle includes its left and top edge and excludes the right and bottom.
                // On a mask of 4 by 4, "rect=1,1,2,2" sets cells 5, 6, 9 and 10.
                std::vector<uint8_t> m(cells, 0);
                for (int32_t y = 0; y < maskHeight; ++y)
                    for (int32_t x = 0; x < maskWidth; ++x)
                        if (x >= v[0] && x < v[0] + v[2] && y >= v[1] && y < v[1] + v[3])
                            m[size_t(y) * maskWidth + x] = 1;
                rawMasks.push_back(RunLength(m));
            } else if (w.size() == 2 && Option(w[1], "runs=", value) && Numbers(value, v)) {
                std::string bytes;
                // These bytes are stored as given, without checking that their runs add up to the
                // mask size. Going through a signed integer keeps values above 127 intact: 255
                // becomes the byte 0xFF.
                for (double b : v) bytes.push_back(static_cast<char>(static_cast<int32_t>(b)));
                rawMasks.push_back(bytes);
            } else {
                return fail("mask solid|empty|rect=X,Y,W,H|runs=B,B,... (after masksize)");
            }
        } else {
            return fail(opening[0] + ": unknown line " + d +
                        " (shape, part, item, solid, gradient, bitmapfill, fillstyle, linecolour, rect, mesh, bitmap, "
                        "frame, place, masksize, mask, endvector)");
        }
    }
    Writer out;
    // Version 4 has no version word and starts with the plain table size. For the others the top
    // bit of the size says that a version follows: 30 table bytes in version 6 give 0x8000001E,
    // then 6.
    if (version != 4) {
        out.U32(0x80000000u | static_cast<uint32_t>(tables.size()));
        out.I32(version);
    } else {
        out.U32(static_cast<uint32_t>(tables.size()));
    }
    out.Bytes(tables);
    out.I32(static_cast<int32_t>(items.size()));
    for (const Item& item : items) {
        // Type and id open every item. What comes next depends on the type, and types other than 1
        // and 2 end here.
        out.I32(item.type);
        out.I32(item.id);
        if (item.type == 1) {
            // Four zero words take up the space in front of the part count.
            for (int i = 0; i < 4; ++i) out.I32(0);
            out.I32(static_cast<int32_t>(item.parts.size()));
            for (const Part& p : item.parts) {
                // All three counts come before the first fill, followed by fills, line colours and
                // meshes in that order.
                out.I32(static_cast<int32_t>(p.fills.size()));
                out.I32(static_cast<int32_t>(p.lines.size()));
                out.I32(static_cast<int32_t>(p.meshes.size()));
                for (const Style& s : p.fills) {
                    out.I32(s.type);
                    if (s.type == 1) {
                        out.U32(s.colour);
                    } else if (s.type == 2 || s.type == 3) {
                        out.I32(s.kind);
                        // The bitmap id sits between the kind and the matrix and exists for type 3
                        // only.
                        if (s.type == 3) out.I32(s.bitmapId);
                        for (float m : s.matrix) out.F32(m);
                        // Completes the six stored values to a matrix of three by three with the
                        // last row 0, 0, 1.
                        for (int i = 0; i < 3; ++i) out.F32(i == 2 ? 1.0f : 0.0f);
                        if (s.type == 2) {
                            out.I32(static_cast<int32_t>(s.stops.size()));
                            for (const auto& [ratio, colour] : s.stops) {
                                out.I32(ratio);
                                out.U32(colour);
                            }
                        }
                    }
                }
                for (uint32_t c : p.lines) out.U32(c);
                for (const Mesh& m : p.meshes) WriteMesh(out, version, m);
            }
        } else if (item.type == 2) {
            out.I32(item.bitmapType);
            out.I32(item.width);
            out.I32(item.height);
            // The three sizes are written apart, but the data is joined without gaps and padded
            // once at the end. A reader finds the second and third string by adding up the sizes.
            for (const std::string& d : item.data) out.I32(static_cast<int32_t>(d.size()));
            out.Bytes(item.data[0] + item.data[1] + item.data[2]);
        }
    }
    // A zero word separates the items from the frame count.
    out.I32(0);
    out.I32(static_cast<int32_t>(frames.size()));
    for (float b : bounds) out.F32(b);
    // The mask count and size precede the frames, while the mask bytes themselves come after them.
    out.I32(static_cast<int32_t>(rawMasks.size()));
    out.I32(maskWidth);
    out.I32(maskHeight);
    for (const Frame& f : frames) {
        out.I32(static_cast<int32_t>(f.items.size()));
        for (float b : f.bounds) out.F32(b);
        for (const Placed& p : f.items) {
            // A placement is always 25 words, 100 bytes, including four zero floats before the
            // matrix and three zero integers after it.
            out.I32(p.present);
            out.I32(p.item);
            out.I32(p.depth);
            out.I32(p.clip);
            for (int32_t m : p.multiply) out.I32(m);
            for (int32_t a : p.add) out.I32(a);
            for (int i = 0; i < 4; ++i) out.F32(0);
            for (float m : p.matrix) out.F32(m);
            for (int i = 0; i < 3; ++i) out.I32(0);
        }
    }
    for (const std::string& m : rawMasks) {
        // The length is the number of run bytes before padding, so a mask of 2 bytes is written as
        // 2 and takes up 4.
        out.I32(static_cast<int32_t>(m.size()));
        out.Bytes(m);
    }
    *block = std::move(out.out);
    return true;
}
