// The bodies of the file family's built-ins, shared between the files that hold them and the
// registration table. Each has the built-in signature: it writes its result in place.
#pragma once

#include <cstdint>
#include <string>

#include "vm/RValue.h"

class CInstance;

#define FILE_BUILTIN(name)                                                                      \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,               \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

// Sandbox helpers shared by the family.
// The path of an existing file: its save-area path when the file is there, else its path among
// the game's own files when it is there, else empty.
std::string FileSys_ResolveExisting(const char* name);
// As above, but a name found nowhere gives its save-area path (empty when refused).
std::string FileSys_ResolveForOpen(const char* name);

// Releases the current INI document without writing it (shutdown).
void FileIni_Discard();
// Empties the file-search list (shutdown).
void FileFind_Reset();

// Binary, text and legacy file slots.
FILE_BUILTIN(F_FileBinOpen);
FILE_BUILTIN(F_FileBinRewrite);
FILE_BUILTIN(F_FileBinClose);
FILE_BUILTIN(F_FileBinPosition);
FILE_BUILTIN(F_FileBinSize);
FILE_BUILTIN(F_FileBinSeek);
FILE_BUILTIN(F_FileBinReadByte);
FILE_BUILTIN(F_FileBinWriteByte);
FILE_BUILTIN(F_FileTextOpenFromString);
FILE_BUILTIN(F_FileTextOpenRead);
FILE_BUILTIN(F_FileTextOpenWrite);
FILE_BUILTIN(F_FileTextOpenAppend);
FILE_BUILTIN(F_FileTextClose);
FILE_BUILTIN(F_FileTextReadString);
FILE_BUILTIN(F_FileTextReadReal);
FILE_BUILTIN(F_FileTextReadln);
FILE_BUILTIN(F_FileTextEof);
FILE_BUILTIN(F_FileTextEoln);
FILE_BUILTIN(F_FileTextWriteString);
FILE_BUILTIN(F_FileTextWriteReal);
FILE_BUILTIN(F_FileTextWriteln);
FILE_BUILTIN(F_FileOpenRead);
FILE_BUILTIN(F_FileOpenWrite);
FILE_BUILTIN(F_FileOpenAppend);
FILE_BUILTIN(F_FileClose);
FILE_BUILTIN(F_FileReadString);
FILE_BUILTIN(F_FileReadReal);
FILE_BUILTIN(F_FileReadln);
FILE_BUILTIN(F_FileEof);
FILE_BUILTIN(F_FileWriteString);
FILE_BUILTIN(F_FileWriteReal);
FILE_BUILTIN(F_FileWriteln);

// File system and file names.
FILE_BUILTIN(F_FileExists);
FILE_BUILTIN(F_FileDelete);
FILE_BUILTIN(F_FileRename);
FILE_BUILTIN(F_FileCopy);
FILE_BUILTIN(F_DirectoryExists);
FILE_BUILTIN(F_DirectoryCreate);
FILE_BUILTIN(F_DirectoryDestroy);
FILE_BUILTIN(F_FileFindFirst);
FILE_BUILTIN(F_FileFindNext);
FILE_BUILTIN(F_FileFindClose);
FILE_BUILTIN(F_FileAttributes);
FILE_BUILTIN(F_FilenameName);
FILE_BUILTIN(F_FilenamePath);
FILE_BUILTIN(F_FilenameDir);
FILE_BUILTIN(F_FilenameDrive);
FILE_BUILTIN(F_FilenameExt);
FILE_BUILTIN(F_FilenameChangeExt);

// Programs, the command line, the environment and archives.
FILE_BUILTIN(F_ExecuteProgram);
FILE_BUILTIN(F_ExecuteShell);
FILE_BUILTIN(F_ParameterCount);
FILE_BUILTIN(F_ParameterString);
FILE_BUILTIN(F_EnvironmentGetVariable);
FILE_BUILTIN(F_ZipUnzip);

// INI documents.
FILE_BUILTIN(F_IniOpenFromString);
FILE_BUILTIN(F_IniOpen);
FILE_BUILTIN(F_IniClose);
FILE_BUILTIN(F_IniReadString);
FILE_BUILTIN(F_IniReadReal);
FILE_BUILTIN(F_IniWriteString);
FILE_BUILTIN(F_IniWriteReal);
FILE_BUILTIN(F_IniKeyExists);
FILE_BUILTIN(F_IniSectionExists);
FILE_BUILTIN(F_IniKeyDelete);
FILE_BUILTIN(F_IniSectionDelete);

// HTTP requests (their event is the HTTP event, 62) and the completions that build its maps:
// the text of the response, a file of the save area it was written to, or a script buffer it
// was copied into. A failed transfer gives "status" -1 and writes nothing.
class HTTP_REQ_CONTEXT;
int32_t Http_TextCompletion(HTTP_REQ_CONTEXT* context, void* userData, int32_t* asyncLoad);
int32_t Http_FileCompletion(HTTP_REQ_CONTEXT* context, void* userData, int32_t* asyncLoad);
void Http_FileCleanup(HTTP_REQ_CONTEXT* context);
int32_t Http_BufferCompletion(HTTP_REQ_CONTEXT* context, void* userData, int32_t* asyncLoad);
void Http_BufferCleanup(HTTP_REQ_CONTEXT* context);
// The file completion's user data: the name resolved into the save area, its folders made.
void* Http_FileTarget(const char* name);
// The buffer completion's user data: the buffer, held in use until the request is cleaned up
// (null when no such buffer).
void* Http_BufferTarget(int32_t bufferId);
FILE_BUILTIN(F_HttpPostString);
FILE_BUILTIN(F_HttpGet);
FILE_BUILTIN(F_HttpGetFile);
FILE_BUILTIN(F_HttpRequest);
