// The peak resident memory of a runner run: start the runner through kPeakLauncher and read the
// line /usr/bin/time adds to its standard error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace runner_test {

const std::vector<std::string> kPeakLauncher = {"/usr/bin/time", "-f", "peak %M"};

// The peak in bytes; -1 when the run's standard error has no such line.
inline int64_t PeakBytes(const std::string& err) {
    const size_t at = err.rfind("peak ");
    if (at == std::string::npos) return -1;
    return std::stoll(err.substr(at + 5)) * 1024;
}

}  // namespace runner_test
