#include "host/Host_CdDrive.h"

namespace {

// No drive: "status cdaudio media present" answers "false", every other command nothing.
class CNoCdDrive final : public ICdDrive {
public:
    std::string Send(const std::string& command) override {
        return command == "status cdaudio media present" ? "false" : "";
    }
};

CNoCdDrive s_none;
ICdDrive* s_drive = &s_none;

}  // namespace

ICdDrive* HostCd_Drive() { return s_drive; }
void HostCd_SetDrive(ICdDrive* drive) { s_drive = drive != nullptr ? drive : &s_none; }
