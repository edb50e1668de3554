// Typed values of a game save written and read at a buffer's position: signed and unsigned
// 32-bit integers, 32- and 64-bit floats and NUL-terminated texts. A failed write or read is
// remembered (ok), and every later one does nothing, so a record is checked once at its end.
#pragma once

#include <cstdint>
#include <string>

#include "data/Buffer.h"
#include "foundation/MemoryManager.h"
#include "vm/RValue.h"

struct SaveWriter {
    IBuffer* b;
    bool ok = true;
    void Put(int32_t type, double v) {
        RValue r = RValue_MakeReal(v);
        if (ok && b->Write(type, &r) != 0) ok = false;
    }
    void I(int32_t v) { Put(buffer_s32, v); }
    void U(uint32_t v) { Put(buffer_u32, v); }
    void F(float v) { Put(buffer_f32, v); }
    void D(double v) { Put(buffer_f64, v); }
    void Text(const char* text) {
        if (ok && b->WriteString(text) != 0) ok = false;
    }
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
