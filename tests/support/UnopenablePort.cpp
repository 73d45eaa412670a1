/*
 * Makes a COMn symbolic link in a given folder that points either at the slave of a
 * pseudo-terminal that was granted but never unlocked, or at a small plain text file. The
 * destructor removes the link and the file and closes the master descriptor.
 */
#include "tests/support/UnopenablePort.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace testsupport {

UnopenablePort::UnopenablePort(const std::string& dir, int number, Kind kind)
    : FLink((std::filesystem::path(dir) / ("COM" + std::to_string(number))).string())
{
    std::string target;
    if (kind == IoError) {
        // Granted but never unlocked: the slave refuses every open.
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        char name[128];
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::ptsname_r(FMaster, name, sizeof name) != 0)
            throw std::system_error(errno, std::generic_category(), "posix_openpt");
        target = name;
    } else {
        FFile = FLink + ".plain";
        std::ofstream(FFile) << "no terminal";
        target = FFile;
    }
    // Any earlier entry of that name is removed first, because create_symlink throws when the path
    // already exists.
    std::filesystem::remove(FLink);
    std::filesystem::create_symlink(target, FLink);
}

UnopenablePort::~UnopenablePort()
{
    std::error_code ec;
    std::filesystem::remove(FLink, ec);
    if (!FFile.empty()) std::filesystem::remove(FFile, ec);
    if (FMaster >= 0) ::close(FMaster);
}

}  // namespace testsupport
