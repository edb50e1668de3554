// Runs a Python command line of a test (the readers of files the runner wrote) and gives what it
// printed; a command that fails fails the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

inline std::string Python_Run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
    if (::pclose(pipe) != 0) ADD_FAILURE() << "failed: " << command;
    return out;
}
