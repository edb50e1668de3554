/*
 * Turns the "extensions" block of a description into the EXTN chunk. The block's lines fill a list
 * of packages, where a file line belongs to the last package and a function line to the last file
 * of that package, so their order carries the nesting. Only when the whole block has been read is
 * the list written out as nested tables of references and the records they point to. Empty slots
 * stay in the lists at all three levels, which keeps the positions of their neighbours. The
 * directive has to be registered before a description can use the block.
 */
#include "GameBuilder_Extensions.h"

#include "GameBuilder.h"
#include "GameDesc.h"

namespace {

// Matches a prefix and hands back the rest: "kind=4" with the key "kind=" gives "4". The rest may
// be empty, and out is left alone when the prefix differs.
bool Option(const std::string& word, const char* key, std::string& out) {
    const std::string k = key;
    if (word.compare(0, k.size(), k) != 0) return false;
    out = word.substr(k.size());
    return true;
}

// Accepts the two words or a plain number, so type codes without a word can still be written.
bool Type(const std::string& word, int32_t& out) {
    if (word == "real") out = 2;
    else if (word == "text") out = 1;
    else {
        int64_t v = 0;
        if (!GameDesc_Number(word, v)) return false;
        out = static_cast<int32_t>(v);
    }
    return true;
}

bool ExtensionsBlock(CGameBuilder& builder, const std::vector<std::string>&, CDescReader& reader,
                     std::string* error) {
    std::vector<ExtensionPackageDesc> packages;
    const bool read =
        GameDesc_ReadBlock(reader, "extensions", error, [&](const std::vector<std::string>& w, std::string& why) {
            auto fail = [&why](const std::string& text) {
                why = text;
                return false;
            };
            // "package" alone makes a package that is present but has no name, while "package -"
            // makes an empty slot; the writer treats the two differently.
            if (w[0] == "package") {
                ExtensionPackageDesc p;
                if (w.size() > 2) return fail("package takes one name");
                if (w.size() == 1)
                    p.named = false;
                else if (w[1] == "-")
                    p.present = false;
                else
                    p.name = w[1];
                packages.push_back(std::move(p));
                return true;
            }
            if (w[0] == "file") {
                // An empty slot cannot own files, because the writer skips its record and they
                // would be lost.
                if (packages.empty() || !packages.back().present) return fail("file outside a package");
                if (w.size() < 2) return fail("file needs a name (or - for an empty slot)");
                ExtensionFileDesc f;
                if (w[1] == "-") {
                    f.present = false;
                } else {
                    f.name = w[1];
                    for (size_t i = 2; i < w.size(); ++i) {
                        std::string v;
                        int64_t n = 0;
                        // A matching key with a value that is not a number falls through the other
                        // tests and ends in the refusal below.
                        if (Option(w[i], "kind=", v) && GameDesc_Number(v, n))
                            f.kind = static_cast<int32_t>(n);
                        else if (Option(w[i], "init=", v))
                            f.init = v;
                        else if (Option(w[i], "final=", v))
                            f.final = v;
                        else
                            return fail("unknown file option " + w[i] + " (kind=, init=, final=)");
                    }
                }
                // An empty slot is added as well, so the files after it keep their index.
                packages.back().files.push_back(std::move(f));
                return true;
            }
            if (w[0] == "function") {
                // Both the package and its last file must exist, and that file must not be an
                // empty slot, since its functions would never be written.
                if (packages.empty() || packages.back().files.empty() || !packages.back().files.back().present)
                    return fail("function outside a file");
                if (w.size() < 2) return fail("function needs a name (or - for an empty slot)");
                ExtensionFunctionDesc f;
                if (w[1] == "-") {
                    f.present = false;
                } else {
                    f.name = w[1];
                    // Set before the options are read, so that export= can replace it.
                    f.exportName = w[1];
                    for (size_t i = 2; i < w.size(); ++i) {
                        std::string v;
                        int64_t n = 0;
                        if (Option(w[i], "id=", v) && GameDesc_Number(v, n))
                            f.id = static_cast<int32_t>(n);
                        else if (Option(w[i], "export=", v))
                            f.exportName = v;
                        else if (Option(w[i], "call=", v) && GameDesc_Number(v, n))
                            f.callKind = static_cast<int32_t>(n);
                        else if (Option(w[i], "returns=", v) && Type(v, f.returnType))
                            continue;
                        else if (Option(w[i], "args=", v)) {
                            size_t at = 0;
                            // Cuts the list at its commas: "real,text" gives "real" from position
                            // 0 and "text" from position 5, stored as 2 and 1. An empty value
                            // skips the loop and leaves the function without arguments.
                            while (at <= v.size() && !v.empty()) {
                                const size_t comma = v.find(',', at);
                                const std::string t =
                                    v.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                                int32_t type = 0;
                                if (!Type(t, type)) return fail("an argument is real, text or a number: " + t);
                                f.argumentTypes.push_back(type);
                                if (comma == std::string::npos) break;
                                at = comma + 1;
                            }
                        } else {
                            return fail("unknown function option " + w[i] + " (id=, export=, call=, returns=, args=)");
                        }
                    }
                }
                packages.back().files.back().functions.push_back(std::move(f));
                return true;
            }
            return fail("unknown line " + w[0] + " (package, file, function, end)");
        });
    // A refused line ends here, before the builder has been given a chunk.
    if (!read) return false;
    GameBuilder_AddExtensions(builder, packages);
    return true;
}

}  // namespace

void GameBuilder_AddExtensions(CGameBuilder& builder, const std::vector<ExtensionPackageDesc>& packages) {
    CChunkBuilder& c = builder.AddChunk("EXTN");
    // An empty text becomes a zero word in place of a text reference.
    auto textOrZero = [&c](const std::string& text) {
        if (text.empty())
            c.U32(0);
        else
            c.Text(text);
    };
    c.U32(static_cast<uint32_t>(packages.size()));
    // One word per slot, empty ones included, so a package's place in this table equals its index
    // in the list.
    for (size_t i = 0; i < packages.size(); ++i) {
        if (packages[i].present)
            c.Ref("extnpkg" + std::to_string(i));
        else
            c.U32(0);
    }
    for (size_t i = 0; i < packages.size(); ++i) {
        const ExtensionPackageDesc& p = packages[i];
        if (!p.present) continue;
        // Labels are built from the indexes down the nesting, such as "extnpkg0file1fn2", so equal
        // names in the description cannot clash. Each reference and its label must spell this the
        // same way.
        const std::string pkg = "extnpkg" + std::to_string(i);
        c.Label(pkg);
        if (p.named)
            c.Text(p.name);
        else
            c.U32(0);
        c.U32(0).U32(0).U32(static_cast<uint32_t>(p.files.size()));
        for (size_t j = 0; j < p.files.size(); ++j) {
            if (p.files[j].present)
                c.Ref(pkg + "file" + std::to_string(j));
            else
                c.U32(0);
        }
        for (size_t j = 0; j < p.files.size(); ++j) {
            const ExtensionFileDesc& f = p.files[j];
            if (!f.present) continue;
            const std::string file = pkg + "file" + std::to_string(j);
            c.Label(file).Text(f.name);
            // The record holds final before init, the reverse of the order in the struct.
            textOrZero(f.final);
            textOrZero(f.init);
            c.I32(f.kind).U32(static_cast<uint32_t>(f.functions.size()));
            for (size_t k = 0; k < f.functions.size(); ++k) {
                if (f.functions[k].present)
                    c.Ref(file + "fn" + std::to_string(k));
                else
                    c.U32(0);
            }
            for (size_t k = 0; k < f.functions.size(); ++k) {
                const ExtensionFunctionDesc& fn = f.functions[k];
                if (!fn.present) continue;
                // The builder is told the name of each function that gets a record; empty slots
                // have been skipped by now.
                builder.NameExtensionFunction(fn.name);
                c.Label(file + "fn" + std::to_string(k)).Text(fn.name).I32(fn.id).I32(fn.callKind).I32(fn.returnType);
                c.Text(fn.exportName).U32(static_cast<uint32_t>(fn.argumentTypes.size()));
                for (int32_t t : fn.argumentTypes) c.I32(t);
            }
        }
    }
}

void GameDesc_AddExtensionDirectives() {
    // Makes repeated calls harmless: the directive is added on the first one only.
    static bool registered = false;
    if (registered) return;
    registered = true;
    GameDesc_AddDirective("extensions", ExtensionsBlock);
}
