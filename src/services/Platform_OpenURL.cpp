/*
 * Tidies an address's slashes and starts xdg-open on it. Platform_OpenURL adds a script error to
 * Platform_LaunchURL's plain result.
 */
#include "services/Platform_OpenURL.h"

#include "foundation/Console.h"
#include "host/Host_Process.h"
#include "vm/Code_Error.h"

#include <vector>

std::string Platform_URLSlashes(const char* url) {
    std::string text = url != nullptr ? url : "";
    for (char& c : text)
        if (c == '\\') c = '/';
    size_t from = 0;
    for (;;) {
        const size_t at = text.find("//", from);
        if (at == std::string::npos) break;
        if (at == 0 || text[at - 1] != ':') {
            // Rescanning here shrinks longer runs: "a///b" becomes "a//b", then "a/b".
            text.erase(at, 1);  // and look again from the same place
            from = at;
        } else if (at + 2 < text.size() && text[at + 2] == '/') {
            from = at + 2;  // "scheme:///": the empty host's slash stays, a fourth would not
        } else {
            // Steps past the scheme's first slash, or the same pair would be found forever.
            from = at + 1;
        }
    }
    return text;
}

bool Platform_LaunchURL(const char* url) {
    const std::vector<std::string> argv = {"xdg-open", Platform_URLSlashes(url)};
    const int pid = Host_Process_Spawn(argv, nullptr);
    if (pid < 0) {
        g_pRunnerLog->Output("OpenURL: ShellExecute failed.\n");
        return false;
    }
    // The opener runs on by itself; success means it started, not that a page opened.
    Host_Process_Detach(pid);
    return true;
}

int32_t Platform_OpenURL(const char* url) {
    if (Platform_LaunchURL(url)) return 0;
    Code_Error("Could not launch openUrl", false);
    return 1;
}
