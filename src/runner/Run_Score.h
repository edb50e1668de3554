// The high-score table: the ten best scores with their players' names, kept in "hiscore.dat" in
// the game's save area. The table is loaded when the built-ins are registered and written back
// at shutdown when an entry was added since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kHighScorePlaces = 10;

// The display settings that the high-score built-ins store (nothing in the runner reads them
// except the table's own default name).
struct HighScoreSettings {
    std::string caption = "Top Ten Players";
    std::string nobody = "<nobody>";
    std::string closeText = "press <Escape> to close";
    std::string fontName = "Times New Roman";
    int32_t fontSize = 0;
    int32_t background = -1;
    bool border = false;
    int32_t backColour = 0;
    int32_t newColour = 0;
    int32_t otherColour = 0;
};
extern HighScoreSettings g_HighScoreSettings;

// Every entry becomes (the default name, 0). The changed flag is not touched.
void HighScore_Clear();
// Puts (name, score) in place of the first entry scoring lower; a score no higher than every
// entry's enters nothing.
void HighScore_Add(const char* name, int32_t score);
// Place 1 to 10; a null name is stored as the empty text.
void HighScore_Set(int32_t place, const char* name, int32_t score);
// Place 1 to 10; outside it 0 and the empty text. An entry without a name gives "".
int32_t HighScore_GetValue(int32_t place);
const char* HighScore_GetName(int32_t place);
// Whether the entry at place has a name (false outside 1 to 10).
bool HighScore_HasName(int32_t place);
// The index (from 0) of the entry added last, and whether the table changed since it was read
// or written.
int32_t HighScore_LastAdded();
bool HighScore_Changed();

// The file's bytes for the table as it stands (names cut as HighScore_Save says).
std::vector<uint8_t> HighScore_Encode();
// Reads a file's bytes into the table: a foreign or short file changes nothing; the reading ends
// at a name length above 256 or below 0, or at the end of the data.
void HighScore_Decode(const uint8_t* data, size_t size);

// Reads "hiscore.dat" from the save area; the changed flag is cleared in any case.
void HighScore_Load();
// The registration step: the default table, then the file's.
void HighScore_Start();
// Writes "hiscore.dat" when the table changed (a name longer than 256 bytes is kept cut to them,
// at a character boundary, so that the file reads back whole), through the whole-file writer: a failed write
// keeps the old file and writes one line on the runner log. The changed flag is cleared.
void HighScore_Save();
