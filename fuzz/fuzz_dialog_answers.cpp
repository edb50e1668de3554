// The dialogs' answer lines and texts over hostile bytes: every line parses or is refused
// without reading past it, what a dialog shows is valid UTF-8 whatever it was given, and an edit
// box's default is a whole-character prefix of it within the field's limits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runner/Dialog_Main.h"

namespace {

bool ValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<uint8_t>(s[i]);
        size_t n = c < 0x80                   ? 0
                   : (c >= 0xC2 && c <= 0xDF) ? 1
                   : (c >= 0xE0 && c <= 0xEF) ? 2
                   : (c >= 0xF0 && c <= 0xF4) ? 3
                                              : 9;
        if (n == 9 || i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(start, end - start);
        DialogAnswer answer;
        if (Dialog_ParseAnswer(line, &answer)) {
            if (answer.kind == DialogAnswer::Text || answer.kind == DialogAnswer::Login)
                if (!ValidUtf8(answer.text) || !ValidUtf8(answer.password)) std::abort();
        }
        start = end + 1;
    }
    const std::string text(input.c_str());  // up to the first NUL, as the built-ins pass texts
    const std::string shown = Dialog_ValidText(text.c_str());
    if (!ValidUtf8(shown) || Dialog_ValidText(shown.c_str()) != shown) std::abort();
    const std::string cut = Dialog_CutDefault(text.c_str());
    if (cut.size() > kDialogDefaultBytes || shown.compare(0, cut.size(), cut) != 0 || !ValidUtf8(cut)) std::abort();
    (void)Dialog_TextToNumber(text.c_str());
    return 0;
}
