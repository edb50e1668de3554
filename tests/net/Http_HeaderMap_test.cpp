// Response header text of any shape becomes a map read within its bytes.
#include <gtest/gtest.h>

#include <string>

#include "data/DS_Functions.h"
#include "data/DS_Map.h"
#include "net/Http_Request.h"
#include "vm/RValue.h"

namespace {

// The string value of key in map id ("<none>" when absent).
std::string ValueOf(int32_t id, const char* key) {
    CDS_Map* m = DsMap_Get(id);
    RValue k = RValue_MakeReal(0.0);
    RValue_InitString(&k, key);
    RValue spare{};
    const RValue* v = m->FindValue(k, &spare);
    std::string out = v == nullptr ? "<none>" : (RValue_GetString(v) != nullptr ? RValue_GetString(v) : "<null>");
    RValue_Release(&k);
    return out;
}

}  // namespace

TEST(Http_HeaderMap, LinesOfAnyShapeAreReadWithinTheirBytes) {
    struct Case {
        std::string raw;
        int size;
        const char* key;
        std::string value;
    };
    const Case cases[] = {
        // The status line has no ": " and is skipped; the first of a repeated key stays.
        {"HTTP/1.1 200 OK\r\nA: 1\r\nA: 2\r\nB: x: y\r\n\r\n", 2, "A", "1"},
        {"HTTP/1.1 200 OK\r\nA: 1\r\nA: 2\r\nB: x: y\r\n\r\n", 2, "B", "x: y"},
        // No CR LF at all: one line.
        {"Only: line without end", 1, "Only", "line without end"},
        // A lone line feed stays inside the line.
        {"K: a\nL: b", 1, "K", "a\nL: b"},
        // A NUL ends the text of a key or value, not the reading of the lines.
        {std::string("N: a\0b\r\nM: c", 12), 2, "M", "c"},
        {"no separator\r\n:\r\n: \r\nE: \r\n", 2, "E", ""},
        {"", 0, "A", "<none>"},
    };
    for (const Case& c : cases) {
        const int32_t id = Http_HeaderMap(c.raw);
        ASSERT_NE(DsMap_Get(id), nullptr);
        EXPECT_EQ(DsMap_Get(id)->Size(), c.size) << c.raw;
        EXPECT_EQ(ValueOf(id, c.key), c.value) << c.raw;
        DsMap_Destroy(id);
    }
}

TEST(Http_HeaderMap, AHundredThousandLinesAreAllRead) {
    std::string raw = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 100000; ++i) raw += "X-" + std::to_string(i) + ": " + std::to_string(i) + "\r\n";
    const int32_t id = Http_HeaderMap(raw);
    EXPECT_EQ(DsMap_Get(id)->Size(), 100000);
    EXPECT_EQ(ValueOf(id, "X-99999"), "99999");
    DsMap_Destroy(id);
}
