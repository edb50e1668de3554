// Built-ins that reach outside the game: starting programs and documents, the runner's command
// line, the environment, and unpacking zip archives into the save area. Programs start through
// the platform's spawn helpers with an argument vector, never through a shell.
#include "builtins/File_Builtins.h"

#include "foundation/Console.h"
#include "foundation/Directory.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Platform_Process.h"
#include "runner/Command_Zip.h"
#include "runner/Runner_CommandLine.h"
#include "vm/Argument_Convert.h"

#include <string>

// The result is written only on failure, as -1; after a successful start it stays as the caller
// set it up. The current folder comes back as an allocated text owned here, so it is freed on both
// paths, after the start has used it.
FILE_BUILTIN(F_ExecuteProgram) {
    const char* program = Argument_GetString(args, 0);
    const char* arguments = Argument_GetString(args, 1);
    bool wait = Argument_GetBool(args, 2);
    char* folder = Directory_GetCurrent();
    // A null program short-circuits the call and counts as a failed start, logged with an empty
    // name.
    bool started = program != nullptr && Platform_ExecuteProgram(program, arguments, folder, wait);
    MEM_FREE(folder);
    if (!started) {
        g_pRunnerLog->Output("Cannot execute %s\n", program != nullptr ? program : "");
        RValue_SetReal(result, -1.0);
    }
}

// Unlike F_ExecuteProgram, a null program returns at once, with no log line and the result
// untouched, and there is no wait argument.
FILE_BUILTIN(F_ExecuteShell) {
    const char* program = Argument_GetString(args, 0);
    const char* arguments = Argument_GetString(args, 1);
    if (program == nullptr) return;
    char* folder = Directory_GetCurrent();
    bool started = Platform_ShellExecute(program, arguments, folder);
    MEM_FREE(folder);
    if (!started) {
        g_pRunnerLog->Output("Cannot execute %s\n", program);
        RValue_SetReal(result, -1.0);
    }
}

FILE_BUILTIN(F_ParameterCount) { RValue_SetReal(result, CommandLine_ParameterCount()); }

FILE_BUILTIN(F_ParameterString) {
    // Set before the argument is converted, so the result is already a text; an index without a
    // parameter also ends as "".
    RValue_SetString(result, "");
    const char* text = CommandLine_Parameter(Argument_GetInt32(args, 0));
    RValue_SetString(result, text != nullptr ? text : "");
}

FILE_BUILTIN(F_EnvironmentGetVariable) {
    RValue_SetString(result, "");
    const char* name = Argument_GetString(args, 0);
    char* value = name != nullptr ? Platform_GetEnvironmentVariable(name) : nullptr;
    if (value != nullptr) RValue_SetString(result, value);
    // The value is owned here and must outlive the call that sets the result from it. A null value
    // leaves the empty text set at the start.
    MEM_FREE(value);
}

FILE_BUILTIN(F_ZipUnzip) {
    const char* archive = Argument_GetString(args, 0);
    const char* folder = Argument_GetString(args, 1);
    if (archive == nullptr) return;
    std::string archivePath = FileSys_ResolveForOpen(archive);
    // The two paths resolve differently: the archive is looked up as a file to open, the target
    // folder as a save area path. A null folder becomes an empty path, while a null archive has
    // already returned.
    std::string folderPath = folder != nullptr ? LoadSave_ResolveSavePath(folder) : std::string();
    RValue_SetReal(result, static_cast<double>(Command_ZipUnzip(archivePath.c_str(), folderPath.c_str())));
}
