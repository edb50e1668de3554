/*
 * Turns INI text into linked lists of sections and keys, answers look-ups from them and prints
 * them back as text. Parse takes the bytes left in m_text by OpenFromMemory, or reads the named
 * file when there are none. It then drives ParseSection and ParseKey, which share the cursor m_pos
 * and the line counter m_line. The nodes own copies of their strings, so the text is freed once
 * parsed. Edits and deletions change the lists and set m_dirty; the disk is touched only when
 * ToString runs, called directly or through WriteString's flush command.
 */
#include "foundation/IniFile.h"

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/UTF8.h"

#include <cstring>

namespace {

// The bytes the parser passes over between items; '#' and ';' start comments.
bool IsSpaceByte(char c) {
    // Counting '#' and ';' as space is what lets SkipSpace enter its comment branch; ParseKey also
    // trims the end of a key's name with this test, so "a#=1" gives the name "a".
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == ';';
}

// Either CR or LF alone counts as a break. The text must not be null; WriteString checks or
// replaces its arguments before calling.
bool HasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// Frees the whole chain from key onwards, so a caller removing one key must cut its next link
// first, as DeleteKey does.
void FreeKeys(IniKey* key) {
    while (key != nullptr) {
        IniKey* next = key->next;
        MEM_FREE(key->name);
        MEM_FREE(key->value);
        MEM_FREE(key);
        key = next;
    }
}

constexpr const char kSystemCommand[] = "SYSTEM_COMMAND";

}  // namespace

// Without a file name the read flag has no effect and ToString never writes; such a document lives
// in memory only.
IniFile::IniFile(const char* fileName, bool read)
    : m_fileName(fileName != nullptr ? String_Duplicate(fileName) : nullptr),
      m_textSize(0),
      m_sections(nullptr),
      m_pos(0),
      m_text(nullptr),
      m_line(0),
      m_dirty(0),
      m_lastEquals(-1) {
    if (read && m_fileName != nullptr) Parse();
}

// Changes still pending are not written here: a caller that wants them on disk must flush before
// destroying the document.
IniFile::~IniFile() {
    Clear();
    MEM_FREE(m_fileName);
    MEM_FREE(m_text);
}

// Leaves m_sections null, so the document can be filled again afterwards. Pointers handed out by
// ReadString, FindSection and FindKey dangle from here on.
void IniFile::Clear() {
    while (m_sections != nullptr) {
        IniSection* next = m_sections->next;
        FreeKeys(m_sections->keys);
        MEM_FREE(m_sections->name);
        MEM_FREE(m_sections);
        m_sections = next;
    }
}

void IniFile::OpenFromString(const char* text) {
    // The bound on the scan keeps the length within int32_t.
    OpenFromMemory(text, text != nullptr ? static_cast<int32_t>(::strnlen(text, 0x7FFFFFF0)) : 0);
}

// The old sections go even when data is null or size is negative, which leaves an empty document.
void IniFile::OpenFromMemory(const char* data, int32_t size) {
    Clear();
    MEM_FREE(m_text);
    m_text = nullptr;
    m_textSize = 0;
    if (data == nullptr || size < 0) return;
    m_text = String_DuplicateRange(data, static_cast<size_t>(size));
    m_textSize = size;
    Parse();
}

// Moves m_pos to the next byte that is neither white space nor part of a comment, or to the end of
// the text. Each line feed passed adds one to m_line, and ParseKey relies on that count to see
// whether a value is missing.
void IniFile::SkipSpace() {
    while (m_pos < m_textSize && IsSpaceByte(m_text[m_pos])) {
        char c = m_text[m_pos];
        if (c == '#' || c == ';') {
            // A comment runs to the end of its line, line feed included.
            while (m_pos < m_textSize && m_text[m_pos] != '\n') ++m_pos;
            // A comment on the last line may end without a line feed, so the end is tested again
            // before stepping over one.
            if (m_pos < m_textSize) {
                ++m_pos;
                ++m_line;
            }
            continue;
        }
        if (c == '\n') ++m_line;
        ++m_pos;
    }
}

// Finds the next '[' and copies what stands before the following ']', blanks included: for "[ab]"
// at position 0, start is 1, end is 3, the name has 2 bytes and m_pos becomes 4. The section is
// returned unlinked; Parse puts it in the list.
IniSection* IniFile::ParseSection() {
    SkipSpace();
    while (m_pos < m_textSize && m_text[m_pos] != '[') {
        if (m_text[m_pos] == '\n') ++m_line;
        ++m_pos;
    }
    if (m_pos >= m_textSize) return nullptr;
    int32_t start = m_pos + 1;
    int32_t end = start;
    while (end < m_textSize && m_text[end] != ']') ++end;
    if (end >= m_textSize) {  // no closing ']': the parse ends here
        m_pos = m_textSize;
        return nullptr;
    }
    for (int32_t i = start; i < end; ++i)
        if (m_text[i] == '\n') ++m_line;
    auto* section = static_cast<IniSection*>(MEM_ALLOCZ(sizeof(IniSection)));
    section->name = String_DuplicateRange(m_text + start, static_cast<size_t>(end - start));
    m_pos = end + 1;
    return section;
}

// Parses one "key = value" line at the position. Answers the key; a key without a name when
// one was read but dropped (no value on its line); null when there is no key here.
IniKey* IniFile::ParseKey() {
    SkipSpace();
    if (m_pos >= m_textSize || m_text[m_pos] == '[') return nullptr;
    int32_t start = m_pos;
    // No '=' is left at or after this point, so the scan to the end of the text is spared.
    if (start > m_lastEquals) return nullptr;
    int32_t eq = start;
    while (eq < m_textSize && m_text[eq] != '=') ++eq;
    if (eq >= m_textSize) return nullptr;
    int32_t nameEnd = eq;
    while (nameEnd > start && IsSpaceByte(m_text[nameEnd - 1])) --nameEnd;
    for (int32_t i = start; i < eq; ++i)
        if (m_text[i] == '\n') ++m_line;

    m_pos = eq + 1;
    // Taken after the line feeds before '=' were counted, so that a difference after SkipSpace can
    // come only from what follows the '='.
    int32_t lineBefore = m_line;
    SkipSpace();
    // With "a=" on one line and "b=1" on the next, SkipSpace crosses the line feed and stops at
    // "b". Without this test "b=1" would become the value of "a"; now "a" is dropped and the next
    // call reads "b".
    if (m_line != lineBefore) {
        // The value is missing, or is a comment: the key is dropped. Answer an empty marker so
        // the caller goes on with the next line.
        auto* dropped = static_cast<IniKey*>(MEM_ALLOCZ(sizeof(IniKey)));
        return dropped;
    }

    // Both forms yield a half-open range. The line speed = "10" ; fast and its unquoted form both
    // give the value 10: the first ends at the closing quote, the second at ';' with the blank
    // before it trimmed.
    int32_t valueStart, valueEnd;
    if (m_pos < m_textSize && (m_text[m_pos] == '"' || m_text[m_pos] == '\'')) {
        char quote = m_text[m_pos++];
        valueStart = m_pos;
        // Only the same kind of quote closes the value, so "it's" keeps its apostrophe. A line
        // break also ends it, which keeps a missing closing quote from swallowing the following
        // lines.
        while (m_pos < m_textSize && m_text[m_pos] != quote && m_text[m_pos] != '\r' && m_text[m_pos] != '\n')
            ++m_pos;
        valueEnd = m_pos;
        // The rest of the line after the closing quote is ignored.
        while (m_pos < m_textSize && m_text[m_pos] != '\n') ++m_pos;
    } else {
        valueStart = m_pos;
        // Unquoted values end at a comment sign, so a value holding '#' or ';' has to be quoted in
        // the text.
        while (m_pos < m_textSize) {
            char c = m_text[m_pos];
            if (c == '\r' || c == '\n' || c == '#' || c == ';') break;
            ++m_pos;
        }
        valueEnd = m_pos;
    }
    while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t')) --valueEnd;

    auto* key = static_cast<IniKey*>(MEM_ALLOCZ(sizeof(IniKey)));
    key->name = String_DuplicateRange(m_text + start, static_cast<size_t>(nameEnd - start));
    key->value = String_DuplicateRange(m_text + valueStart, static_cast<size_t>(valueEnd - valueStart));
    return key;
}

void IniFile::Parse() {
    // The constructor arrives here with no text and so reads the file; OpenFromMemory has set the
    // text already.
    if (m_text == nullptr) {
        // Save area first, so a game that rewrote a shipped file reads its own copy.
        int64_t size = 0;
        void* data = LoadSave_ReadSaveFile(m_fileName, &size);
        if (data == nullptr) data = LoadSave_ReadBundleFile(m_fileName, &size);
        if (data == nullptr) return;
        m_text = static_cast<char*>(data);  // NUL-terminated by the reader
        m_textSize = static_cast<int32_t>(size);  // the reader's limit keeps it below 2 GiB
        g_pRunnerLog->Output("%s file contents: %s\n", m_fileName, m_text);
    }

    m_pos = 0;
    m_line = 0;
    m_lastEquals = -1;
    for (int32_t i = m_textSize - 1; i >= 0; --i)
        if (m_text[i] == '=') {
            m_lastEquals = i;
            break;
        }
    // Steps over a UTF-8 byte order mark. Left in place, it would stop SkipSpace at once, and a
    // '[' inside a comment on the first line would then be taken for a section header.
    if (m_textSize > 2 && static_cast<unsigned char>(m_text[0]) == 0xEF &&
        static_cast<unsigned char>(m_text[1]) == 0xBB && static_cast<unsigned char>(m_text[2]) == 0xBF)
        m_pos = 3;

    // Everything before the first section header is skipped, keys included.
    IniSection* current = ParseSection();
    if (current != nullptr) {
        current->next = m_sections;
        m_sections = current;
        while (m_pos < m_textSize) {
            IniKey* key = ParseKey();
            if (key != nullptr) {
                // The marker is told apart by its null name and was never linked, so freeing the
                // node alone is enough. m_pos has moved past the '=', so the loop still advances.
                if (key->name == nullptr) {
                    MEM_FREE(key);  // dropped key
                    continue;
                }
                // Inserting at the head makes the last duplicate win: after "x=1" and "x=2" in one
                // section, FindKey meets x=2 first.
                key->next = current->keys;
                current->keys = key;
                continue;
            }
            if (m_pos < m_textSize && m_text[m_pos] != '[') {
                // Text without any further '=': nothing more can be a key, but later section
                // headers still count.
                while (m_pos < m_textSize && m_text[m_pos] != '[') ++m_pos;
                if (m_pos >= m_textSize) break;
            }
            if (m_pos >= m_textSize) break;
            // m_pos stands on '[' here, so ParseSection takes this header; null means its ']' is
            // missing.
            IniSection* section = ParseSection();
            if (section == nullptr) break;
            section->next = m_sections;
            m_sections = section;
            current = section;
        }
    }
    // Besides saving memory, this resets the state that Parse uses to choose between given text
    // and the file.
    MEM_FREE(m_text);
    m_text = nullptr;
    m_textSize = 0;
}

// Answers the first match in the list. When a text repeats a section, the later one hides the
// earlier, and keys found only in the earlier one are not reached.
IniSection* IniFile::FindSection(const char* section) {
    if (section == nullptr) return nullptr;
    for (IniSection* s = m_sections; s != nullptr; s = s->next)
        if (std::strcmp(s->name, section) == 0) return s;
    return nullptr;
}

IniKey* IniFile::FindKey(const char* section, const char* key) {
    IniSection* s = FindSection(section);
    if (s == nullptr || key == nullptr) return nullptr;
    for (IniKey* k = s->keys; k != nullptr; k = k->next)
        if (std::strcmp(k->name, key) == 0) return k;
    return nullptr;
}

// The returned pointer stays valid until that key is overwritten or deleted, or the document is
// reopened or destroyed.
const char* IniFile::ReadString(const char* section, const char* key, const char* def) {
    IniKey* k = FindKey(section, key);
    return k != nullptr ? k->value : def;
}

// The default is for a missing key only: "abc" gives 0, " -12px" gives -12 and "9999999999" gives
// 2147483647.
int32_t IniFile::ReadInt(const char* section, const char* key, int32_t def) {
    IniKey* k = FindKey(section, key);
    if (k == nullptr) return def;
    // Leading white space, an optional sign, then decimal digits; 0 when there are none.
    const char* p = k->value;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > 0x80000000LL) v = 0x80000000LL;  // clamp; keeps the sum from overflowing
    }
    if (negative) v = -v;
    // The loop holds v to 2147483648 at most, so its negative already fits and just the positive
    // side needs this cut.
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(v);
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
    if (section != nullptr && std::strcmp(section, kSystemCommand) == 0) {
        // Set even though nothing is stored, so that the flush below writes a named document that
        // has no changes.
        m_dirty = 1;
        // The result is true whether or not the write succeeded; IsDirty still answers true after
        // a failed one.
        if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 &&
            std::strcmp(value, "NOW") == 0)
            MEM_FREE(ToString());
        return true;
    }
    if (section == nullptr || key == nullptr) return false;
    if (value == nullptr) value = "";
    // Refuse texts that, written out, would start a new line, section or key.
    if (HasLineBreak(section) || std::strchr(section, ']') != nullptr) return false;
    if (HasLineBreak(key) || std::strchr(key, '=') != nullptr || key[0] == '[') return false;
    if (HasLineBreak(value)) return false;
    m_dirty = 1;

    IniSection* s = FindSection(section);
    if (s == nullptr) {
        s = static_cast<IniSection*>(MEM_ALLOCZ(sizeof(IniSection)));
        s->name = String_Duplicate(section);
        s->next = m_sections;
        m_sections = s;
    }
    IniKey* k = nullptr;
    for (IniKey* it = s->keys; it != nullptr; it = it->next)
        if (std::strcmp(it->name, key) == 0) {
            k = it;
            break;
        }
    if (k == nullptr) {
        k = static_cast<IniKey*>(MEM_ALLOCZ(sizeof(IniKey)));
        k->name = String_Duplicate(key);
        k->next = s->keys;
        s->keys = k;
    }
    // Copied before the old value is freed, because value may be the very pointer ReadString gave
    // for this key.
    char* copy = String_Duplicate(value);
    MEM_FREE(k->value);
    k->value = copy;
    return true;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
    IniSection* s = FindSection(section);
    if (s == nullptr || key == nullptr) return false;
    // link addresses the pointer that leads to the current node, so the head and later nodes are
    // unlinked the same way.
    for (IniKey** link = &s->keys; *link != nullptr; link = &(*link)->next) {
        IniKey* k = *link;
        if (std::strcmp(k->name, key) != 0) continue;
        *link = k->next;
        // Cuts the node off from the rest of the list, which FreeKeys would otherwise free too.
        k->next = nullptr;
        FreeKeys(k);
        m_dirty = 1;
        return true;
    }
    return false;
}

// Removes one section per call; an earlier duplicate that it was hiding then becomes visible to
// FindSection.
bool IniFile::DeleteSection(const char* section) {
    if (section == nullptr) return false;
    for (IniSection** link = &m_sections; *link != nullptr; link = &(*link)->next) {
        IniSection* s = *link;
        if (std::strcmp(s->name, section) != 0) continue;
        *link = s->next;
        FreeKeys(s->keys);
        MEM_FREE(s->name);
        MEM_FREE(s);
        m_dirty = 1;
        return true;
    }
    return false;
}

// Must agree byte for byte with what BuildText prints, as that sizes its buffer from here. A
// section "a" with the key x of value 1 takes 4+1 and 5+1+1, so 12 bytes, without the closing NUL.
// Answers -1 when the text is too large.
int32_t IniFile::TextSize() const {
    int64_t size = 0;
    for (IniSection* s = m_sections; s != nullptr; s = s->next) {
        size += 4 + static_cast<int64_t>(std::strlen(s->name));  // "[" name "]\r\n"
        for (IniKey* k = s->keys; k != nullptr; k = k->next)
            size += 5 + static_cast<int64_t>(std::strlen(k->name)) + static_cast<int64_t>(std::strlen(k->value));
        if (size > 0x7FFFFFF0LL) return -1;
    }
    return static_cast<int32_t>(size);
}

char* IniFile::BuildText() const {
    int32_t size = TextSize();
    if (size < 0) size = 0;  // beyond what a 32-bit size can hold: nothing is written
    auto* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(size) + 1));
    char* p = text;
    auto put = [&p](const char* s) {
        size_t n = std::strlen(s);
        std::memcpy(p, s, n);
        p += n;
    };
    // Asked again because size is 0 both for an empty document and for one too large; the latter
    // must not print into a one-byte buffer.
    if (TextSize() >= 0) {
        for (IniSection* s = m_sections; s != nullptr; s = s->next) {
            put("[");
            put(s->name);
            put("]\r\n");
            for (IniKey* k = s->keys; k != nullptr; k = k->next) {
                put(k->name);
                put("=\"");
                put(k->value);
                put("\"\r\n");
            }
        }
    }
    *p = '\0';
    return text;
}

// The text is returned whether or not the write succeeds. After a failure m_dirty stays set, so a
// later call tries again.
char* IniFile::ToString(bool* written) {
    char* text = BuildText();
    bool ok = true;
    if (m_dirty && m_fileName != nullptr && TextSize() < 0) {
        ok = false;  // too large to write whole; the file on disk stays as it was
    } else if (m_dirty && m_fileName != nullptr) {
        // The name is resolved into the save area, and only the folders of that resolved path
        // are created (by the writer).
        ok = LoadSave_WriteSaveFile(m_fileName, text, std::strlen(text));
        if (ok) m_dirty = 0;
    }
    if (written != nullptr) *written = ok;
    return text;
}
