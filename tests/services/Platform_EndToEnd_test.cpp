// The platform layer as games reach it through the real runner: the file search and attributes
// on a folder of files marked hidden (a leading dot) and read-only (not writable), and the
// version of the system in os_version.
#include "builtins/File_Game.h"

#include <sys/stat.h>
#include <sys/utsname.h>

using namespace e2e;
using namespace file_test;

namespace {

TEST(Platform_EndToEnd, FindAndAttributesOfHiddenAndReadOnlyFiles) {
    FileGame g;
    g.Beside("box/plain.txt", "p");
    g.Beside("box/locked.txt", "l");
    g.Beside("box/.secret", "s");
    g.Beside("box/.sealed", "x");
    g.Beside("box/sub/inner.txt", "i");
    g.Beside("box/.cache/inner.txt", "i");
    // Read-only for everybody, root included: no write permission is left on them.
    for (const char* name : {"box/locked.txt", "box/.sealed"})
        ASSERT_EQ(chmod((g.GameFolder() + "/" + name).c_str(), 0444), 0);
    auto listing = [](int attributes) {
        std::string s = Show(Call("file_find_first", {Str("box/*"), Num(attributes)}));
        for (int i = 0; i < 6; ++i) s += Show(Call("file_find_next"));
        return s + Do("file_find_close") + Show(Str("--"));
    };
    std::string body = listing(0) + listing(0x10) + listing(0x02) + listing(0x12) + listing(0x01) + listing(0x03);
    for (const char* name : {"box/plain.txt", "box/locked.txt", "box/.secret", "box/.sealed"})
        body += Show(Call("file_attributes", {Str(name), Num(0)}));
    GameRun r = g.Run(body);
    for (const char* name : {"box/locked.txt", "box/.sealed"}) chmod((g.GameFolder() + "/" + name).c_str(), 0644);
    const std::vector<std::string> lines = e2e::Lines(r.out);
    std::vector<std::vector<std::string>> lists(1);
    size_t at = 0;
    for (; at < lines.size(); ++at) {
        if (lines[at] == "--") {
            if (lists.size() == 6) break;
            lists.emplace_back();
        } else if (!lines[at].empty()) {
            lists.back().push_back(lines[at]);
        }
    }
    using L = std::vector<std::string>;
    ASSERT_EQ(lists.size(), 6u) << r.out;
    // Plain files only; directories and every plain file; hidden plain files; directories and
    // hidden plain files; read-only plain files; plain files hidden or read-only.
    EXPECT_EQ(lists[0], (L{".sealed", ".secret", "locked.txt", "plain.txt"}));
    EXPECT_EQ(lists[1], (L{".cache", ".sealed", ".secret", "locked.txt", "plain.txt", "sub"}));
    EXPECT_EQ(lists[2], (L{".sealed", ".secret"}));
    EXPECT_EQ(lists[3], (L{".cache", ".sealed", ".secret", "sub"}));
    EXPECT_EQ(lists[4], (L{".sealed", "locked.txt"}));
    EXPECT_EQ(lists[5], (L{".sealed", ".secret", "locked.txt"}));
    // Archive 0x20 on files, hidden 0x02, read-only 0x01.
    EXPECT_EQ(L(lines.begin() + static_cast<long>(at) + 1, lines.end()), (L{"32", "33", "34", "35"})) << r.out;
}

TEST(Platform_EndToEnd, OsVersionIsTheKernelsMajorAndMinor) {
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    unsigned major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(names.release, "%u.%u", &major, &minor), 2) << names.release;
    FileGame g;
    GameRun r = g.Run(Show(Var("builtin.$os_version")));
    EXPECT_EQ(r.out, std::to_string(major * 65536 + minor) + "\n");
}

}  // namespace
