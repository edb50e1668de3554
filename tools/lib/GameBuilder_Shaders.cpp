/*
 * Turns shader descriptions into the SHDR chunk, either from a vector passed by the caller or from
 * a "shaders" text block. The block reader collects every shader first and adds the chunk only
 * once the whole block has been read, so a bad line leaves no partial chunk. Program text goes to
 * the shader opened last. The text block is known to the description reader only after the
 * registration function has run.
 */
#include "GameBuilder_Shaders.h"

#include "GameBuilder.h"
#include "GameDesc.h"

namespace {

// True only when the word starts with the key and the rest is read as a number. For "kind=2" the
// part handed on is "2".
bool Option(const std::string& word, const char* key, int64_t& out) {
    const std::string k = key;
    return word.compare(0, k.size(), k) == 0 && GameDesc_Number(word.substr(k.size()), out);
}

// Empty parts are dropped, so "A,,B" gives A and B, and an empty text gives an empty list.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t comma = text.find(',', at);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        if (end > at) out.push_back(text.substr(at, end - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

bool ShadersBlock(CGameBuilder& builder, const std::vector<std::string>&, CDescReader& reader, std::string* error) {
    std::vector<ShaderDesc> shaders;
    const bool read =
        GameDesc_ReadBlock(reader, "shaders", error, [&](const std::vector<std::string>& w, std::string& why) {
            // Sets the message and yields false in one step, so a handler branch can end with a
            // single return.
            auto fail = [&why](const std::string& text) {
                why = text;
                return false;
            };
            if (w[0] == "shader") {
                if (w.size() < 2) return fail("shader needs a name (or - for an empty slot)");
                ShaderDesc s;
                if (w[1] == "-") {
                    // An empty slot takes no options. It is still pushed, so that later shaders
                    // keep their index.
                    s.present = false;
                } else {
                    s.name = w[1];
                    for (size_t i = 2; i < w.size(); ++i) {
                        int64_t v = 0;
                        // The range checks are part of the conditions, so "version=3" matches no
                        // branch and ends in the error below.
                        if (Option(w[i], "kind=", v)) {
                            s.kind = static_cast<int32_t>(v);
                        } else if (Option(w[i], "version=", v) && v >= 0 && v <= 2) {
                            s.version = static_cast<int32_t>(v);
                        } else if (Option(w[i], "blobs=", v) && v >= 0 && v <= 65536) {
                            s.blobBytes = static_cast<uint32_t>(v);
                        } else if (w[i].compare(0, 11, "attributes=") == 0) {
                            s.attributes = SplitCommas(w[i].substr(11));
                        } else {
                            return fail("shader: unknown part " + w[i] + " (kind=, version=0..2, blobs=, attributes=)");
                        }
                    }
                }
                shaders.push_back(std::move(s));
                return true;
            }
            if (w[0] == "vertex" || w[0] == "pixel") {
                // A program needs an open shader that is not an empty slot, as its text is stored
                // in the last element.
                if (shaders.empty() || !shaders.back().present) return fail(w[0] + " outside a shader");
                const std::string endWord = "end" + w[0];
                std::string& text = w[0] == "vertex" ? shaders.back().vertex : shaders.back().pixel;
                bool closed = false;
                std::string line;
                // Takes lines straight from the reader, so program text is never split into words
                // or taken for directives.
                while (reader.NextLine(line)) {
                    size_t first = line.find_first_not_of(" \t");
                    // The end word may be indented but must make up the rest of the line.
                    if (first != std::string::npos && line.compare(first, std::string::npos, endWord) == 0) {
                        closed = true;
                        break;
                    }
                    // Text is appended, so a second block of the same kind continues the first
                    // one.
                    text += line + "\n";
                }
                if (!closed) return fail(w[0] + " program without \"" + endWord + "\"");
                return true;
            }
            return fail("unknown line " + w[0] + " (shader, vertex, pixel, end)");
        });
    if (!read) return false;
    GameBuilder_AddShaders(builder, shaders);
    return true;
}

}  // namespace

void GameBuilder_AddShaders(CGameBuilder& builder, const std::vector<ShaderDesc>& shaders) {
    CChunkBuilder& c = builder.AddChunk("SHDR");
    c.U32(static_cast<uint32_t>(shaders.size()));
    for (size_t i = 0; i < shaders.size(); ++i) {
        if (shaders[i].present)
            c.Ref("shdrrec" + std::to_string(i));
        else
            c.U32(0);
    }
    for (size_t i = 0; i < shaders.size(); ++i) {
        const ShaderDesc& s = shaders[i];
        if (!s.present) continue;
        // The name is registered with the slot index, which counts empty slots too.
        builder.NameResource(s.name, "shader", static_cast<int32_t>(i));
        const std::string tag = "shdrrec" + std::to_string(i);
        // The top bit of the kind word marks an extended record: kind 2 becomes 0x80000002.
        const bool extended = s.version >= 0;
        c.Label(tag).Text(s.name).U32(static_cast<uint32_t>(s.kind) | (extended ? 0x80000000u : 0u));
        // Sources 1 to 8: the HLSL programs are 5 and 6; the other targets' are left empty.
        for (int k = 1; k <= 8; ++k) {
            // The conditional yields a temporary string, which the reference keeps alive for this
            // pass of the loop.
            const std::string& text = k == 5 ? s.vertex : k == 6 ? s.pixel : std::string();
            if (k == 5 || k == 6)
                c.Text(text);
            else
                c.U32(0);
        }
        c.U32(static_cast<uint32_t>(s.attributes.size()));
        for (const std::string& a : s.attributes) c.Text(a);
        if (!extended) continue;
        c.I32(s.version);
        if (s.version >= 1) {
            // Four pairs of offset and size. Without blobs both words are zero, and the record
            // keeps its length.
            for (int k = 0; k < 4; ++k) {
                if (s.blobBytes > 0)
                    c.Ref(tag + "blob" + std::to_string(k)).U32(s.blobBytes);
                else
                    c.U32(0).U32(0);
            }
        }
        if (s.version >= 2) c.Text(s.name).U32(0).Text(s.name).U32(0);
        // Blob data follows the fixed part of the record. The condition must match the one under
        // which the references were written, or a reference would lack its label.
        if (s.version >= 1 && s.blobBytes > 0)
            for (int k = 0; k < 4; ++k) {
                c.Label(tag + "blob" + std::to_string(k));
                // A simple pattern tells the blobs apart: with three bytes, blob 1 holds 16, 17,
                // 18. Values wrap at 256.
                for (uint32_t b = 0; b < s.blobBytes; ++b) c.U8(static_cast<uint8_t>(k * 16 + b));
            }
    }
}

void GameDesc_AddShaderDirectives() {
    // Further calls return at once, so the directive is added a single time.
    static bool registered = false;
    if (registered) return;
    registered = true;
    GameDesc_AddDirective("shaders", ShadersBlock);
}
