// Virtual buttons: screen rectangles in GUI coordinates that act as keys or mouse buttons while
// touched (here: while the left mouse button is held over them). They come from options.ini
// and from the virtual-key built-ins; the visible ones are drawn as white rectangles over the
// frame, and the table is part of game saves.
#pragma once

#include <cstdint>
#include <vector>

class CSaveBlock;
class IBuffer;
class IniFile;
struct Matrix;

constexpr int32_t kVirtualButtonSlots = 128;
constexpr int16_t kVirtualButtonActive = 1, kVirtualButtonVisible = 2;

struct VirtualButton {
    int16_t flags;
    int16_t index;
    int32_t left, top, right, bottom;
    int32_t width, height;
    int32_t u, v;
    int32_t key;
    int32_t mouseButton;
};

// The table: null until IO_Init or VirtualButtons_Load creates it, null again after
// VirtualButtons_Free.
VirtualButton* VirtualButtons_Table(int32_t* count);
void VirtualButtons_Create();
void VirtualButtons_Free();

// The first free slot, or null when every slot is in use or there is no table.
VirtualButton* VirtualKey_Add();
void VirtualKey_Delete(int32_t slot);
void VirtualKey_DeleteAll();

void VirtualButtons_Load(IniFile* ini);
void VirtualButtons_Update();
void VirtualButtons_Draw();
void VirtualButtons_Save(CSaveBlock& out);
void VirtualButtons_Save(IBuffer* buffer);
bool VirtualButtons_Restore(IBuffer* buffer);
// Restore in two halves, for a game load that reads every record before changing anything:
// Read fills out with the whole table (128 slots) or answers false and leaves it alone; Apply
// makes it the table.
bool VirtualButtons_Read(IBuffer* buffer, std::vector<VirtualButton>* out);
void VirtualButtons_Apply(const std::vector<VirtualButton>& table);

// The GUI projection the buttons are hit-tested and drawn through (filled by the drawing
// module; a null entry stands for a GUI the size of the window: identity, -1, no offset).
struct GuiProjectionHooks {
    void (*windowToGui)(Matrix* out);
    void (*guiSize)(int32_t* width, int32_t* height);
    void (*applicationOffset)(int32_t* x, int32_t* y);
};
extern GuiProjectionHooks g_GuiProjection;
