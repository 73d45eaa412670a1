#pragma once
// The reasons that the layer's messages give (a file's, the settings' and a
// serial port's errors) in the program's language. Both programs keep them in
// section Message of their language files under the same keys, and both read
// them through this one table.
#include <span>

namespace platform {

class TIniFile;

struct TReasonText {
    const char* key;      // its key in section Message of a language file
    const char* english;  // the reason as the layer says it in English
};

// Every reason, in the order the language files list them.
std::span<const TReasonText> ReasonTexts();

// Reads the reasons from section Message of a language file and makes
// ReasonText (Files.h) give them; a missing or empty one stays English.
void ReadReasonTexts(const TIniFile& lang);

}  // namespace platform
