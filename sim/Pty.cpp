/*
 * Opens pseudo-terminal masters, passing over terminal numbers that a serial lock file still
 * names, and PtyLink presents the slave side as a COMn symbolic link with an optional .pnp file.
 * Open sets the terminal to raw mode at 115200 baud through the master, keeps its own slave handle
 * open, replaces stale link and .pnp files and then creates them. Any failure on the way calls
 * Close, which undoes whatever part was already made. LineSpeed reads back the speed the PC side
 * has set.
 */
#include "sim/Pty.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

namespace sim {

namespace {

// Must be called before anything else can change errno, as the message comes from its current
// value.
std::string Errno(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Removes a link or plain file left by an earlier run; refuses anything else.
bool RemoveStale(const std::string& path, std::string* error)
{
    struct stat st;
    // Any lstat failure, such as a missing path, counts as nothing to remove.
    if (lstat(path.c_str(), &st) != 0)
        return true;
    if (!S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode)) {
        if (error)
            *error = path + " exists and is neither a link nor a file";
        return false;
    }
    if (unlink(path.c_str()) != 0) {
        if (error)
            *error = Errno(("cannot remove " + path).c_str());
        return false;
    }
    return true;
}

// Whether a lock file names the device, in one of the folders the serial
// port modules keep them in; the lock of /dev/pts/N is named LCK..pts_N.
bool ALockFileNames(const std::string& device)
{
    static const char* const kFolders[] = {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                                           "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};
    const std::string prefix = "/dev/";
    // Example: "/dev/pts/7" loses its prefix to become "pts/7", then "pts_7", then "LCK..pts_7".
    std::string name = device.rfind(prefix, 0) == 0 ? device.substr(prefix.size()) : device;
    for (char& c : name)
        if (c == '/')
            c = '_';
    name = "LCK.." + name;
    struct stat st;
    for (const char* folder : kFolders)
        if (lstat((std::string(folder) + "/" + name).c_str(), &st) == 0)
            return true;
    // TMPDIR is checked last, and only when it is set and not empty.
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        return lstat((std::string(tmp) + "/" + name).c_str(), &st) == 0;
    return false;
}

}  // namespace

int OpenPtyMaster(std::string& slave, std::string* error)
{
    // Numbers are handed out from the lowest free one: the terminals passed
    // over stay open until a free number comes, so none is handed out again.
    constexpr int kMostPassedOver = 64;
    std::vector<int> passed;
    int master = -1;
    // Each pass opens a new master; one whose slave a lock file names stays open in passed, so the
    // next posix_openpt cannot hand out the same number.
    for (;;) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master < 0) {
            if (error)
                *error = Errno("posix_openpt");
            break;
        }
        // posix_openpt is given no close-on-exec flag, so it is set here.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        char device[128];
        if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, device, sizeof device) != 0) {
            if (error)
                *error = Errno("grantpt/unlockpt/ptsname");
            close(master);
            master = -1;
            break;
        }
        slave = device;
        // Stops at the first unnamed number, or once 64 have been passed over, keeping the current
        // terminal even if a lock names it.
        if (!ALockFileNames(slave) || passed.size() >= kMostPassedOver)
            break;
        passed.push_back(master);
    }
    // The passed-over terminals are closed only after the choice, so their numbers can be handed
    // out again later.
    for (const int fd : passed)
        close(fd);
    return master;
}

std::string ComLinkPath(const std::string& dir, int com)
{
    return dir + "/COM" + std::to_string(com);
}

bool PtyLink::Open(const std::string& dir, int com, const std::string& pnpId, const std::string& name, std::string* error)
{
    Close();
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        Close();
        return false;
    };

    std::string why;
    master_ = OpenPtyMaster(slave_, &why);
    if (master_ < 0)
        return fail(why);
    const char* device = slave_.c_str();

    // Terminal settings made through the master apply to the slave: raw, no
    // echo, 8 data bits, so that the PC side sees exactly the bytes we send.
    termios t{};
    if (tcgetattr(master_, &t) != 0)
        return fail(Errno("tcgetattr"));
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&t, B115200);
    cfsetospeed(&t, B115200);
    if (tcsetattr(master_, TCSANOW, &t) != 0)
        return fail(Errno("tcsetattr"));

    // Holding the slave open keeps the terminal alive between the PC side's opens, so the master
    // does not see a hang-up whenever the PC closes it.
    keeper_ = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (keeper_ < 0)
        return fail(Errno("open slave"));

    const std::string link = ComLinkPath(dir, com);
    const std::string pnp = link + ".pnp";
    // symlink fails on an existing path, so old files go first; a directory or device at either
    // path stops Open.
    if (!RemoveStale(link, error) || !RemoveStale(pnp, error)) {
        const std::string why = error ? *error : std::string("stale port files");
        return fail(why);
    }
    if (symlink(device, link.c_str()) != 0)
        return fail(Errno(("symlink " + link).c_str()));
    // link_ is set only after symlink succeeds, so Close never unlinks a path this object did not
    // create.
    link_ = link;
    if (!pnpId.empty()) {
        FILE* f = std::fopen(pnp.c_str(), "w");
        if (!f)
            return fail(Errno(("create " + pnp).c_str()));
        std::fprintf(f, "%s\n", pnpId.c_str());
        if (!name.empty())
            std::fprintf(f, "%s\n", name.c_str());
        std::fclose(f);
        pnp_ = pnp;
    }
    return true;
}

void PtyLink::Close()
{
    if (!link_.empty())
        unlink(link_.c_str());
    if (!pnp_.empty())
        unlink(pnp_.c_str());
    link_.clear();
    pnp_.clear();
    if (keeper_ >= 0)
        close(keeper_);
    if (master_ >= 0)
        close(master_);
    // Resetting to -1 lets Close run twice, as Open and the destructor both call it.
    keeper_ = master_ = -1;
    slave_.clear();
}

int PtyLink::LineSpeed() const
{
    termios t{};
    if (master_ < 0 || tcgetattr(master_, &t) != 0)
        return 0;
    // A speed outside this table, B0 included, gives 0.
    switch (cfgetospeed(&t)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return 0;
    }
}

}  // namespace sim
