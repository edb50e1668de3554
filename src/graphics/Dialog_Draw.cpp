/*
 * Lays out the runner's dialogs, paints them with the overlay's rectangles and built-in font, and
 * tells which part of a dialog lies under a point. Drawing and hit testing each compute the layout
 * afresh from the dialog's state and the back buffer's size, so they agree on where things are as
 * long as neither changes in between. Positions start in dialog units relative to the dialog's
 * corner and end as window pixels. DialogDraw_Screen paints over the current frame, while
 * DialogDraw_ModalFrame presents a whole frame of its own in the middle of a step.
 */
#include "graphics/Dialog_Draw.h"

#include "foundation/UTF8.h"
#include "graphics/Debug_Overlay.h"
#include "graphics/Debug_Text.h"
#include "graphics/Graphics_Batch.h"
#include "graphics/Graphics_Device.h"
#include "graphics/Graphics_Targets.h"
#include "runner/Dialog_Main.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr float kUnitX = 1.5f, kUnitY = 1.625f;
// Text colours of the built-in font are 0xAABBGGRR.
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kGrey = 0xFF606060u;
constexpr uint32_t kBorderColour = 0xFF404040u, kFocusColour = 0xFF2858A0u, kFieldColour = 0xFFFFFFFFu;

// Turns dialog units into pixels: 319 by 74 units become 478.5 by 120.25 pixels.
DialogRect Units(float x, float y, float w, float h) {
    return DialogRect{x * kUnitX, y * kUnitY, w * kUnitX, h * kUnitY};
}

// The text as the built-in font draws it: printable ASCII as it is, anything else as '?'.
std::string Drawable(const std::string& text, bool hidden) {
    std::string out;
    const char* p = text.c_str();
    // The decoder moves p on, as the loop has no other step. Each decoded character gives one
    // byte, so a two-byte letter becomes a single '?' and a hidden text shows one star per
    // character. A tab becomes '?' too, which keeps the measured and the drawn width equal.
    while (*p != 0) {
        const uint32_t cp = utf8_decode_char(p);
        out +=
            hidden ? '*' : (cp >= 0x20 && cp < 0x7F ? static_cast<char>(cp) : (cp == '\r' || cp == '\n' ? '\n' : '?'));
    }
    return out;
}

std::vector<std::string> Pieces(const std::string& text) {
    // There is at least one piece: an empty text gives one empty piece, and a break at the end
    // adds an empty last one.
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // "\r\n" is one break.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            pieces.emplace_back();
        } else {
            pieces.back() += text[i];
        }
    }
    return pieces;
}

// The width of one character of the built-in font (a text's width is the sum of its characters').
int32_t CharWidth(char c) { return DebugText_Width(&c, 1); }

// The lines a piece takes in a control `width` wide, cut where the next character would not fit.
std::vector<std::string> Wrap(const std::string& piece, float width) {
    std::vector<std::string> lines(1);
    int32_t lineWidth = 0;
    for (char c : piece) {
        const int32_t w = CharWidth(c);
        // An empty line takes its first character even if that is wider than the control, so no
        // empty lines pile up in a very narrow one. Cuts fall between any two characters, not just
        // at blanks.
        if (!lines.back().empty() && static_cast<float>(lineWidth + w) > width) {
            lines.emplace_back();
            lineWidth = 0;
        }
        lines.back() += c;
        lineWidth += w;
    }
    return lines;
}

void Rect(const DialogRect& r, uint32_t colour) { DebugDraw_Rectangle(r.x, r.y, r.w, r.h, colour); }
void Framed(const DialogRect& r, uint32_t border, uint32_t fill, float thickness) {
    // The border is a full rectangle that the fill then covers except for its rim, so the order
    // matters.
    Rect(r, border);
    Rect(DialogRect{r.x + thickness, r.y + thickness, r.w - 2 * thickness, r.h - 2 * thickness}, fill);
}
void Text(float x, float y, uint32_t colour, const std::string& text) {
    DebugText_Draw(x, y, 1.0f, 1.0f, colour, text.c_str(), -1);
}

void DrawField(const DialogRect& r, const std::string& text, bool hidden, bool focused) {
    Framed(r, focused ? kFocusColour : kBorderColour, kFieldColour, focused ? 2.0f : 1.0f);
    std::string shown = Drawable(text, hidden);
    // A field is a single line, so breaks show as blanks.
    for (char& c : shown)
        if (c == '\n') c = ' ';
    // The underscore marks the insertion point; it is added before measuring so that it stays in
    // view as well.
    if (focused) shown += '_';
    // The end of a long text stays in view.
    const float room = r.w - 8.0f;
    // Characters are dropped from the front until the rest fits: with room for 100 pixels and
    // ten-pixel characters, a text of 130 loses its first three.
    size_t start = 0;
    for (int32_t width = DebugText_Width(shown.c_str(), -1); start < shown.size() && static_cast<float>(width) > room;
         ++start)
        width -= CharWidth(shown[start]);
    const float lh = static_cast<float>(DebugText_LineHeight());
    Text(r.x + 4.0f, r.y + (r.h - lh) * 0.5f + 1.0f, kBlack, shown.substr(start));
}

// The entries a file dialog's list shows at once, and the first shown (the selected one stays in
// view).
int32_t ListRows(const DialogLayout& l) {
    // Only whole rows count, within a margin of 2 pixels at top and bottom: a list 240.5 high with
    // lines of 15 holds 236.5 / 15, so 15 rows. At least one row is assumed, however low the list.
    return std::max(1, static_cast<int32_t>((l.list.h - 4.0f) / static_cast<float>(DebugText_LineHeight())));
}
// With 15 rows, selections up to 14 keep the list at its top; selection 20 gives 6, so entries 6
// to 20 show and the chosen one is last.
int32_t FirstRow(const DialogScreen& s, int32_t rows) { return std::max(0, s.selected - rows + 1); }

// The right and bottom edges are outside, so rectangles that touch never both claim a point.
bool Inside(const DialogRect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

void DrawScreen(const DialogScreen& s) {
    const DialogLayout l = DialogDraw_Layout(s, g_Graphics.backBufferWidth, g_Graphics.backBufferHeight);
    const float lh = static_cast<float>(DebugText_LineHeight());
    // One pixel larger on every side than title and box together; painted first, it remains
    // visible as the outline.
    const DialogRect outer{l.title.x - 1, l.title.y - 1, l.box.w + 2, l.title.h + l.box.h + 2};
    Rect(outer, kBorderColour);
    Rect(l.title, kDialogTitleColour);
    Rect(l.box, kDialogFaceColour);
    Text(l.title.x + 6.0f, l.title.y + (l.title.h - lh) * 0.5f + 1.0f, kWhite, Drawable(s.caption, false));
    // A width above zero marks the text control as used by this kind of dialog; the list is tested
    // the same way.
    if (l.text.w > 0) {
        float y = l.text.y;
        for (const std::string& piece : Pieces(Drawable(s.text, false)))
            for (const std::string& line : Wrap(piece, l.text.w)) {
                if (s.kind == DIALOG_QUESTION)
                    Text(l.text.x + (l.text.w - static_cast<float>(DebugText_Width(line.c_str(), -1))) * 0.5f, y,
                         kBlack, line);
                else
                    Text(l.text.x, y, kBlack, line);
                y += lh;
            }
    }
    for (int32_t i = 0; i < l.labelCount; ++i) Text(l.labels[i].x, l.labels[i].y, kBlack, l.labelTexts[i]);
    for (int32_t i = 0; i < l.fieldCount; ++i)
        DrawField(l.fields[i], s.fields[i], s.kind == DIALOG_LOGIN && i == 1, s.focus == i);
    if (l.list.w > 0) {
        // File dialogs have the single field 0, so focus 1 means the list there.
        Framed(l.list, s.focus == 1 ? kFocusColour : kBorderColour, kFieldColour, 1.0f);
        const int32_t rows = ListRows(l);
        const int32_t first = FirstRow(s, rows);
        for (int32_t i = first; i < static_cast<int32_t>(s.entries.size()) && i < first + rows; ++i) {
            const float y = l.list.y + 2.0f + static_cast<float>(i - first) * lh;
            const bool chosen = i == s.selected;
            if (chosen) Rect(DialogRect{l.list.x + 2.0f, y, l.list.w - 4.0f, lh}, kFocusColour);
            Text(l.list.x + 4.0f, y + 1.0f, chosen ? kWhite : kBlack,
                 Drawable(s.entries[static_cast<size_t>(i)], false));
        }
        if (s.entries.empty()) Text(l.list.x + 4.0f, l.list.y + 3.0f, kGrey, "(no files)");
    }
    for (int32_t i = 0; i < l.buttonCount; ++i) {
        const DialogRect& b = l.buttons[i];
        Framed(b, kBorderColour, kDialogButtonColour, i == 0 ? 2.0f : 1.0f);
        const float w = static_cast<float>(DebugText_Width(l.buttonTexts[i], -1));
        Text(b.x + (b.w - w) * 0.5f, b.y + (b.h - lh) * 0.5f + 1.0f, kBlack, l.buttonTexts[i]);
    }
}

}  // namespace

DialogLayout DialogDraw_Layout(const DialogScreen& s, int32_t width, int32_t height) {
    DialogLayout l;
    DialogRect size;
    // Each case gives the size and controls in units from the dialog's own top left corner; the
    // move to window positions comes at the end, once the height is final.
    switch (s.kind) {
        case DIALOG_QUESTION:
            size = Units(0, 0, 319, 74);
            l.text = Units(17, 16, 286, 30);
            l.buttons[0] = Units(60, 53, 50, 14);
            l.buttons[1] = Units(211, 53, 50, 14);
            l.buttonTexts[0] = "Yes";
            l.buttonTexts[1] = "No";
            l.buttonCount = 2;
            break;
        case DIALOG_MESSAGE:
            size = Units(0, 0, 316, 92);
            l.text = Units(17, 14, 279, 51);
            l.buttons[0] = Units(259, 71, 50, 14);
            l.buttonTexts[0] = "OK";
            l.buttonCount = 1;
            break;
        case DIALOG_LOGIN:
            size = Units(0, 0, 197, 82);
            l.fields[0] = Units(55, 20, 124, 14);
            l.fields[1] = Units(55, 38, 123, 14);
            l.fieldCount = 2;
            l.labels[0] = Units(14, 20, 38, 12);
            l.labels[1] = Units(15, 39, 38, 12);
            l.labelTexts[0] = "Username";
            l.labelTexts[1] = "Password";
            l.labelCount = 2;
            l.buttons[0] = Units(7, 61, 50, 14);
            l.buttons[1] = Units(140, 61, 50, 14);
            l.buttonTexts[0] = "OK";
            l.buttonTexts[1] = "Cancel";
            l.buttonCount = 2;
            break;
        case DIALOG_OPEN_FILE:
        case DIALOG_SAVE_FILE:
            size = Units(0, 0, 319, 200);
            l.fields[0] = Units(7, 7, 305, 14);
            l.fieldCount = 1;
            l.list = Units(7, 25, 305, 148);
            l.buttons[0] = Units(205, 180, 50, 14);
            l.buttons[1] = Units(262, 180, 50, 14);
            l.buttonTexts[0] = s.kind == DIALOG_OPEN_FILE ? "Open" : "Save";
            l.buttonTexts[1] = "Cancel";
            l.buttonCount = 2;
            break;
        // Any kind not named above gets the input dialog's layout.
        default:  // input
            size = Units(0, 0, 319, 74);
            l.text = Units(17, 16, 248, 8);
            l.fields[0] = Units(17, 27, 282, 14);
            l.fieldCount = 1;
            l.buttons[0] = Units(205, 53, 50, 14);
            l.buttons[1] = Units(262, 53, 50, 14);
            l.buttonTexts[0] = "OK";
            l.buttonTexts[1] = "Cancel";
            l.buttonCount = 2;
            break;
    }
    // The text control takes as many lines as its text needs: each piece between breaks counts
    // its width over the control's width (whole lines) plus one. Everything below it moves by the
    // difference, and the dialog's height changes with it.
    if (l.text.w > 0) {
        const int32_t lh = DebugText_LineHeight();
        const int32_t controlWidth = std::max(1, static_cast<int32_t>(l.text.w));
        int32_t lines = 0;
        for (const std::string& piece : Pieces(Drawable(s.text, false)))
            lines += DebugText_Width(piece.c_str(), -1) / controlWidth + 1;
        // The difference can be negative: a question's control is 48.75 high, so a single line of
        // 15 shortens the dialog by 33.75. Labels and list are not moved, since no kind with a
        // text control has them.
        const float delta = static_cast<float>(lines * lh) - l.text.h;
        l.text.h += delta;
        size.h += delta;
        for (int32_t i = 0; i < l.buttonCount; ++i) l.buttons[i].y += delta;
        for (int32_t i = 0; i < l.fieldCount; ++i) l.fields[i].y += delta;
    }
    const float titleHeight = static_cast<float>(DebugText_LineHeight() + 6);
    // A dialog wider than the window starts at its left edge instead of being cut on both sides.
    const float x = std::max(0.0f, (static_cast<float>(width) - size.w) * 0.5f);
    // Title and box are centred as one block, y being the top of the box: height 600, box 200 and
    // title 21 give 210.5, which leaves 189.5 free above the title and below the box. The lower
    // limit keeps the title bar on the screen.
    const float y = std::max(titleHeight, (static_cast<float>(height) - size.h + titleHeight) * 0.5f);
    l.box = DialogRect{x, y, size.w, size.h};
    l.title = DialogRect{x, y - titleHeight, size.w, titleHeight};
    // Box and title already hold window positions and must not be in this list. Moving controls
    // that the kind does not use does no harm, as counts and widths decide what is drawn.
    for (DialogRect* r :
         {&l.text, &l.list, &l.fields[0], &l.fields[1], &l.labels[0], &l.labels[1], &l.buttons[0], &l.buttons[1]}) {
        r->x += x;
        r->y += y;
    }
    return l;
}

// Expects back buffer pixels, the space of the layout. The answer is a base value for the kind of
// part plus its index, or -1 when the point meets nothing that reacts.
int32_t DialogDraw_HitTest(const DialogScreen& s, int32_t x, int32_t y) {
    const DialogLayout l = DialogDraw_Layout(s, g_Graphics.backBufferWidth, g_Graphics.backBufferHeight);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    for (int32_t i = 0; i < l.buttonCount; ++i)
        if (Inside(l.buttons[i], fx, fy)) return kDialogHitButton + i;
    for (int32_t i = 0; i < l.fieldCount; ++i)
        if (Inside(l.fields[i], fx, fy)) return kDialogHitField + i;
    if (l.list.w > 0 && Inside(l.list, fx, fy)) {
        const float lh = static_cast<float>(DebugText_LineHeight());
        // The cast cuts towards zero, so a point in the top margin, for example -2 / 15, still
        // falls on row 0.
        const int32_t row = static_cast<int32_t>((fy - l.list.y - 2.0f) / lh);
        const int32_t entry = FirstRow(s, ListRows(l)) + row;
        // The strip under the last whole row and the blank space after the last entry select
        // nothing.
        if (row >= 0 && row < ListRows(l) && entry < static_cast<int32_t>(s.entries.size()))
            return kDialogHitEntry + entry;
    }
    return -1;
}

void DialogDraw_Screen() {
    const DialogScreen* s = Dialog_Screen();
    if (s == nullptr || g_pDevice == nullptr) return;
    // Done before DebugOverlay_Begin, so that the state it saves, and DebugOverlay_End restores,
    // is the one that holds with the targets popped.
    TargetStack_PopAll();
    DebugOverlay_Begin();
    DrawScreen(*s);
    DebugOverlay_End();
}

void DialogDraw_ModalFrame() {
    // Leaves before anything is suspended, so each suspend below meets its resume.
    if (g_pDevice == nullptr || Dialog_Screen() == nullptr) return;
    // A step runs inside its frame's scene: that scene is presented with the dialog alone over
    // a plain background (the room is not drawn again: its draw events would run), and a new
    // one is opened for the rest of the step. The game's targets are set aside meanwhile, so
    // that a draw event that asked goes on drawing where it was, on what it had drawn.
    TargetStack_Suspend();
    // Remembers whether the caller was inside a scene, so that one is opened again at the end only
    // in that case.
    const bool open = g_SceneDepth != 0;
    if (!open) Graphics_BeginScene();
    // This pair gives the clear a viewport of the whole back buffer. It has to close before
    // DialogDraw_Screen opens its own: there is one saved state, and a nested begin would
    // overwrite it.
    DebugOverlay_Begin();
    Graphics_Clear(0xFF303030u, 1.0f, 0, 7);
    DebugOverlay_End();
    DialogDraw_Screen();
    // The scene has to end before it can be presented.
    Graphics_EndScene();
    Graphics_Present();
    if (open) Graphics_BeginScene();
    TargetStack_Resume();
}
