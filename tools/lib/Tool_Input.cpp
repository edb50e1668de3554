/*
 * Checks the path with stat, then reads the file whole through a string stream; text is assigned
 * only on success.
 */
#include "Tool_Input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

bool Tool_ReadText(const std::string& path, std::string& text, std::string& error) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = "it is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno != 0 ? errno : EACCES);
        return false;
    }
    std::stringstream s;
    // An empty file inserts nothing, which fails s but still leaves an empty text.
    s << in.rdbuf();
    if (in.bad()) {
        error = "read error";
        return false;
    }
    text = s.str();
    return true;
}
