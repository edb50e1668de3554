/*
 * Assembles a text, points the runner's global code data at the resulting image and makes one
 * CCode per entry. Install comes before the CCode objects, which are given just their index. The
 * installed record holds raw pointers into m_out, so this object must outlive its use.
 */
#include "AsmProgram.h"

#include "vm/Code_Function.h"

bool Asm_ResolveFunction(const std::string& name, int32_t& id) { return Function_Find(name.c_str(), &id); }

AsmProgram::AsmProgram(const std::string& text, const AsmNameResolver& resolver) {
    m_ok = Asm_Assemble(text, m_out, m_error, resolver);
    if (!m_ok) return;
    Install();
    for (size_t i = 0; i < m_out.codeOffsets.size(); ++i) m_codes.push_back(new CCode(static_cast<int32_t>(i), 0));
}

AsmProgram::~AsmProgram() {
    for (CCode* c : m_codes) delete c;
    // The shared string records belong to the installed data: drop them with it.
    if (g_CodeGameData.data == m_out.data.data()) Code_SetGameData(CodeGameData());
}

void AsmProgram::Install() const {
    CodeGameData g;
    g.data = m_out.data.data();
    g.size = static_cast<uint32_t>(m_out.data.size());
    g.codeOffsets = m_out.codeOffsets.data();
    g.codeCount = static_cast<int32_t>(m_out.codeOffsets.size());
    g.version = 15;
    g.stringOffsets = m_out.stringOffsets.data();
    g.stringCount = static_cast<int32_t>(m_out.stringOffsets.size());
    Code_SetGameData(g);
}

CCode* AsmProgram::Code(const std::string& name) const {
    for (size_t i = 0; i < m_codes.size() && i < m_out.codeNames.size(); ++i)
        if (m_out.codeNames[i] == name) return m_codes[i];
    return nullptr;
}
