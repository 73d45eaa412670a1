#pragma once
// The instrument's end of a pseudo-terminal, presented to the programs as
// $DIR/COMn (a symbolic link to the slave device) with an optional COMn.pnp
// file that carries the plug-and-play id and name the port listing reports.
#include <string>

namespace sim {

// Opens the master of a new pseudo-terminal (non-blocking, close-on-exec,
// granted and unlocked) and gives the path of its slave; -1 with a reason on
// failure. A terminal number that a serial lock file still names is passed
// over: the number was given back a moment ago by a program that had not yet
// removed its lock (or never will), and a program opening the new terminal
// would take it for held by another. Such a lock can only be stale, as nobody
// else can hold a terminal just made, but it is another program's file and is
// left alone.
int OpenPtyMaster(std::string& slave, std::string* error);

class PtyLink {
public:
    PtyLink() = default;
    ~PtyLink() { Close(); }
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    // Creates the pseudo-terminal in raw mode, the link and (when pnpId is not
    // empty) the .pnp file: the id on its first line, the port's name on the
    // second. A stale link or .pnp file of the same name is replaced. Returns
    // false with a reason on failure.
    bool Open(const std::string& dir, int com, const std::string& pnpId, const std::string& name, std::string* error);
    // Closes the terminal (the PC side sees a hang-up) and removes link and file.
    void Close();

    bool IsOpen() const { return master_ >= 0; }
    int MasterFd() const { return master_; }
    std::string LinkPath() const { return link_; }
    std::string SlavePath() const { return slave_; }
    // The line speed the PC side has set on the terminal, in baud; 0 when
    // unknown (a speed outside the standard table).
    int LineSpeed() const;

private:
    int master_ = -1;
    int keeper_ = -1;  // our own slave handle: keeps the terminal alive between PC opens
    std::string link_;
    std::string pnp_;
    std::string slave_;
};

std::string ComLinkPath(const std::string& dir, int com);

}  // namespace sim
