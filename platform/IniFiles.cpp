#include "platform/IniFiles.h"

#include <atomic>
#include <cerrno>
#include <sys/stat.h>

#include <QFile>
#include <QString>

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"

namespace platform {

namespace {

struct IniText {
    std::vector<std::string> lines;
    std::string eol = "\n";
};

// What identifies one version of a file on disk.
struct FileStamp {
    bool regular = false;
    int64_t size = -1;
    int64_t mtimeNs = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp StampOf(const std::string& fileName)
{
    FileStamp stamp;
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
    stamp.regular = true;
    stamp.size = st.st_size;
    stamp.mtimeNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    return stamp;
}

// Counts the writes of every settings file in this process: a parsed file
// older than the last write is read again.
std::atomic<uint64_t> gWrites{0};

// The program's settings file and the settings it ships (LayDownSettings):
// while that file is not a regular file it reads as the shipped settings.
std::string gShippedName;
std::string gShippedText;

// Text as UTF-8 lines: a UTF-8 mark is skipped, UTF-16 with a mark is
// converted.
IniText SplitLines(const QByteArray& bytes)
{
    IniText text;
    std::string s;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = static_cast<unsigned char>(bytes[0]) == 0xFF;
        QString u;
        u.reserve((bytes.size() - 2) / 2);
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
            const auto lo = static_cast<unsigned char>(bytes[little ? i : i + 1]);
            const auto hi = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
            u.append(QChar(static_cast<char16_t>(hi << 8 | lo)));
        }
        s = u.toStdString();
    } else {
        s.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
        if (s.rfind("\xEF\xBB\xBF", 0) == 0) s.erase(0, 3);
    }
    if (s.find("\r\n") != std::string::npos) text.eol = "\r\n";
    size_t begin = 0;
    while (begin < s.size()) {
        const size_t stop = s.find_first_of("\r\n", begin);
        if (stop == std::string::npos) {
            text.lines.push_back(s.substr(begin));
            break;
        }
        text.lines.push_back(s.substr(begin, stop - begin));
        begin = stop + 1;
        if (s[stop] == '\r' && begin < s.size() && s[begin] == '\n') ++begin;
    }
    return text;
}

// The file as UTF-8 lines: a UTF-8 mark is skipped, UTF-16 with a mark is
// converted. A missing or unreadable file, or one that is not a regular file
// (a pipe or a device would block or never end), reads as empty.
IniText Load(const std::string& fileName)
{
    IniText text;
    if (!StampOf(fileName).regular) return text;
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) return text;
    return SplitLines(file.readAll());
}

bool SameName(const std::string& a, const std::string& b) { return LowerCase(Trim(a)) == LowerCase(Trim(b)); }

// The name of a section header line, or false.
bool SectionName(const std::string& line, std::string& name)
{
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    const size_t close = t.find(']');
    name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// The key and raw value of a "key=value" line, or false.
bool KeyValue(const std::string& line, std::string& key, std::string& value)
{
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';') return false;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = t.substr(eq + 1);
    return true;
}

std::string CleanValue(const std::string& raw)
{
    std::string v = Trim(raw);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

// Index of the first header of section, or -1.
int FindSection(const std::vector<std::string>& lines, const std::string& section)
{
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i)
        if (SectionName(lines[i], name) && SameName(name, section)) return static_cast<int>(i);
    return -1;
}

// Index of the key's line within the section starting at header, or -1; end
// receives the index after the section's last line.
int FindKey(const std::vector<std::string>& lines, int header, const std::string& key, size_t* end = nullptr)
{
    std::string name, k, v;
    size_t i = static_cast<size_t>(header) + 1;
    int found = -1;
    for (; i < lines.size(); ++i) {
        if (SectionName(lines[i], name)) break;
        if (found < 0 && KeyValue(lines[i], k, v) && SameName(k, key)) found = static_cast<int>(i);
    }
    if (end) *end = i;
    return found;
}

}  // namespace

// The file's sections and keys, names in lower case, values cleaned, in file
// order; a later section of the same name and a later key of the same name in
// a section are kept but never found, as the profile rules want.
struct TIniFile::Parsed {
    struct Key {
        std::string name;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Key> keys;
    };
    FileStamp stamp;
    uint64_t writes = 0;
    std::vector<Section> sections;

    const Section* Find(const std::string& section) const
    {
        const std::string wanted = LowerCase(Trim(section));
        for (const Section& s : sections)
            if (s.name == wanted) return &s;
        return nullptr;
    }
    const Key* Find(const std::string& section, const std::string& key) const
    {
        const Section* s = Find(section);
        if (!s) return nullptr;
        const std::string wanted = LowerCase(Trim(key));
        for (const Key& k : s->keys)
            if (k.name == wanted) return &k;
        return nullptr;
    }
};

const TIniFile::Parsed& TIniFile::Lines() const
{
    const uint64_t writes = gWrites.load();
    const FileStamp stamp = StampOf(FFileName);
    if (FParsed && FParsed->writes == writes && FParsed->stamp == stamp) return *FParsed;
    auto parsed = std::make_shared<Parsed>();
    parsed->writes = writes;
    parsed->stamp = stamp;
    const IniText text = !stamp.regular && !gShippedName.empty() && FFileName == gShippedName
                             ? SplitLines(QByteArray::fromStdString(gShippedText))
                             : Load(FFileName);
    std::string name, key, value;
    for (const std::string& line : text.lines) {
        if (SectionName(line, name)) {
            parsed->sections.push_back({LowerCase(name), {}});
        } else if (!parsed->sections.empty() && KeyValue(line, key, value)) {
            parsed->sections.back().keys.push_back({LowerCase(key), CleanValue(value)});
        }
    }
    FParsed = std::move(parsed);
    return *FParsed;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    const Parsed::Key* k = Lines().Find(section, key);
    return k ? k->value : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
    // A stored value that is not a whole number counts as a missing key: one
    // bad setting must not keep a program from starting.
    return StrToIntDef(ReadString(section, key, ""), def);
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const std::string& section) const { return Lines().Find(section) != nullptr; }

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const
{
    return Lines().Find(section, key) != nullptr;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    IniText text = Load(FFileName);
    auto& lines = text.lines;
    const std::string entry = Trim(key) + "=" + value;
    const int header = FindSection(lines, section);
    if (header < 0) {
        // Appended, not `"[" + std::string&&`: GCC 12 takes that for an
        // out-of-bounds copy (-Warray-bounds, a false positive in its headers).
        lines.push_back(std::string(1, '[').append(Trim(section)).append(1, ']'));
        lines.push_back(entry);
    } else {
        size_t end = 0;
        const int at = FindKey(lines, header, key, &end);
        if (at >= 0) {
            lines[static_cast<size_t>(at)] = entry;
        } else {
            // After the section's last non-blank line.
            size_t insert = end;
            while (insert > static_cast<size_t>(header) + 1 && Trim(lines[insert - 1]).empty()) --insert;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), entry);
        }
    }
    std::string out;
    for (const auto& line : lines) out += line + text.eol;
    // Text that begins like a byte-order mark would be taken for one when the
    // file is read again; a UTF-8 mark in front keeps it text.
    if (out.rfind("\xEF\xBB\xBF", 0) == 0 || out.rfind("\xFF\xFE", 0) == 0 || out.rfind("\xFE\xFF", 0) == 0)
        out.insert(0, "\xEF\xBB\xBF");

    const int err = ReplaceFile(FFileName, out);
    // Every parsed file of the process is read again after a write.
    ++gWrites;
    if (err == kNotARegularFile) throw EIniFileException(ReasonText("Unable to write to") + " " + FFileName);
    if (err != 0) throw EIniFileException(InOutErrorMessage(err, FFileName));
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void LayDownSettings(const std::string& fileName, std::string_view text)
{
    gShippedName = fileName;
    gShippedText = text;
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 || errno != ENOENT) return;
    ReplaceFile(fileName, text);
    ++gWrites;
}

}  // namespace platform
