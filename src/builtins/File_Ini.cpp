// The INI built-ins: one current INI document at a time, read from the save area or the game's
// own files and written back into the save area when it is closed (or flushed) after a change.
#include "builtins/File_Builtins.h"
#include "builtins/File_NumberText.h"

#include "foundation/IniFile.h"
#include "foundation/MemoryManager.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"

#include <string>

namespace {

IniFile* s_current = nullptr;

const char kReadError[] = "Trying to read from undefined INI file";
const char kChangeError[] = "Trying to change undefined INI file";

// Builds the text form, writes it when the document is named and changed, and drops the
// document. Answers the text form.
std::string CloseCurrent() {
    std::string text;
    if (s_current == nullptr) return text;
    char* form = s_current->ToString();
    text = form;
    MEM_FREE(form);
    delete s_current;
    s_current = nullptr;
    return text;
}

// The current document, or null after the error.
IniFile* Current(const char* message) {
    if (s_current == nullptr) Code_Error(message, false);
    return s_current;
}

void Write(const RValue* args, const std::string& value) {
    const char* section = Argument_GetString(args, 0);
    const char* key = Argument_GetString(args, 1);
    if (IniFile* ini = Current(kReadError)) ini->WriteString(section, key, value.c_str());
}

}  // namespace

void FileIni_Discard() {
    delete s_current;
    s_current = nullptr;
}

FILE_BUILTIN(F_IniOpenFromString) {
    const char* text = Argument_GetString(args, 0);
    CloseCurrent();
    s_current = new IniFile(nullptr, false);
    s_current->OpenFromString(text != nullptr ? text : "");
}

FILE_BUILTIN(F_IniOpen) {
    const char* name = Argument_GetString(args, 0);
    if (name == nullptr) return;
    CloseCurrent();
    s_current = new IniFile(name, true);
}

FILE_BUILTIN(F_IniClose) { RValue_SetString(result, CloseCurrent().c_str()); }

FILE_BUILTIN(F_IniReadString) {
    const char* section = Argument_GetString(args, 0);
    const char* key = Argument_GetString(args, 1);
    IniFile* ini = Current(kReadError);
    if (ini == nullptr) return;
    if (const char* value = ini->ReadString(section, key, nullptr)) {
        RValue_SetString(result, value);
        return;
    }
    // A missing key gives the default's text form, whatever its kind.
    char* base = nullptr;
    char* cursor = nullptr;
    int32_t capacity = 0;
    RValue_ToText(&cursor, &base, &capacity, &args[2]);
    RValue_SetString(result, base != nullptr ? base : "");
    MEM_FREE(base);
}

FILE_BUILTIN(F_IniReadReal) {
    const char* section = Argument_GetString(args, 0);
    const char* key = Argument_GetString(args, 1);
    double fallback = Argument_GetReal(args, 2);
    RValue_SetReal(result, fallback);
    IniFile* ini = Current(kReadError);
    if (ini == nullptr) return;
    if (const char* value = ini->ReadString(section, key, nullptr)) RValue_SetReal(result, NumberText_ToReal(value));
}

FILE_BUILTIN(F_IniWriteString) {
    const char* value = Argument_GetString(args, 2);
    Write(args, value != nullptr ? value : "");
}

FILE_BUILTIN(F_IniWriteReal) {
    Write(args, NumberText_Fixed(Argument_GetReal(args, 2), 6));
}

FILE_BUILTIN(F_IniKeyExists) {
    const char* section = Argument_GetString(args, 0);
    const char* key = Argument_GetString(args, 1);
    if (IniFile* ini = Current(kReadError)) RValue_SetReal(result, ini->FindKey(section, key) != nullptr ? 1.0 : 0.0);
}

FILE_BUILTIN(F_IniSectionExists) {
    const char* section = Argument_GetString(args, 0);
    if (IniFile* ini = Current(kReadError)) RValue_SetReal(result, ini->FindSection(section) != nullptr ? 1.0 : 0.0);
}

FILE_BUILTIN(F_IniKeyDelete) {
    const char* section = Argument_GetString(args, 0);
    const char* key = Argument_GetString(args, 1);
    if (IniFile* ini = Current(kChangeError)) ini->DeleteKey(section, key);
}

FILE_BUILTIN(F_IniSectionDelete) {
    const char* section = Argument_GetString(args, 0);
    if (IniFile* ini = Current(kChangeError)) ini->DeleteSection(section);
}
