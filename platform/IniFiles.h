#pragma once
// Settings files with the rules of the Windows profile functions: names match
// without regard to case and are trimmed, values are trimmed of blanks and one
// pair of surrounding quotes, and every read takes a default. An object
// parses its file once and reads it again only when the file changed on disk
// (size, modification time or identity) or any object of this process wrote a
// settings file, so a write through another object is seen at once. Anything
// but a regular file reads as a missing file. A write replaces the file as
// ReplaceFile does, so a crash or a full disk never leaves half a settings
// file and a link at the name is replaced, never written through; a device,
// pipe or folder under the name (links followed) is never written.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TIniFile {
public:
    explicit TIniFile(std::string fileName) : FFileName(std::move(fileName)) {}
    const std::string& FileName() const { return FFileName; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // A missing, empty or malformed value (not a whole number that fits an
    // int) gives def.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

    // Creates the file, section and key when missing and keeps every other
    // line. A failed write raises EIniFileException and changes nothing: a
    // name that is no regular file gives "Unable to write to <file>", any
    // other failure its cause ("Disk full: <file>", "File access denied:
    // <file>", "Path not found: <file>").
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    struct Parsed;

private:
    // The file's parsed lines, read again when stale.
    const Parsed& Lines() const;
    std::string FFileName;
    mutable std::shared_ptr<const Parsed> FParsed;
};

// A program's first start: when nothing at all is at fileName, the settings
// file is laid down with text (the settings shipped with the program) before
// anything reads it. Whatever is there is kept (a file, or a pipe or device).
// From then on, while no regular file is at fileName (a pipe or device in its
// place, a folder that refused the file), it reads as text, so such a start
// is a first start too; writes to it still fail and name their cause.
void LayDownSettings(const std::string& fileName, std::string_view text);

}  // namespace platform
