#pragma once
// Binary and text files. Every failure raises EInOutError with a message that
// names the file.
#include <cstdint>
#include <cstdio>
#include <string>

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

// Test seam for a disk that fills up: after `bytes` more bytes have reached
// data files (TBinaryFile, TTextWriter), every further write fails with err
// (ENOSPC for a full disk) until StopFailingWrites(). Only tests call these.
void FailWritesAfter(size_t bytes, int err);
void StopFailingWrites();

// The message of EInOutError for a system error code and a file.
std::string InOutErrorMessage(int err, const std::string& fileName);

}  // namespace platform
