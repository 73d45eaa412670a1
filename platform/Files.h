#pragma once
// Binary and text files. Every failure raises EInOutError with a message that
// names the file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

class TBinaryFile {
public:
    enum class Mode {
        Read,       // an existing file, for reading
        ReadWrite,  // an existing file, for reading and writing
        Create,     // created or truncated, for writing and reading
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
    const std::string& FileName() const { return FFileName; }

private:
    [[noreturn]] void Fail(int err) const;
    std::string FFileName;
    int FFd = -1;
};

// A text file created or truncated for writing. Lines end in CR LF.
class TTextWriter {
public:
    explicit TTextWriter(const std::string& fileName);
    ~TTextWriter();
    TTextWriter(const TTextWriter&) = delete;
    TTextWriter& operator=(const TTextWriter&) = delete;

    void Write(const std::string& text);
    void WriteLine(const std::string& line);
    // Flushes and closes; a failure raises EInOutError.
    void Close();

private:
    void Flush();
    std::string FFileName;
    std::string FBuffer;
    int FFd = -1;
};

// The error code of a name that is there but is no regular file (a device,
// a pipe, a folder), after following links. Such a name is never opened for
// writing, truncated or replaced: it reads "File access denied".
constexpr int kNotARegularFile = 1 << 16;

// 0 when a write may go to fileName: nothing is there yet, or a regular file
// (links followed); otherwise kNotARegularFile.
int WriteTargetError(const std::string& fileName);

// Replaces the whole content of fileName with bytes: written to a temporary
// file in the same folder and renamed over it, so that a crash or a full disk
// leaves the previous file whole. A link is followed and its target replaced
// (the link stays). Returns 0, kNotARegularFile (nothing changed) or the
// system's error code.
int ReplaceFile(const std::string& fileName, std::string_view bytes);

// Test seam for a disk that fills up: after `bytes` more bytes have reached
// files through this unit (TBinaryFile, TTextWriter, ReplaceFile), every
// further write fails with err (ENOSPC for a full disk) until
// StopFailingWrites(). Only tests call these.
void FailWritesAfter(size_t bytes, int err);
void StopFailingWrites();

// The message of EInOutError for a system error code (or kNotARegularFile,
// or 0 for a read past the end) and a file: "Disk full: <file>", "File access
// denied: <file>", "Path not found: <file>" for a missing folder, ...
std::string InOutErrorMessage(int err, const std::string& fileName);

}  // namespace platform
