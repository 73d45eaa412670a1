/*
 * Keeps every layer reason as a language-file key with its English text, and after ReadReasonTexts
 * installs a translation that looks an English reason up in this table and gives back the text
 * read for it.
 */
#include "platform/ReasonTexts.h"

#include <array>
#include <string>

#include "platform/Files.h"
#include "platform/IniFiles.h"

namespace platform {

namespace {

constexpr TReasonText kReasons[] = {
    {"Disk_full", "Disk full"},
    {"File_access_denied", "File access denied"},
    {"Path_not_found", "Path not found"},
    {"File_not_found", "File not found"},
    {"Invalid_filename", "Invalid filename"},
    {"Read_beyond_end", "Read beyond end of file"},
    {"IO_error", "I/O error"},
    {"Unable_to_write", "Unable to write to"},
    {"File_in_use", "File in use"},
    {"Is_a_folder", "Is a folder, not a file"},
    {"Port_missing", "The port does not exist."},
    {"Port_in_use", "The port is in use by another program, or access to it is denied."},
    // %d is the system's error number.
    {"Port_not_opened", "The port could not be opened (system error %d)."},
};

// Texts[i] holds the translated text for kReasons[i]; it stays empty until ReadReasonTexts fills
// it.
std::array<std::string, std::size(kReasons)> Texts;

}  // namespace

std::span<const TReasonText> ReasonTexts() { return kReasons; }

void ReadReasonTexts(const TIniFile& lang)
{
    for (size_t i = 0; i < Texts.size(); ++i) Texts[i] = lang.ReadString("Message", kReasons[i].key, kReasons[i].english);
    // Matches the whole English text; a reason missing from the table is returned unchanged. The
    // lambda reads Texts on each call, so a later ReadReasonTexts takes effect at once.
    SetReasonTranslation([](const std::string& english) {
        for (size_t i = 0; i < Texts.size(); ++i)
            if (english == kReasons[i].english) return Texts[i];
        return english;
    });
}

}  // namespace platform
