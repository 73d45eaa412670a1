#include "platform/IniFiles.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

namespace platform {

namespace {

struct IniText {
    std::vector<std::string> lines;
    std::string eol = "\n";
};

// The file as UTF-8 lines: a UTF-8 mark is skipped, UTF-16 with a mark is
// converted. A missing or unreadable file reads as empty.
IniText Load(const std::string& fileName, bool* found)
{
    IniText text;
    QFile file(QString::fromStdString(fileName));
    if (found) *found = false;
    if (!file.open(QIODevice::ReadOnly)) return text;
    if (found) *found = true;
    const QByteArray bytes = file.readAll();
    std::string s;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = static_cast<unsigned char>(bytes[0]) == 0xFF;
        QString u;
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
    std::string line;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\r' || c == '\n') {
            text.lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) text.lines.push_back(line);
    return text;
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

std::vector<std::string> TIniFile::ReadLines(bool* found) const { return Load(FFileName, found).lines; }

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    const auto lines = ReadLines();
    const int header = FindSection(lines, section);
    if (header < 0) return def;
    const int at = FindKey(lines, header, key);
    if (at < 0) return def;
    std::string k, v;
    KeyValue(lines[static_cast<size_t>(at)], k, v);
    return CleanValue(v);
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

bool TIniFile::SectionExists(const std::string& section) const { return FindSection(ReadLines(), section) >= 0; }

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const
{
    const auto lines = ReadLines();
    const int header = FindSection(lines, section);
    return header >= 0 && FindKey(lines, header, key) >= 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    IniText text = Load(FFileName, nullptr);
    auto& lines = text.lines;
    const std::string entry = Trim(key) + "=" + value;
    const int header = FindSection(lines, section);
    if (header < 0) {
        lines.push_back("[" + Trim(section) + "]");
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

    QSaveFile file(QString::fromStdString(FFileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(out.data(), static_cast<qint64>(out.size())) != static_cast<qint64>(out.size()) ||
        !file.commit())
        throw EIniFileException("Unable to write to " + FFileName);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace platform
