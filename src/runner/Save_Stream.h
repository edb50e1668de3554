// Typed values of a game save: signed and unsigned 32-bit integers, 32- and 64-bit floats and
// NUL-terminated texts, written into the save's byte block and read at a buffer's position. A
// failed read is remembered (ok), and every later one does nothing, so a record is checked once
// at its end.
#pragma once

#include <cstdint>
#include <string>

#include "data/Buffer.h"
#include "data/Save_Block.h"
#include "foundation/MemoryManager.h"
#include "vm/RValue.h"

// Writes go into the save's byte block (no virtual call, no script value per value); the block
// is put into its file or buffer once the whole save is in it.
struct SaveWriter {
    CSaveBlock& out;
    void I(int32_t v) { out.S32(v); }
    void U(uint32_t v) { out.U32(v); }
    void F(float v) { out.F32(v); }
    void D(double v) { out.F64(v); }
    void Text(const char* text) { out.Text(text); }
};

struct SaveReader {
    IBuffer* b;
    bool ok = true;
    double Get(int32_t type) {
        RValue r = RValue_MakeReal(0);
        if (!ok || b->Read(type, &r) != 0) {
            ok = false;
            RValue_Release(&r);
            return 0;
        }
        double v = RValue_IsNumber(&r) ? r.val : 0.0;
        RValue_Release(&r);
        return v;
    }
    int32_t I() {
        const double d = Get(buffer_s32);
        return (d > -2147483649.0 && d < 2147483648.0) ? static_cast<int32_t>(d) : 0;
    }
    uint32_t U() {
        const double d = Get(buffer_u32);
        return (d >= 0.0 && d < 4294967296.0) ? static_cast<uint32_t>(d) : 0;
    }
    float F() { return static_cast<float>(Get(buffer_f32)); }
    double D() { return Get(buffer_f64); }
    uint8_t B() { return I() != 0 ? 1 : 0; }
    std::string Text() {
        if (!ok) return {};
        char* t = b->ReadString();
        if (t == nullptr) {
            ok = false;
            return {};
        }
        std::string s = t;
        MEM_FREE(t);
        return s;
    }
    int64_t Left() const { return int64_t(b->m_Size) - b->m_Position; }
    // A count read next: refused (ok false) when negative or when count records of at least
    // minBytes each cannot fit in the bytes left.
    int32_t Count(int64_t minBytes) {
        const int32_t n = I();
        if (ok && (n < 0 || int64_t(n) * minBytes > Left())) ok = false;
        return ok ? n : 0;
    }
};
