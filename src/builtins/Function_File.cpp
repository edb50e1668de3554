// The file family's registration: 72 built-ins in their fixed order (slot files, file system and
// names, programs and environment, INI, HTTP, JSON, archives).
#include "builtins/Function_File.h"

#include "builtins/File_Builtins.h"
#include "builtins/Json_Convert.h"
#include "vm/Code_Function.h"

#include <iterator>

namespace {

// Binds each script-visible name to the C++ routine that serves it and to its argument count, then
// hands the whole table to the function registry in one call. The routines themselves are defined
// elsewhere; only the table and the start-up step live here. Row position matters because ids
// follow it, so inserting, removing or moving a row shifts the ids of others. The counts also tell
// two styles apart: file_text_write_string takes 2, a slot and the text, while file_write_string
// takes 1, as the legacy file is implied.
const BuiltinRegistration kFunctions[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadln, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},
    {"file_open_read", F_FileOpenRead, 1},
    {"file_open_write", F_FileOpenWrite, 1},
    {"file_open_append", F_FileOpenAppend, 1},
    {"file_close", F_FileClose, 0},
    {"file_read_string", F_FileReadString, 0},
    {"file_read_real", F_FileReadReal, 0},
    {"file_readln", F_FileReadln, 0},
    {"file_eof", F_FileEof, 0},
    {"file_write_string", F_FileWriteString, 1},
    {"file_write_real", F_FileWriteReal, 1},
    {"file_writeln", F_FileWriteln, 0},
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"execute_program", F_ExecuteProgram, 3},
    {"execute_shell", F_ExecuteShell, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
    {"http_post_string", F_HttpPostString, 2},
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_request", F_HttpRequest, 4},
    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},
    {"zip_unzip", F_ZipUnzip, 2},
};
// Stops the build when a row is added or lost, so a 73rd row needs this number changed as well. It
// checks the count alone: two swapped rows still make 72 and would trade ids unnoticed.
static_assert(std::size(kFunctions) == 72, "72 file built-ins");

}  // namespace

// Besides registering, this resets the family's state, so running it again mid-game would close
// the files scripts hold open.
void InitFileFunctions() {
    // The shutdown routine doubles as the reset here; any INI changes not yet saved are dropped
    // with it.
    File_CloseAll();
    // The array decays to a pointer in the call, so its length has to go along separately. The
    // table has static storage, which keeps that pointer valid for the whole run.
    Function_AddFamily(kFunctions, std::size(kFunctions));
}
