// Assembled code made runnable: owns the game-data image of an assembly, installs it as the
// game's CODE chunk and string table, and builds a code entry for each ".code" block.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Assembler.h"
#include "vm/Code_Entry.h"

class AsmProgram {
public:
    // Assembles text; on failure ok() is false and error() tells why.
    explicit AsmProgram(const std::string& text, const AsmNameResolver& resolver = AsmNameResolver());
    ~AsmProgram();
    AsmProgram(const AsmProgram&) = delete;
    AsmProgram& operator=(const AsmProgram&) = delete;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    const AsmOutput& output() const { return m_out; }
    // The entry named name (null when none), and the entry at a position.
    CCode* Code(const std::string& name) const;
    CCode* CodeAt(size_t i) const { return i < m_codes.size() ? m_codes[i] : nullptr; }
    size_t CodeCount() const { return m_codes.size(); }
    // Installs this program's data as the game's code data again (another program may have
    // replaced it).
    void Install() const;

private:
    bool m_ok = false;
    std::string m_error;
    AsmOutput m_out;
    std::vector<CCode*> m_codes;
};
