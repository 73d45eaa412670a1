#pragma once
// Numbers, text, dates, paths and other run-time helpers, with one
// implementation each for every caller.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Formats read from the user's locale when the application starts; tests set
// their own.
struct TFormatSettings {
    std::string DecimalSeparator = ".";
    std::string ShortDateFormat = "yyyy-MM-dd";  // toolkit date pattern
    std::string LongTimeFormat = "HH:mm:ss";     // toolkit time pattern
};
extern TFormatSettings FormatSettings;
// Reads the system locale's formats into FormatSettings.
void LoadSystemFormatSettings();

// General floating-point text: 15 significant digits, fixed notation for
// magnitudes from 0.00001 to below 1E15, else mantissa "E" exponent.
std::string FloatToStr(double value);
// The same text with a given decimal separator (files whose numbers must not
// follow the locale use ".").
std::string FloatToStr(double value, std::string_view decimalSeparator);
// The same text written into out without allocating; out must hold
// kFloatTextMax bytes and sep at most 8. Returns the length (no terminator).
constexpr size_t kFloatTextMax = 48 + 2 * 8;
size_t FloatToText(char* out, double value, std::string_view sep);
std::string IntToStr(int64_t value);
// Raise EConvertError "'<s>' is not a valid integer value" / "... floating
// point value".
int StrToInt(const std::string& s);
double StrToFloat(const std::string& s);
int StrToIntDef(const std::string& s, int def);
// Removes leading and trailing blanks and control characters.
std::string Trim(const std::string& s);
std::string UpperCase(const std::string& s);  // ASCII letters only
std::string LowerCase(const std::string& s);
// True when s ends in ext, ASCII letters compared without regard to case.
bool EndsWithNoCase(const std::string& s, const std::string& ext);
// 1-based position of sub in s, 0 when absent (case-sensitive).
int Pos(const std::string& sub, const std::string& s);
// Up to count bytes from 1-based position index; beyond the end gives what is
// there.
std::string Copy(const std::string& s, int index, int count);
// The text that follows the first StartMarker in Source, up to the next
// EndMarker after it; empty when the end marker does not follow.
std::string GetStr(const std::string& Source, const std::string& StartMarker, const std::string& EndMarker);
// Cuts s to at most maxBytes bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& s, size_t maxBytes);

// Nearest integer, halves to even; Trunc drops the fraction. A value that is
// not finite or does not fit 64 bits raises EMathError.
int64_t Round(double x);
int64_t Trunc(double x);

// Days since 1899-12-30; the fraction is the local time of day.
using TDateTime = double;
TDateTime Now();
TDateTime Date();
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int msec = 0);
void DecodeDateTime(TDateTime t, int& year, int& month, int& day, int& hour, int& minute, int& second,
                    int& msec);
int YearOf(TDateTime t);
std::string DateTimeToStr(TDateTime t);
std::string DateToStr(TDateTime t);
std::string TimeToStr(TDateTime t);

// Files and folders.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
std::string GetCurrentDir();
// A relative path written with backslashes ("Language\Language_EN.ini") as a
// native path.
std::string NativePath(const std::string& path);
// Folder part of a path, with its trailing separator.
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);

// Blocks the calling thread.
void Sleep(unsigned milliseconds);

// The command line as Windows would give it: the quoted executable path, a
// blank, then the arguments, each quoted when it holds a blank.
std::string GetCommandLine();
int ParamCount();
std::string ParamStr(int index);
// Program arguments as given to main (set by the application start).
void SetProgramArguments(const std::vector<std::string>& argv);

// 2052 Simplified Chinese, 1028 and 3076 Traditional Chinese, 1033 otherwise,
// from LC_ALL, LC_MESSAGES or LANG.
int GetSystemDefaultLangID();

// Opens a web address or a file with the desktop's default application,
// never through a shell command line. Returns whether the desktop took it.
bool OpenDocument(const std::string& urlOrPath);
// Tests replace what OpenDocument does (null restores the desktop).
void SetDocumentOpener(std::function<bool(const std::string&)> opener);

// True when the running machine is 64-bit (x86-64 or AArch64).
bool IsMachine64Bit();
// Tests replace the machine test (null restores it).
void SetMachine64BitTest(std::function<bool()> test);

}  // namespace platform
