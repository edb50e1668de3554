// Wildcard matching of the file search: '*' and '?', ASCII letters folded, and the dotted forms
// games take from the system they were made on ("*.*" matches every name).
#include <gtest/gtest.h>

#include "host/Host_FileFind.h"

TEST(Host_FileFind, WildcardMatching) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*", "anything", true},
        {"*.txt", "a.txt", true},
        {"*.txt", "A.TXT", true},
        {"*.txt", "a.txt.bak", false},
        {"*.txt", ".txt", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*.*", "noext", true},
        {"save.*", "save", true},
        {"save.*", "save.dat", true},
        {"save.*", "saves", false},
        {"*.", "noext", true},
        {"*.", "has.ext", false},
        {"*a*b*c", "xxaxxbxxbc", true},
        {"*a*b*c", "xxaxxbxxb", false},
        {"file", "FILE", true},
        {"file", "file2", false},
        {"", "a", false},
    };
    for (const Case& c : cases) EXPECT_EQ(File_MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    // Long runs of stars never backtrack without end.
    std::string stars(64, '*');
    EXPECT_FALSE(File_MatchWildcard((stars + "b").c_str(), std::string(20000, 'a').c_str()));
}
