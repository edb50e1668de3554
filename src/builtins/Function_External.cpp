// The external-function built-ins: scripts define functions of native libraries and call them
// by the id a definition answers. The library calls themselves live behind g_ExternalLibrary.
#include "builtins/Function_Misc.h"

#include "vm/Argument_Convert.h"
#include "vm/Code_Error.h"
#include "vm/RValue.h"

namespace {

constexpr int32_t kMaxExternalArguments = 16;
constexpr int32_t kTypeString = 1;

int32_t External_Define(const char* dll, const char* name, int32_t convention, int32_t count, const bool* isText,
                        bool textResult) {
    if (g_ExternalLibrary.define == nullptr) return -1;
    return g_ExternalLibrary.define(dll, name, convention, count, isText, textResult);
}
void External_Call(int32_t id, int32_t argc, const RValue* args, RValue* result) {
    if (g_ExternalLibrary.call == nullptr) {
        RValue_SetReal(result, 0.0);
        return;
    }
    g_ExternalLibrary.call(id, argc, args, result);
}
void External_Free(const char* path) {
    if (g_ExternalLibrary.free != nullptr) g_ExternalLibrary.free(path);
}

// Defines a function of `count` arguments of dll whose kinds are given by types (1 text, else
// real) and stores the id, or -1 after the error.
void Define(RValue* result, const char* dll, const char* name, int32_t count, const int32_t* types, int32_t restype) {
    bool isText[kMaxExternalArguments] = {};
    for (int32_t j = 0; j < count && j < kMaxExternalArguments; ++j) isText[j] = types[j] == kTypeString;
    const int32_t id = External_Define(dll, name, 0, count, isText, restype == kTypeString);
    RValue_SetReal(result, id);
    if (id == -1) Code_Error("Error defining an external function.", false);
}

// external_define0 .. external_define4: dll, name, the argument types, then the result type.
template <int32_t N>
void DefineWithTypes(RValue* result, const RValue* args, int32_t (*read)(const RValue*, int32_t)) {
    const char* dll = Argument_GetString(args, 0);
    const char* name = Argument_GetString(args, 1);
    int32_t types[N > 0 ? N : 1] = {};
    for (int32_t j = 0; j < N; ++j) types[j] = read(args, 2 + j);
    Define(result, dll, name, N, types, read(args, 2 + N));
}

// external_define5 .. external_define8: dll, name, result type; every argument is a real.
template <int32_t N>
void DefineReals(RValue* result, const RValue* args) {
    const char* dll = Argument_GetString(args, 0);
    const char* name = Argument_GetString(args, 1);
    const int32_t types[N] = {};
    Define(result, dll, name, N, types, Argument_GetInt32(args, 2));
}

// external_call0 .. external_call8: the id, then N arguments.
template <int32_t N>
void CallFixed(RValue* result, const RValue* args) {
    External_Call(Argument_GetInt32(args, 0), N, args + 1, result);
}

}  // namespace

ExternalLibraryHooks g_ExternalLibrary = {};

void F_ExternalDefine(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    const char kWrongCount[] = "Wrong number of arguments to external_define()";
    if (argc < 5) {
        Code_Error(kWrongCount, false);
        return;
    }
    const char* dll = Argument_GetString(args, 0);
    const char* name = Argument_GetString(args, 1);
    Argument_GetInt32(args, 2);  // the calling convention: the library's export decides it
    const int32_t restype = Argument_GetInt32(args, 3);
    const int32_t count = Argument_GetInt32(args, 4);
    if (static_cast<int64_t>(argc) != static_cast<int64_t>(count) + 5) {
        Code_Error(kWrongCount, false);
        return;
    }
    if (count > kMaxExternalArguments) {
        Code_Error("DLL functions can have at most 16 arguments", false);
        return;
    }
    int32_t types[kMaxExternalArguments] = {};
    for (int32_t j = 0; j < count; ++j) types[j] = Argument_GetInt32(args, 5 + j);
    if (count > 4) {
        for (int32_t j = 0; j < count; ++j)
            if (types[j] != 0) {
                Code_Error("DLL functions with more than 4 arguments cannot have string arguments", false);
                return;
            }
    }
    Define(result, dll, name, count, types, restype);
}

void F_ExternalDefine0(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    DefineWithTypes<0>(result, args, Argument_GetInt32);
}
void F_ExternalDefine1(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    DefineWithTypes<1>(result, args, Argument_GetInt32);
}
void F_ExternalDefine2(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    DefineWithTypes<2>(result, args, Argument_GetInt32);
}
void F_ExternalDefine3(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    DefineWithTypes<3>(result, args, Argument_GetInt32);
}
// The four argument kinds and the result kind of external_define4 are rounded, not truncated.
void F_ExternalDefine4(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    DefineWithTypes<4>(result, args, Argument_GetRounded);
}
void F_ExternalDefine5(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { DefineReals<5>(result, args); }
void F_ExternalDefine6(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { DefineReals<6>(result, args); }
void F_ExternalDefine7(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { DefineReals<7>(result, args); }
void F_ExternalDefine8(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { DefineReals<8>(result, args); }

// Tried only on numbers, as the interpreter finds them where they lie: a call with a text or any
// other value among its arguments has had them pushed, and the full call costs it no more.
bool Q_ExternalCall(RValue* result, CInstance*, int32_t argc, const RValue* a0, const RValue* a1, const RValue* a2) {
    // (A kind word k is VALUE_REAL, 0, or VALUE_INT32, 7, exactly when k * (k - 7) is 0: one of
    // the factors is odd, so the other must be 0.)
    static_assert(VALUE_REAL == 0 && VALUE_INT32 == 7);
    if (argc > 1 && a1->kind * (a1->kind - 7u) != 0) return false;
    if (argc > 2 && a2->kind * (a2->kind - 7u) != 0) return false;
    return g_ExternalLibrary.quickRoutine != nullptr && g_ExternalLibrary.quickRoutine(result, argc, a0, a1, a2);
}

void F_ExternalCall(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // The library table reads the id and makes the call in one (without it the answer is the
    // real 0 the caller set).
    if (g_ExternalLibrary.callRoutine != nullptr) g_ExternalLibrary.callRoutine(result, argc, args);
}

void F_ExternalCall0(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { CallFixed<0>(result, args); }
void F_ExternalCall1(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { CallFixed<1>(result, args); }
void F_ExternalCall2(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { CallFixed<2>(result, args); }
void F_ExternalCall3(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { CallFixed<3>(result, args); }
void F_ExternalCall4(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { CallFixed<4>(result, args); }
void F_ExternalCall5(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { CallFixed<5>(result, args); }
void F_ExternalCall6(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { CallFixed<6>(result, args); }
void F_ExternalCall7(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { CallFixed<7>(result, args); }
void F_ExternalCall8(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) { CallFixed<8>(result, args); }

void F_ExternalFree(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* dll = Argument_GetString(args, 0);
    if (dll != nullptr) External_Free(dll);
}
