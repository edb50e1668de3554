// The platform layer's queries in this process: the language and territory of the session's
// locale, the network state in a network namespace of its own, the display adapters' map, and the
// opening of addresses through a stand-in xdg-open that records the arguments it was started with.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "data/DS_Functions.h"
#include "data/DS_Map.h"
#include "foundation/Console.h"
#include "graphics/Graphics_Device.h"
#include "support/ErrorCapture.h"
#include "services/Platform_OpenURL.h"
#include "services/Platform_Queries.h"
#include "vm/Code_Error.h"

namespace {

// Sets environment variables for one test and puts the old values back after it.
class EnvironmentScope {
public:
    void Set(const char* name, const char* value) {
        Keep(name);
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentScope() {
        for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    struct Kept {
        std::string name, value;
        bool had;
    };
    void Keep(const char* name) {
        const char* old = std::getenv(name);
        m_kept.push_back({name, old != nullptr ? old : "", old != nullptr});
    }
    std::vector<Kept> m_kept;
};

TEST(Platform_Locale, LanguageAndTerritoryOfLocaleNames) {
    struct Case {
        const char* locale;
        const char* language;
        const char* region;
    };
    const Case cases[] = {
        {"de_AT.UTF-8", "de", "AT"},
        {"en_US", "en", "US"},
        {"de_AT@euro", "de", "AT"},
        {"gsw_CH.UTF-8", "gsw", "CH"},
        {"fil_PH", "fil", "PH"},
        {"pt_br.utf8", "pt", "BR"},
        // Languages the table knows under another code.
        {"nb_NO.UTF-8", "no", "NO"},
        {"nn_NO", "no", "NO"},
        {"km_KH", "kh", "KH"},
        // Languages it does not know keep their territory.
        {"fa_IR.UTF-8", "--", "IR"},
        {"sr_RS@latin", "--", "RS"},
        // No language, no territory, or no usable name at all.
        {"de", "de", "--"},
        {"de.UTF-8", "de", "--"},
        {"C", "--", "--"},
        {"C.UTF-8", "--", "--"},
        {"POSIX", "--", "--"},
        {"", "--", "--"},
        {"_AT", "--", "--"},
        {"de_AUT", "de", "--"},
        {"d3_AT", "--", "--"},
        {"/usr/share/locale/de_AT", "--", "--"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform_LanguageOfLocale(c.locale), c.language) << c.locale;
        EXPECT_EQ(Platform_RegionOfLocale(c.locale), c.region) << c.locale;
    }
    EXPECT_EQ(Platform_LanguageOfLocale(nullptr), "--");
    EXPECT_EQ(Platform_RegionOfLocale(nullptr), "--");
}

TEST(Platform_Locale, TheSessionLocaleAnswers) {
    EnvironmentScope env;
    env.Set("LC_ALL", nullptr);
    env.Set("LC_MESSAGES", nullptr);
    env.Set("LANG", "de_AT.UTF-8");
    EXPECT_EQ(Platform_GetLanguage(), "de");
    EXPECT_EQ(Platform_GetRegion(), "AT");
    // LC_MESSAGES before LANG, LC_ALL before both; an empty one counts as unset.
    env.Set("LC_MESSAGES", "fr_CA.UTF-8");
    EXPECT_EQ(Platform_GetLanguage(), "fr");
    EXPECT_EQ(Platform_GetRegion(), "CA");
    env.Set("LC_ALL", "ja_JP.UTF-8");
    EXPECT_EQ(Platform_GetLanguage(), "ja");
    EXPECT_EQ(Platform_GetRegion(), "JP");
    env.Set("LC_ALL", "");
    EXPECT_EQ(Platform_GetLanguage(), "fr");
    env.Set("LC_MESSAGES", nullptr);
    env.Set("LANG", nullptr);
    EXPECT_EQ(Platform_GetLanguage(), "--");
    EXPECT_EQ(Platform_GetRegion(), "--");
}

TEST(Platform_Fixed, FixedAnswers) {
    EXPECT_EQ(Platform_GetDpiX(), 96);
    EXPECT_EQ(Platform_GetDpiY(), 96);
    EXPECT_STREQ(Platform_GetUserPrefix(), "player");
    EXPECT_EQ(Platform_GetDevice(), -1);
    EXPECT_EQ(Platform_GetCPUDetails(), 0);
    EXPECT_EQ(Platform_GetOrientation(), 0);
    EXPECT_EQ(Platform_GetWindowWidth(), 640.0);  // no device in this process
    EXPECT_EQ(Platform_GetWindowHeight(), 480.0);
    static int32_t posted = 0;
    EXPECT_EQ(Platform_StoreActivate([](int32_t status) { posted = status; }), 0);
    EXPECT_EQ(posted, -1);
    EXPECT_EQ(Platform_StoreActivate(nullptr), 0);
}

// Runs the shell commands, then asks whether the machine is connected, in a child process that has
// a network namespace of its own (and a user namespace when it is not root). The answer is 0 or 1;
// 2 when the child could not make its namespaces or run the commands.
int ConnectedInFreshNamespace(const std::string& commands) {
    const pid_t child = fork();
    if (child == 0) {
        const int flags = geteuid() == 0 ? CLONE_NEWNET : (CLONE_NEWUSER | CLONE_NEWNET);
        if (unshare(flags) != 0) _exit(2);
        if (!commands.empty() && std::system((commands + " >/dev/null 2>&1").c_str()) != 0) _exit(2);
        _exit(Platform_IsNetworkConnected() ? 1 : 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 2;
    return WEXITSTATUS(status);
}

TEST(Platform_Network, OnlyAnInterfaceUpWithItsLinkBesidesLoopbackCounts) {
    if (ConnectedInFreshNamespace("true") == 2) GTEST_SKIP() << "no network namespace can be made here";
    // Nothing but loopback, down and then up.
    EXPECT_EQ(ConnectedInFreshNamespace(""), 0);
    EXPECT_EQ(ConnectedInFreshNamespace("ip link set lo up && ip addr add 127.0.0.2/8 dev lo"), 0);
    const std::string veth = "ip link add k0 type veth peer name k1";
    if (ConnectedInFreshNamespace(veth) == 2) GTEST_SKIP() << "no virtual interfaces can be made here";
    // A pair of linked interfaces: up with an address counts; down, or up without any address,
    // does not.
    // The link comes up a moment after both ends are up: wait for it (at most a second).
    EXPECT_EQ(ConnectedInFreshNamespace(veth + " && ip addr add 10.77.0.1/24 dev k0 && ip link set k0 up && "
                                               "ip link set k1 up && for i in $(seq 100); do "
                                               "ip link show k0 | grep -q LOWER_UP && break; sleep 0.01; done"),
              1);
    EXPECT_EQ(ConnectedInFreshNamespace(veth + " && ip addr add 10.77.0.1/24 dev k0"), 0);
    // An interface up whose peer is down has no link (it is not running).
    EXPECT_EQ(ConnectedInFreshNamespace(veth + " && ip addr add 10.77.0.1/24 dev k0 && ip link set k0 up"), 0);
}

// A stand-in for xdg-open, first on PATH, that writes the count of its arguments and each
// argument in brackets to a file.
class FakeOpener : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("korvane-opener-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        m_record = (m_dir / "argv.txt").string();
        const std::string script = (m_dir / "xdg-open").string();
        std::ofstream(script) << "#!/bin/sh\n"
                                 "{ printf '%s' \"$#\"; for a in \"$@\"; do printf '\\n[%s]' \"$a\"; done; } > \""
                              << m_record
                              << ".part\"\n"
                                 "mv \""
                              << m_record << ".part\" \"" << m_record << "\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_env.Set("PATH", (m_dir.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str());
        m_log = g_pRunnerLog;
        m_user = g_pUserConsole;
        g_pRunnerLog = &m_console;
        g_pUserConsole = &m_console;
        m_headless = g_bHeadless;
        g_bHeadless = true;
        Error_DialogsEnabled = false;
        Error_Reset();
    }
    void TearDown() override {
        g_pRunnerLog = m_log;
        g_pUserConsole = m_user;
        g_bHeadless = m_headless;
        Error_Reset();
        std::filesystem::remove_all(m_dir);
    }

    // What the stand-in was started with, once it has written it (empty after five seconds).
    std::string Recorded() {
        for (int i = 0; i < 500; ++i) {
            if (std::filesystem::exists(m_record)) {
                std::ifstream in(m_record);
                std::stringstream s;
                s << in.rdbuf();
                std::filesystem::remove(m_record);
                return s.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string();
    }

    std::filesystem::path m_dir;
    std::string m_record;
    EnvironmentScope m_env;
    CaptureConsole m_console;
    tagIConsole* m_log = nullptr;
    tagIConsole* m_user = nullptr;
    bool m_headless = false;
};

TEST_F(FakeOpener, TheAddressIsOneArgumentNeverReadByAShell) {
    struct Case {
        const char* url;
        const char* opened;
    };
    const Case cases[] = {
        // Quotes, '&', ';', '$', back quotes and blanks stay inside the one argument.
        {"http://example.org/a b?q=\"x\"&r='y'; echo $HOME `id`",
         "http://example.org/a b?q=\"x\"&r='y'; echo $HOME `id`"},
        {"\" & start calc & \"", "\" & start calc & \""},
        // The slash rule.
        {"http://example.org//a\\b//c", "http://example.org/a/b/c"},
        {"file:///tmp/x//y.html", "file:///tmp/x/y.html"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform_OpenURL(c.url), 0) << c.url;
        EXPECT_EQ(Recorded(), std::string("1\n[") + c.opened + "]") << c.url;
    }
    EXPECT_EQ(m_console.text, "");
}

TEST_F(FakeOpener, NoOpenerIsAFailureReported) {
    m_env.Set("PATH", m_dir.string().c_str());
    std::filesystem::remove(m_dir / "xdg-open");
    EXPECT_EQ(Platform_OpenURL("http://example.org/"), 1);
    EXPECT_NE(m_console.text.find("OpenURL: ShellExecute failed.\n"), std::string::npos) << m_console.text;
    ASSERT_NE(g_ErrorState.lastText, nullptr);
    EXPECT_NE(std::string(g_ErrorState.lastText->m_pText).find("Could not launch openUrl"), std::string::npos);
}

TEST(Platform_OpenURL, SlashRule) {
    struct Case {
        const char* url;
        const char* opened;
    };
    const Case cases[] = {
        {"http://example.org/a//b", "http://example.org/a/b"},
        {"http://example.org/a\\b", "http://example.org/a/b"},
        {"http://example.org/a///\\b", "http://example.org/a/b"},
        {"https:\\\\example.org\\a", "https://example.org/a"},
        {"//server/share", "/server/share"},
        {"\\\\server\\share", "/server/share"},
        {"file:///home/a.html", "file:///home/a.html"},
        {"FILE:///home//a.html", "FILE:///home/a.html"},
        {"file:////home/a.html", "file:///home/a.html"},
        {"mailto:a@b.org", "mailto:a@b.org"},
        {"http://a.org/x?u=http://b.org//c", "http://a.org/x?u=http://b.org/c"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Platform_URLSlashes(c.url), c.opened) << c.url;
    EXPECT_EQ(Platform_URLSlashes(nullptr), "");
}

}  // namespace

namespace {

// The value the map holds under key, as text ("<none>" when the key is missing).
std::string MapText(int32_t map, const char* key) {
    RValue k = RValue_MakeUndefined();
    RValue_InitString(&k, key);
    const DsMapEntry* e = DsMap_Get(map)->Find(k);
    RValue_Release(&k);
    if (e == nullptr) return "<none>";
    if (RValue_IsReal(&e->value)) return std::to_string(static_cast<long long>(e->value.val));
    const char* t = RValue_GetString(&e->value);
    return t != nullptr ? t : "<none>";
}

TEST(Platform_Adapters, FiveKeysForEachAdapter) {
    DisplayAdapter adapters[2];
    std::snprintf(adapters[0].description, sizeof adapters[0].description, "First card");
    std::snprintf(adapters[0].deviceName, sizeof adapters[0].deviceName, "DISPLAY1");
    std::snprintf(adapters[1].description, sizeof adapters[1].description, "Second card");
    std::snprintf(adapters[1].deviceName, sizeof adapters[1].deviceName, "DISPLAY2");
    DisplayAdapter* keptAdapters = g_Adapters;
    const int32_t keptCount = g_AdapterCount;
    g_Adapters = adapters;
    g_AdapterCount = 2;
    const int32_t map = Platform_GetVideoAdapterInfo();
    g_Adapters = keptAdapters;
    g_AdapterCount = keptCount;
    ASSERT_NE(DsMap_Get(map), nullptr);
    EXPECT_EQ(DsMap_Get(map)->Size(), 10);
    EXPECT_EQ(MapText(map, "video_adapter_0_name"), "First card");
    EXPECT_EQ(MapText(map, "video_adapter_1_device_name"), "DISPLAY2");
    EXPECT_EQ(MapText(map, "video_adapter_1_driver_version_high"), "0");
    EXPECT_EQ(MapText(map, "video_adapter_0_driver_version_low"), "0");
    EXPECT_EQ(MapText(map, "video_adapter_1_device_identifier"), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(MapText(map, "video_adapter_2_name"), "<none>");
    DsMap_Destroy(map);
}

}  // namespace
