// INI documents: sections of key and value pairs read from a text, changed in memory and
// written back whole when flushed. Files are read from the save area first and from the game's
// own folder second, and always written into the save area.
//
// Parsing and WriteString put new sections and keys at the head of their lists, and the text
// form follows the lists, so each load and flush reverses their order (games rely on nothing
// else). Names are compared byte for byte, case-sensitive.
#pragma once

#include <cstdint>

struct IniKey {
    IniKey* next;
    char* name;
    char* value;
};

struct IniSection {
    IniSection* next;
    IniKey* keys;
    char* name;
};

class IniFile {
public:
    // Copies the name; with read set, reads the file (save side, else bundle side), logs
    // "%s file contents: %s\n" and parses it. A missing file gives an empty document.
    IniFile(const char* fileName, bool read);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Replaces the held sections by those parsed from a copy of text.
    void OpenFromString(const char* text);
    // The same for size bytes that need not be NUL-terminated.
    void OpenFromMemory(const char* data, int32_t size);

    // The value text (owned by the document), or def when the section or key is missing.
    const char* ReadString(const char* section, const char* key, const char* def);
    // The value's leading decimal integer (0 when it has none; clamped to 32 bits), or def.
    int32_t ReadInt(const char* section, const char* key, int32_t def);

    // Stores a copy of value (null stores ""), creating the section and key at the head of
    // their lists when missing. The section "SYSTEM_COMMAND" stores nothing: its key
    // "INI_FILE_FLUSH" with value "NOW" writes the file at once. False for a null section or
    // key, and for texts that would change the file's structure when written: a line break in
    // the section, key or value, a ']' in the section, a '=' in the key or a key starting '['.
    bool WriteString(const char* section, const char* key, const char* value);

    // Removes the first key of that name; false when the section or key is missing.
    bool DeleteKey(const char* section, const char* key);
    // Removes the section with its keys; false when missing.
    bool DeleteSection(const char* section);

    IniSection* FindSection(const char* section);
    IniKey* FindKey(const char* section, const char* key);

    // Length in bytes of the text form.
    int32_t TextSize() const;
    // Builds the text form (NUL-terminated, a new tracked block the caller frees). When the
    // document is named and has changes, writes it into the save area first; the changes are
    // marked written only when the write succeeded. *written (when given) gets whether the
    // file is now up to date (true when nothing needed writing).
    char* ToString(bool* written = nullptr);

    bool IsDirty() const { return m_dirty != 0; }
    const char* FileName() const { return m_fileName; }
    IniSection* Sections() const { return m_sections; }

private:
    void Clear();
    void Parse();
    void SkipSpace();
    IniSection* ParseSection();
    IniKey* ParseKey();
    char* BuildText() const;

    char* m_fileName;
    int32_t m_textSize;
    IniSection* m_sections;
    int32_t m_pos;
    char* m_text;
    int32_t m_line;
    uint8_t m_dirty;
    // While parsing: position of the text's last '=' (-1 when none), so that the search for a
    // key's '=' never rescans text that holds none (which would make parsing quadratic).
    int32_t m_lastEquals;
};
