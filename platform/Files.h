#pragma once
// Binary and text files. Every failure raises EInOutError with a message that
// names the file.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// What tells a file from another one: its device and inode. A file touched
// or written is still the same file; one put in its name's place is not.
struct TFileIdentity {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const TFileIdentity&) const = default;
};

class TBinaryFile {
public:
    enum class Mode {
        Read,       // an existing file, for reading (links followed; a
                    // folder is refused as one: kIsAFolder)
        ReadWrite,  // an existing file at the name itself, for reading and
                    // writing: a link at the name is refused, never followed
        Create,     // a new empty file put at the name as ReplaceFile puts
                    // it (what is there replaced, but a link at the name
                    // replaced too, never followed: for a file the program
                    // keeps rewriting; the owner and mode kept), for writing
                    // and reading; where the folder takes no new file, the
                    // old file emptied in place, under ReplaceFile's lock
                    // until closed, unless it has other names (refused then)
    };
    TBinaryFile(const std::string& fileName, Mode mode);
    ~TBinaryFile();
    TBinaryFile(const TBinaryFile&) = delete;
    TBinaryFile& operator=(const TBinaryFile&) = delete;

    // Reads exactly count bytes; fewer raise "Read beyond end of file".
    void Read(void* buffer, size_t count);
    // Reads up to count bytes and returns how many were read.
    size_t ReadSome(void* buffer, size_t count);
    void Write(const void* buffer, size_t count);
    void Seek(int64_t offset);
    int64_t Size();
    // Waits until what was written is on the disk (fsync).
    void Flush();
    void Close();
    TFileIdentity Identity();
    // The number of names (hard links) the file has.
    int64_t LinkCount();
    const std::string& FileName() const { return FFileName; }

private:
    friend class TDiskWait;
    [[noreturn]] void Fail(int err) const;
    std::string FFileName;
    int FFd = -1;
};

// The wait until a file's data is on the disk (fsync) on a worker thread, so
// that the caller is not held while a busy disk catches up. One wait at a
// time: Start first finishes a wait still running and drops its result, so a
// caller that needs it calls Finish before.
class TDiskWait {
public:
    TDiskWait() = default;
    ~TDiskWait();
    TDiskWait(const TDiskWait&) = delete;
    TDiskWait& operator=(const TDiskWait&) = delete;

    // Starts waiting for what was written to file so far; the file may be
    // closed at once.
    void Start(TBinaryFile& file);
    // Waits until the running wait (if any) has ended and returns its system
    // error code (0: none, also when nothing was waiting).
    int Finish();

private:
    std::thread FThread;
    int FError = 0;
};

// True when a regular file is at the name itself (a link there is not one).
bool IsFileAtName(const std::string& fileName);

// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& fileName);

struct TReplacement;

// A whole text file, written beside fileName (beside the file a symbolic link
// there names) and put in its place by Close as ReplaceFile puts it, so that
// the file named is either the old one or the complete new one (or, written
// in place, what ReplaceFile says of that). Lines end in CR LF. A writer left
// without Close (an error on the way) leaves the old file and nothing new.
class TTextWriter {
public:
    explicit TTextWriter(const std::string& fileName);
    ~TTextWriter();
    TTextWriter(const TTextWriter&) = delete;
    TTextWriter& operator=(const TTextWriter&) = delete;

    void Write(const std::string& text);
    void WriteLine(const std::string& line);
    // Writes the rest and replaces the file; a failure raises EInOutError and
    // leaves the old file.
    void Close();

private:
    void Flush();
    std::string FFileName;
    std::string FBuffer;
    std::unique_ptr<TReplacement> FFile;
};

// The error code of a name that is there but is no regular file (a device,
// a pipe, a folder), after following links. Such a name is never opened for
// writing, truncated or replaced: it reads "File access denied".
constexpr int kNotARegularFile = 1 << 16;

// The error code of a name to be read that is a folder (links followed): it
// reads "Is a folder, not a file".
constexpr int kIsAFolder = 1 << 17;

// 0 when a write may go to fileName: nothing is there yet, or a regular file
// (links followed); otherwise kNotARegularFile.
int WriteTargetError(const std::string& fileName);

// Replaces the whole content of fileName with bytes: written to a new file in
// the same folder (unnamed while written, so that a killed save leaves
// nothing) and put in the name's place once whole and on the disk, so that a
// crash or a full disk leaves the previous file whole and no new file. Every
// save of a whole file goes this way (TTextWriter too). The new file is
// readable and writable by its owner alone until it is whole, then gets its
// final mode. A symbolic link at the name is followed, as the toolkit's own
// safe save follows it: the file it names (or would name) is replaced beside
// it and the link stays a link; but only as the kernel follows a link on an
// open: through at most 40 links, and in a sticky folder that everyone may
// write (/tmp) only through a link of the saving user's own or of the
// folder's owner, so that no other user can aim the save (another user's
// link there is refused with EACCES, nothing changed). The other names of a file with hard links
// keep its old content. The new file keeps the old one's owner, group and
// mode where the system allows it; set-id bits are dropped where the owner
// or group cannot be kept. Where the folder takes no new file (or, being
// sticky, lets no other user's file be replaced), the old file is written in
// place, the room for the new content taken first, under an advisory lock
// (flock) so that two such saves at once write one after the other: every
// name of that file then sees the new content, and a save killed half way
// leaves a mix of old and new. A lock that another program holds is waited
// for a few seconds at most; then the save is refused (EWOULDBLOCK, "File in
// use"), nothing changed.
// Returns 0, kNotARegularFile (nothing changed) or the system's error code.
int ReplaceFile(const std::string& fileName, std::string_view bytes);

// The name a user's save of fileName writes, as ReplaceFile follows it:
// fileName itself, or the file the symbolic links at it name (or would
// name), its folder without links. Links that ReplaceFile refuses to follow
// (in a circle, too many, another user's in a sticky folder) raise
// EInOutError as ReplaceFile's refusal reads.
std::string SaveTargetName(const std::string& fileName);

// Test seam for a file system without unnamed files (O_TMPFILE; FUSE, NFS):
// with named true, every new file is made under its short hidden name from
// the start. Only tests call it.
void MakeNewFilesNamed(bool named);

// Test seam for a disk that fills up: after `bytes` more bytes have reached
// files through this unit (TBinaryFile, TTextWriter, ReplaceFile), every
// further write fails with err (ENOSPC for a full disk) until
// StopFailingWrites(). Only tests call these.
void FailWritesAfter(size_t bytes, int err);
void StopFailingWrites();

// The message of EInOutError for a system error code (or kNotARegularFile,
// or 0 for a read past the end) and a file: "Disk full: <file>", "File access
// denied: <file>", "Path not found: <file>" for a missing folder (also where
// the file's links lead into one), "File in use: <file>", ...
std::string InOutErrorMessage(int err, const std::string& fileName);

// The reasons that the layer's messages give (those of EInOutError, "Disk
// full", and a serial port's refusal) in the program's language: the program
// gives a function that returns the text of an English reason, or null for
// English.
void SetReasonTranslation(std::function<std::string(const std::string&)> translate);
std::string ReasonText(const std::string& english);

}  // namespace platform
