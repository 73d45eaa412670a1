// The settings file reader and writer on a file holding the input.
// Checks, for the section and key names the file itself uses:
//   - names match without regard to ASCII case and surrounding blanks;
//   - every read answers, whatever the file holds;
//   - a write of one key reads back (blanks and one pair of quotes around the
//     value dropped) and changes no other key's value.
#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "tests/fuzz/FuzzSupport.h"

using platform::TIniFile;

namespace {

std::string Upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Section and key names as they stand in the file's lines: the text between
// "[" and "]" of a header, the text before "=" of other lines.
std::vector<std::pair<std::string, std::string>> Names(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> names;
    std::string section;
    size_t start = 0;
    while (start <= text.size() && names.size() < 12) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t open = line.find('[');
        const size_t eq = line.find('=');
        if (open != std::string::npos && (eq == std::string::npos || open < eq)) {
            const size_t close = line.find(']', open);
            section = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        } else if (eq != std::string::npos) {
            names.emplace_back(section, line.substr(0, eq));
        }
        start = end + 1;
    }
    return names;
}

// A name the file format can hold as written: printable ASCII without the
// characters that mark headers, values and comments.
bool Writable(const std::string& name)
{
    const std::string t = platform::Trim(name);
    if (t.empty() || t != name) return false;
    return std::all_of(t.begin(), t.end(), [](char c) {
        return c >= 0x20 && c < 0x7F && c != '[' && c != ']' && c != '=' && c != ';' && c != '"' && c != '\'';
    });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzsupport::StartToolkit(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzsupport::Scratch() + "/settings.ini";
    const std::string text(reinterpret_cast<const char*>(data), size);
    fuzzsupport::WriteFile(path, text);
    TIniFile ini(path);

    const auto names = Names(text);
    std::vector<std::string> values;
    for (const auto& [section, key] : names) {
        const std::string value = ini.ReadString(section, key, "\x01");
        values.push_back(value);
        ini.ReadInteger(section, key, 7);
        ini.ReadBool(section, key, true);
        ini.SectionExists(section);
        ini.ValueExists(section, key);
        if (Upper(section) == section && Upper(key) == key) continue;
        FUZZ_CHECK(ini.ReadString(" " + Upper(section) + " ", "\t" + Upper(key), "\x01") == value);
    }

    for (size_t i = 0; i < names.size(); ++i) {
        const auto& [section, key] = names[i];
        if (!Writable(section) || !Writable(key)) continue;
        try {
            ini.WriteString(section, key, " \"written value\" ");
        } catch (const platform::Exception&) {
            return 0;
        }
        FUZZ_CHECK(ini.ReadString(section, key, "") == "written value");
        for (size_t j = 0; j < names.size(); ++j) {
            const auto& [s, k] = names[j];
            const bool same = platform::LowerCase(platform::Trim(s)) == platform::LowerCase(section) &&
                              platform::LowerCase(platform::Trim(k)) == platform::LowerCase(key);
            if (!same) FUZZ_CHECK(ini.ReadString(s, k, "\x01") == values[j]);
        }
        break;
    }
    return 0;
}
