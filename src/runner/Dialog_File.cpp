/*
 * Fills a file dialog's state from its arguments, keeps its folder listing and turns an entered
 * path into a choice. DialogFile_Setup comes first: it sets the folder, patterns and default
 * extension that the other functions use. The patterns limit only what is listed;
 * DialogFile_Accept does not test a path against them. DialogFile_MoveSelection puts the selected
 * entry's path in fields[0], which is also where an accepted path is left.
 */
#include "runner/Dialog_File.h"

#include "host/Host_FileFind.h"
#include "host/Host_Files.h"
#include "host/Host_Folders.h"

#include <algorithm>
#include <climits>

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

// Empty parts are kept: "a||b" gives three parts, and an empty string gives one, so parts[0]
// exists for every input.
std::vector<std::string> Split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(separator, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

std::string Absolute(const std::string& path, const std::string& folder) {
    if (!path.empty() && path[0] == '/') return path;
    std::string base = folder.empty() ? Host_Path_GetCurrent() : folder;
    if (!base.empty() && base.back() != '/') base += '/';
    return base + path;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string Parent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

struct Listing {
    std::string folder;
    std::vector<std::string> folders, files;
    const std::vector<std::string>* patterns;
};

void AddEntry(void* user, const char* name) {
    auto* l = static_cast<Listing*>(user);
    if (name[0] == '.') return;
    const std::string path = l->folder + "/" + name;
    if (Host_Directory_Exists(path.c_str())) {
        // Folders skip the pattern test. The trailing slash marks them in the list and stays in
        // the path that a selection writes to fields[0].
        l->folders.push_back(std::string(name) + "/");
        return;
    }
    for (const std::string& p : *l->patterns)
        if (File_MatchWildcard(p.c_str(), name)) {
            // Returning at the first match keeps a file that fits two patterns from being listed
            // twice.
            l->files.push_back(name);
            return;
        }
}

void List(DialogScreen& s) {
    Listing l{s.folder, {}, {}, &s.patterns};
    std::string mask = s.folder;
    if (mask.empty() || mask.back() != '/') mask += '/';
    mask += '*';
    File_FindFirst(AddEntry, &l, mask.c_str(), nullptr, 0x10);
    std::sort(l.folders.begin(), l.folders.end());
    std::sort(l.files.begin(), l.files.end());
    s.entries = std::move(l.folders);
    s.entries.insert(s.entries.end(), l.files.begin(), l.files.end());
    s.selected = -1;
}

}  // namespace

void DialogFile_Setup(DialogScreen& s, const char* filter, const char* name, const char* directory, const char* title) {
    const bool save = s.kind == DIALOG_SAVE_FILE;
    const std::string f = Dialog_ValidText(filter);
    s.caption = title != nullptr && title[0] != '\0' ? Dialog_ValidText(title) : (save ? "Save As" : "Open");
    s.text = f;
    // "Description|pattern;pattern|...": the first pair's patterns are shown.
    const std::vector<std::string> parts = Split(f, '|');
    // "Text|*.txt;*.md|All|*" gives the patterns "*.txt" and "*.md"; a filter without '|' is
    // itself taken as the pattern list.
    const std::string first = parts.size() >= 2 ? parts[1] : parts[0];
    s.patterns.clear();
    for (const std::string& p : Split(first, ';'))
        if (!Trim(p).empty()) s.patterns.push_back(Trim(p));
    if (s.patterns.empty()) s.patterns.push_back("*");
    // The save dialog's default extension: after the first '.' that follows the first '|', up to
    // the next separator.
    s.defaultExtension.clear();
    const size_t bar = f.find('|');
    if (save && bar != std::string::npos) {
        const size_t dot = f.find('.', bar + 1);
        if (dot != std::string::npos) {
            const size_t end = f.find_first_of("|;", dot + 1);
            const std::string ext =
                Trim(f.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1));
            // "*.txt;*.md" gives "txt", while "*.*" gives "*", which is a wildcard and leaves no
            // default extension.
            if (ext.find_first_of("*?/") == std::string::npos) s.defaultExtension = ext;
        }
    }
    const std::string n = name != nullptr ? name : "";
    std::string folder = directory != nullptr && directory[0] != '\0' ? Absolute(directory, "") : "";
    if (folder.empty() && n.find('/') != std::string::npos) folder = Parent(Absolute(n, ""));
    if (folder.empty()) folder = Host_Path_GetCurrent();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    s.folder = folder;
    s.fields[0] = n.empty() ? "" : Absolute(n, folder);
    List(s);
}

DialogFileChoice DialogFile_Accept(DialogScreen& s, const std::string& path, bool person) {
    // A refused path keeps the dialog open when person is true and cancels it otherwise.
    const DialogFileChoice refused = person ? DialogFileChoice::Stay : DialogFileChoice::Cancel;
    if (path.empty()) return refused;
    std::string full = Absolute(path, s.folder);
    // PATH_MAX counts the closing NUL, so a path of exactly that length is already too long.
    if (full.size() >= PATH_MAX) return DialogFileChoice::Cancel;
    if (Host_Directory_Exists(full.c_str())) {
        if (!person) return DialogFileChoice::Cancel;
        while (full.size() > 1 && full.back() == '/') full.pop_back();
        s.folder = full;
        s.fields[0].clear();
        List(s);
        return DialogFileChoice::Stay;
    }
    // Only a dot after the last slash counts as an extension: with "txt" as the default,
    // "/my.dir/save" becomes "/my.dir/save.txt" and "/my.dir/a.b" is left alone.
    const size_t slash = full.find_last_of('/');
    if (s.kind == DIALOG_SAVE_FILE && !s.defaultExtension.empty() &&
        full.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
        full += "." + s.defaultExtension;
    // Tested again because the added extension may have made the path too long.
    if (full.size() >= PATH_MAX) return DialogFileChoice::Cancel;
    if (!Host_Directory_Exists(Parent(full).c_str())) return refused;
    if (s.kind == DIALOG_OPEN_FILE) {
        if (!Host_File_IsRegular(full.c_str())) return refused;
    } else if (Host_Path_Exists(full.c_str())) {
        // The earlier folder test saw the name before its extension was added; the longer name may
        // be a folder.
        if (Host_Directory_Exists(full.c_str())) return refused;
        const std::string question = full.substr(slash + 1) + " already exists.\rDo you want to replace it?";
        if (!Dialog_Question(s.caption.c_str(), question.c_str())) return refused;
    }
    s.fields[0] = full;
    return DialogFileChoice::Accepted;
}

void DialogFile_MoveSelection(DialogScreen& s, int32_t delta) {
    if (s.entries.empty()) return;
    const int32_t last = static_cast<int32_t>(s.entries.size()) - 1;
    // No wrap-around: the selection stops at both ends. From -1, the state after a new listing, a
    // step either way lands on entry 0.
    s.selected = std::clamp(s.selected + delta, 0, last);
    std::string folder = s.folder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    s.fields[0] = folder + s.entries[static_cast<size_t>(s.selected)];
    s.focus = 1;
}
