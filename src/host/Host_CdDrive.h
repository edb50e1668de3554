// The CD drive in place of the system's "cdaudio" device. This machine has none: the drive
// answers every command as a drive without media would. Tests may put a scripted drive in its
// place (one that records commands and answers from a table).
#pragma once

#include <string>

class ICdDrive {
public:
    virtual ~ICdDrive() = default;
    // Sends a command string; the answer text (empty on an error or when there is none).
    virtual std::string Send(const std::string& command) = 0;
};

// The drive in use (never null); SetDrive(nullptr) returns to the drive without media.
ICdDrive* HostCd_Drive();
void HostCd_SetDrive(ICdDrive* drive);
