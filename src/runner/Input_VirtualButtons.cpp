/*
 * Turns touches on on-screen rectangles into key and mouse button state. The slot table is filled
 * from an ini file, through VirtualKey_Add or from saved data, and a slot is free while its flags
 * are 0. VirtualButtons_Update tests the touch snapshot against the rectangles and writes the
 * result into the current input state, so the snapshot has to be taken first. Drawing maps the
 * same rectangles from GUI space to the back buffer. Saving and reading must agree on one field
 * order.
 */
#include "runner/Input_VirtualButtons.h"

#include "data/Buffer.h"
#include "data/Save_Block.h"
#include "foundation/IniFile.h"
#include "foundation/Matrix.h"
#include "runner/IO_Input.h"
#include "runner/Runner_Graphics.h"
#include "vm/Argument_Convert.h"
#include "vm/Code_Constant.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

GuiProjectionHooks g_GuiProjection = {};

namespace {

constexpr int32_t kSaveTag = 851;
constexpr int32_t kTypeS16 = 4, kTypeS32 = 6;
// The slots that have a bit in the hit mask.
constexpr int32_t kMaskSlots = 32;

VirtualButton* s_table = nullptr;
int32_t s_count = 0;
// Bit i tells whether slot i was touched at the last update; comparing it with the new hits gives
// the press and release edges.
uint32_t s_previousMask = 0;

void FreeSlots(VirtualButton* table, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        table[i] = VirtualButton{};
        table[i].index = static_cast<int16_t>(i);
    }
}

// The low 8 bits of a named constant's value (0 without such a constant).
int32_t ConstantByte(const char* name) {
    const RValue* v = Constant_Find(name);
    if (v == nullptr) return 0;
    return VM_TruncInt32(RValue_ConvertReal(v), 0) & 0xFF;
}

// A VK_ name is looked up as a constant; other text gives the code of its first character, so "A"
// is 65 and "a" is 97. An MB_ name gives 0, which leaves the slot to its mouse button.
int32_t KeyOfText(const char* text) {
    if (text == nullptr) return 0;
    if (std::strncmp(text, "VK_", 3) == 0) return ConstantByte(text);
    if (std::strncmp(text, "MB_", 3) == 0) return 0;
    if (std::isspace(static_cast<unsigned char>(*text))) return 0;
    return static_cast<unsigned char>(*text);
}

int32_t ButtonOfText(const char* text) {
    return (text != nullptr && std::strncmp(text, "MB_", 3) == 0) ? ConstantByte(text) : 0;
}

void SetFlag(uint8_t* bytes, int32_t index, bool on) {
    // Flags are only ever set here: an untouched button must not cancel the same key held on the
    // real keyboard.
    if (on) bytes[index] = 1;
}

int32_t ReadInt(IBuffer* buffer, int32_t type, bool* ok) {
    RValue v = RValue_MakeReal(0.0);
    // The flag is cleared on failure and never set again, so one flag can cover a whole run of
    // reads.
    if (buffer->Read(type, &v) != 0) *ok = false;
    const int32_t n = VM_TruncInt32(RValue_ConvertReal(&v), 0);
    RValue_Release(&v);
    return n;
}

}  // namespace

VirtualButton* VirtualButtons_Table(int32_t* count) {
    if (count != nullptr) *count = s_count;
    return s_table;
}

void VirtualButtons_Create() {
    // An existing table is kept with its buttons, so calling this again is harmless.
    if (s_table != nullptr) return;
    s_table = new VirtualButton[kVirtualButtonSlots];
    s_count = kVirtualButtonSlots;
    FreeSlots(s_table, s_count);
    s_previousMask = 0;
}

void VirtualButtons_Free() {
    delete[] s_table;
    s_table = nullptr;
    s_count = 0;
    s_previousMask = 0;
}

// Returns the first free slot without claiming it: until the caller gives it non-zero flags, the
// next call returns the same one. Null when the table is full or absent.
VirtualButton* VirtualKey_Add() {
    for (int32_t i = 0; i < s_count; ++i)
        if (s_table[i].flags == 0) return &s_table[i];
    return nullptr;
}

void VirtualKey_Delete(int32_t slot) {
    // Only the flags go; the rectangle and key stay in the slot until it is filled again.
    if (slot >= 0 && slot < s_count) s_table[slot].flags = 0;
}

void VirtualKey_DeleteAll() {
    for (int32_t i = 0; i < s_count; ++i) s_table[i].flags = 0;
}

void VirtualButtons_Load(IniFile* ini) {
    if (ini == nullptr) return;
    VirtualButtons_Create();
    const int32_t n = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    for (int32_t i = 0; i < n; ++i) {
        VirtualButton* b = VirtualKey_Add();
        // Once every slot is taken no later button can get one.
        if (b == nullptr) break;
        char section[32];
        std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
        b->left = ini->ReadInt(section, "X", 0);
        b->top = ini->ReadInt(section, "Y", 0);
        b->width = ini->ReadInt(section, "W", 0);
        b->height = ini->ReadInt(section, "H", 0);
        b->u = ini->ReadInt(section, "U", 0);
        b->v = ini->ReadInt(section, "V", 0);
        // Added in 64 bits because a signed 32-bit overflow would be undefined. Left 100 and width
        // 50 give right 150, the first column outside the button.
        b->right = static_cast<int32_t>(static_cast<int64_t>(b->left) + b->width);
        b->bottom = static_cast<int32_t>(static_cast<int64_t>(b->top) + b->height);
        b->key = KeyOfText(ini->ReadString(section, "KEY", nullptr));
        b->mouseButton = ButtonOfText(ini->ReadString(section, "BUTTON", nullptr));
        // This claims the slot; without it the next turn of the loop would get the same slot and
        // overwrite it.
        b->flags = kVirtualButtonActive;
    }
}

void VirtualButtons_Update() {
    if (s_table == nullptr) return;
    Matrix m;
    Matrix_Identity(m);
    if (g_GuiProjection.windowToGui != nullptr) g_GuiProjection.windowToGui(&m);
    // Slots past the 32nd have no bit in the mask and so do not react to touches.
    const int32_t slots = s_count < kMaskSlots ? s_count : kMaskSlots;
    uint32_t hits = 0;
    for (int32_t t = 0; t < kTouchRecords; ++t) {
        uint8_t* record = g_Input.touchSnapshot + t * kTouchRecordBytes;
        uint32_t flags;
        std::memcpy(&flags, record, 4);
        // The top bit of a record's first word marks a touch to handle; the position follows at
        // bytes 4 and 8. memcpy is used since the block is a plain byte array.
        if (!(flags & 0x80000000u)) continue;
        int32_t x, y;
        std::memcpy(&x, record + 4, 4);
        std::memcpy(&y, record + 8, 4);
        // Window to GUI position: scale and rotation terms, then the offset, then truncation. With
        // a scale of 0.5 and an offset of 10, window x 200 becomes 110. Without a hook the
        // identity matrix leaves the position unchanged.
        const int32_t gx = VM_TruncInt32(m.m[0] * static_cast<double>(x) + m.m[4] * static_cast<double>(y) + m.m[12], 0);
        const int32_t gy = VM_TruncInt32(m.m[1] * static_cast<double>(x) + m.m[5] * static_cast<double>(y) + m.m[13], 0);
        for (int32_t i = 0; i < slots; ++i) {
            const VirtualButton& b = s_table[i];
            // The right and bottom edges are exclusive, so buttons side by side do not both react.
            // Overlapping buttons do, as each hit sets its own bit.
            if ((b.flags & kVirtualButtonActive) && b.left <= gx && gx < b.right && b.top <= gy && gy < b.bottom)
                hits |= 1u << i;
        }
        // Marks the record as used, so it does not count again until the live block is next copied
        // over the snapshot.
        std::memset(record, 0, 4);
    }
    // With slot 0 touched before and slot 1 now, the masks 01 and 10 differ in both bits: slot 0
    // is released and slot 1 pressed.
    const uint32_t changed = s_previousMask ^ hits;
    KeyboardState& k = g_Input.current;
    MouseDevice& m0 = g_Input.devices[0];
    for (int32_t i = 0; i < slots; ++i) {
        const VirtualButton& b = s_table[i];
        if (!(b.flags & kVirtualButtonActive)) continue;
        const bool down = (hits >> i) & 1, edge = (changed >> i) & 1;
        if (b.key >= 1 && b.key <= 255) {
            // The first touched step sets pressed alone; down follows from the second step on, and
            // released comes in the first step without a touch.
            SetFlag(k.pressed, b.key, down && edge);
            SetFlag(k.down, b.key, down && !edge);
            SetFlag(k.released, b.key, !down && edge);
        } else if (b.key == 0 && b.mouseButton >= 1 && b.mouseButton <= 3) {
            SetFlag(m0.pressed, b.mouseButton - 1, down && edge);
            SetFlag(m0.down, b.mouseButton - 1, down && !edge);
            SetFlag(m0.released, b.mouseButton - 1, !down && edge);
        }
    }
    s_previousMask = hits;
}

void VirtualButtons_Draw() {
    if (s_table == nullptr || g_RunnerGraphics.drawOverlayRects == nullptr) return;
    std::vector<float> rects;
    int32_t guiW = -1, guiH = -1, ox = 0, oy = 0, W = 0, H = 0;
    if (g_GuiProjection.guiSize != nullptr) g_GuiProjection.guiSize(&guiW, &guiH);
    if (g_GuiProjection.applicationOffset != nullptr) g_GuiProjection.applicationOffset(&ox, &oy);
    if (g_RunnerGraphics.backBufferSize != nullptr) g_RunnerGraphics.backBufferSize(&W, &H);
    // -1 means that no GUI size was supplied, and the back buffer size stands in for it.
    if (guiW == -1) guiW = W;
    if (guiH == -1) guiH = H;
    // Both values are divisors below.
    if (guiW == 0 || guiH == 0) return;
    // The offset is taken off both sides. A back buffer 1280 wide with offset 160 and a GUI width
    // of 480 gives a scale of 2, so a left edge of 50 is drawn at 260.
    const float sx = static_cast<float>(W - 2 * ox) / static_cast<float>(guiW);
    const float sy = static_cast<float>(H - 2 * oy) / static_cast<float>(guiH);
    for (int32_t i = 0; i < s_count; ++i) {
        const VirtualButton& b = s_table[i];
        if (!(b.flags & kVirtualButtonVisible)) continue;
        rects.insert(rects.end(), {static_cast<float>(b.left) * sx + static_cast<float>(ox),
                                   static_cast<float>(b.top) * sy + static_cast<float>(oy),
                                   static_cast<float>(b.right) * sx + static_cast<float>(ox),
                                   static_cast<float>(b.bottom) * sy + static_cast<float>(oy)});
    }
    if (!rects.empty()) g_RunnerGraphics.drawOverlayRects(rects.data(), static_cast<int32_t>(rects.size() / 4));
}

// Writes the tag, the slot count and then 44 bytes per slot, free slots included. Without a table
// the count is 0. VirtualButtons_Read relies on this exact order.
void VirtualButtons_Save(CSaveBlock& out) {
    out.S32(kSaveTag);
    out.S32(s_count);
    for (int32_t i = 0; i < s_count; ++i) {
        const VirtualButton& b = s_table[i];
        out.S16(b.flags);
        out.S16(b.index);
        for (int32_t n : {b.left, b.top, b.right, b.bottom, b.width, b.height, b.u, b.v, b.key, b.mouseButton})
            out.S32(n);
    }
}

void VirtualButtons_Save(IBuffer* buffer) {
    SaveBlock_WriteTo(buffer, [](CSaveBlock& out) {
        VirtualButtons_Save(out);
        return true;
    });
}

bool VirtualButtons_Read(IBuffer* buffer, std::vector<VirtualButton>* out) {
    bool ok = true;
    if (ReadInt(buffer, kTypeS32, &ok) != kSaveTag || !ok) return false;
    const int32_t count = ReadInt(buffer, kTypeS32, &ok);
    // Each slot takes 44 bytes at least: a count the bytes left cannot hold is damage.
    constexpr int64_t kSlotBytes = 2 * 2 + 10 * 4;
    // The product is formed in 64 bits so a huge count cannot wrap past the test. A count of 10
    // needs 440 bytes and is refused when 400 are left.
    const int64_t left = static_cast<int64_t>(buffer->m_Size) - buffer->m_Position;
    if (!ok || count < 0 || static_cast<int64_t>(count) * kSlotBytes > left) return false;
    // Starting from a full table of free slots leaves the rest free when the data holds fewer.
    std::vector<VirtualButton> read(kVirtualButtonSlots);
    FreeSlots(read.data(), kVirtualButtonSlots);
    for (int32_t i = 0; i < count && ok; ++i) {
        VirtualButton b{};
        b.flags = static_cast<int16_t>(ReadInt(buffer, kTypeS16, &ok));
        b.index = static_cast<int16_t>(ReadInt(buffer, kTypeS16, &ok));
        for (int32_t* n : {&b.left, &b.top, &b.right, &b.bottom, &b.width, &b.height, &b.u, &b.v, &b.key,
                           &b.mouseButton})
            *n = ReadInt(buffer, kTypeS32, &ok);
        // Slots beyond the table's are read and dropped.
        if (i < kVirtualButtonSlots) read[static_cast<size_t>(i)] = b;
    }
    // The caller's vector is replaced only after everything was read, so a failure leaves it
    // untouched.
    if (!ok) return false;
    *out = std::move(read);
    return true;
}

void VirtualButtons_Apply(const std::vector<VirtualButton>& table) {
    // Freeing first also resets the touch mask, so a touch held across a restore counts as a new
    // press at the next update.
    VirtualButtons_Free();
    VirtualButtons_Create();
    const size_t n = std::min(table.size(), static_cast<size_t>(kVirtualButtonSlots));
    if (n > 0) std::memcpy(s_table, table.data(), sizeof(VirtualButton) * n);
}

bool VirtualButtons_Restore(IBuffer* buffer) {
    std::vector<VirtualButton> read;
    // Everything is read before the live table is touched, so damaged data leaves the present
    // buttons in place.
    if (!VirtualButtons_Read(buffer, &read)) return false;
    VirtualButtons_Apply(read);
    return true;
}
