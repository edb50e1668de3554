// korvane-engine-names OUT.cpp: writes the names the runner binds at load as a C++ table for the
// tools: every built-in function (name, declared argument count, the registration step that adds
// it), every built-in variable and every built-in constant. The build runs it on the engine it
// links, so the game-file builder and the assembler check names against exactly what the runner
// registers, and the list of families not registered yet follows as they land.
#include "foundation/Console.h"
#include "runner/Runner_Globals.h"
#include "runner/Runner_Startup.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Function.h"
#include "vm/Variable_BuiltIn.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {
struct Family {
    std::string label;
    int32_t first;
};

// Registration writes each step's label ("Game..") on the runner log before the step adds its
// functions; the table's count at that moment is where the step's functions begin. Other texts
// a step writes on the log (its own progress lines) are no labels.
class StepRecorder : public tagIConsole {
public:
    std::vector<Family> families;
    bool Check(int, int) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::string s = text;
        bool label = false;
        for (int32_t i = 0; i < g_FunctionFamilies.count; ++i) label |= s == g_FunctionFamilies.steps[i].label;
        if (label && s.size() > 2 && s.compare(s.size() - 2, 2, "..") == 0)
            families.push_back({s.substr(0, s.size() - 2), g_BuiltinFunctions.count});
    }
};

std::string Quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\%03o", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: korvane-engine-names OUT.cpp\n");
        return 2;
    }
    g_bHeadless = true;  // the consoles print nothing
    StepRecorder recorder;
    tagIConsole* log = g_pRunnerLog;
    g_pRunnerLog = &recorder;
    InitZTLFunctions();
    g_pRunnerLog = log;
    BuiltinVariable_Init();
    Constant_InitBuiltins();

    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Written by korvane-engine-names from the runner's own registration: do not edit.\n");
    std::fprintf(out, "#include \"EngineNames.h\"\n\n");
    std::fprintf(out, "const EngineFamily kEngineFamilies[] = {\n");
    for (size_t i = 0; i < recorder.families.size(); ++i) {
        const int32_t end = i + 1 < recorder.families.size() ? recorder.families[i + 1].first : g_BuiltinFunctions.count;
        std::fprintf(out, "    {%s, %d, %d},\n", Quoted(recorder.families[i].label.c_str()).c_str(),
                     recorder.families[i].first, end - recorder.families[i].first);
    }
    std::fprintf(out, "    {nullptr, 0, 0}};\nconst int32_t kEngineFamilyCount = %zu;\n\n", recorder.families.size());
    std::fprintf(out, "const EngineFunction kEngineFunctions[] = {\n");
    for (int32_t i = 0; i < g_BuiltinFunctions.count; ++i)
        std::fprintf(out, "    {%s, %d, %s},\n", Quoted(g_BuiltinFunctions.records[i].name).c_str(),
                     g_BuiltinFunctions.records[i].argc,
                     Function_IsPlaceholder(&g_BuiltinFunctions.records[i]) ? "false" : "true");
    std::fprintf(out, "    {nullptr, 0, false}};\nconst int32_t kEngineFunctionCount = %d;\n\n",
                 g_BuiltinFunctions.count);
    std::fprintf(out, "const char* const kEngineVariables[] = {\n");
    for (int32_t i = 0; i < g_BuiltinVariables.count; ++i)
        std::fprintf(out, "    %s,\n", Quoted(g_BuiltinVariables.records[i].name).c_str());
    std::fprintf(out, "    nullptr};\nconst int32_t kEngineVariableCount = %d;\n\n", g_BuiltinVariables.count);
    std::fprintf(out, "const EngineConstant kEngineConstants[] = {\n");
    int32_t constants = 0;
    for (int32_t i = 0; i < g_ConstantTable.count; ++i) {
        if (!RValue_IsReal(&g_ConstantTable.values[i])) continue;
        std::fprintf(out, "    {%s, %.17g},\n", Quoted(g_ConstantTable.names[i]).c_str(), g_ConstantTable.values[i].val);
        ++constants;
    }
    std::fprintf(out, "    {nullptr, 0}};\nconst int32_t kEngineConstantCount = %d;\n", constants);
    const bool written = std::fclose(out) == 0;

    Function_Free();
    BuiltinVariable_Free();
    Constant_Free();
    if (!written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
