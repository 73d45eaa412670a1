/*
 * Provides number, string, date, file, command-line and desktop helpers on top of Qt and the C++
 * standard library. Number and date text follow the shared FormatSettings, which
 * LoadSystemFormatSettings fills from the system locale. Dates are doubles that count days from
 * 1899-12-30, with the fraction as the time of day; FromQt and ToQt convert them to and from Qt's
 * date and time types. The command-line functions read the list that SetProgramArguments stores,
 * so they see the arguments only after it has been called. OpenDocument and IsMachine64Bit use
 * replacement functions when these have been set.
 */
#include "platform/SysUtils.h"

#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <QUrl>

#include <sys/utsname.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "platform/Exceptions.h"

namespace platform {

// Shared by StrToFloat, the one-argument FloatToStr, DateToStr and TimeToStr; it keeps its initial
// values until LoadSystemFormatSettings runs.
TFormatSettings FormatSettings;

void LoadSystemFormatSettings()
{
    const QLocale loc = QLocale::system();
    FormatSettings.DecimalSeparator = loc.decimalPoint().toStdString();
    FormatSettings.ShortDateFormat = loc.dateFormat(QLocale::ShortFormat).toStdString();
    // The long time form without the time zone.
    QString time = loc.timeFormat(QLocale::LongFormat);
    // Strips each time-zone pattern of one to four 't' letters, with the whitespace before it, so
    // a form such as "HH:mm:ss t" becomes "HH:mm:ss".
    time.remove(QRegularExpression(QStringLiteral("\\s*\\bt{1,4}\\b")));
    FormatSettings.LongTimeFormat = time.trimmed().toStdString();
}

// ---------------------------------------------------------------- numbers

size_t FloatToText(char* out, double value, std::string_view sep)
{
    // Writes into the caller's buffer with no terminating zero and returns the number of bytes
    // written; the caller must provide room for the digits plus the separator.
    char* o = out;
    auto put = [&o](std::string_view t) { for (char c : t) *o++ = c; };
    if (std::isnan(value)) { put("NAN"); return size_t(o - out); }
    if (std::isinf(value)) { put(value > 0 ? "INF" : "-INF"); return size_t(o - out); }
    // Negative zero also compares equal to 0, so it prints as "0" with no sign.
    if (value == 0) { put("0"); return 1; }

    // Fifteen significant digits of the exact binary value, correctly rounded.
    char sci[40];
    // Fourteen digits after the point give fifteen significant digits; 0.1 becomes
    // "1.00000000000000e-01".
    char* const sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14).ptr;
    const char* p = sci;
    if (*p == '-') { *o++ = '-'; ++p; }
    char digits[16];
    int n = 0;
    // Copies the leading digit, skips the point, then the loop below collects the other fourteen,
    // so digits holds fifteen characters.
    digits[n++] = *p++;
    ++p;  // the point
    while (*p != 'e') digits[n++] = *p++;
    ++p;
    int exponent = 0;
    // from_chars does not accept a leading '+', so it is skipped.
    std::from_chars(*p == '+' ? p + 1 : p, sciEnd, exponent);
    while (n > 1 && digits[n - 1] == '0') --n;
    const std::string_view d(digits, size_t(n));

    // Plain notation covers exponents -5 to 14. For 123.5, d = "1235" and exponent 2, so intLen is
    // 3 and the text is "123", the separator, then "5". For 1e14, "1" is followed by 14 zeros.
    if (exponent >= -5 && exponent < 15) {
        if (exponent >= 0) {
            const int intLen = exponent + 1;
            if (n <= intLen) {
                put(d);
                for (int i = n; i < intLen; ++i) *o++ = '0';
            } else {
                put(d.substr(0, size_t(intLen)));
                put(sep);
                put(d.substr(size_t(intLen)));
            }
        } else {
            *o++ = '0';
            put(sep);
            // Puts -exponent-1 zeros after the separator: 0.001 has exponent -3, so it becomes
            // "0", the separator, "00" and then "1".
            for (int i = 0; i < -exponent - 1; ++i) *o++ = '0';
            put(d);
        }
    } else {
        *o++ = d[0];
        // Any other exponent uses E notation: 1.5e20 gives "1.5E20" and 1e-6 gives "1E-6".
        if (n > 1) { put(sep); put(d.substr(1)); }
        *o++ = 'E';
        if (exponent < 0) *o++ = '-';
        // A double's exponent has at most three digits, so eight bytes is enough room.
        o = std::to_chars(o, o + 8, std::abs(exponent)).ptr;
    }
    return size_t(o - out);
}

std::string FloatToStr(double value, std::string_view decimalSeparator)
{
    char buf[kFloatTextMax];
    // A separator longer than eight bytes is cut to its first eight.
    if (decimalSeparator.size() > 8) decimalSeparator = decimalSeparator.substr(0, 8);
    return std::string(buf, FloatToText(buf, value, decimalSeparator));
}

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings.DecimalSeparator); }

std::string IntToStr(int64_t value) { return std::to_string(value); }

// Accepts leading spaces, an optional sign, and then a '$' or "0x" prefix for hex. Any other
// character, including trailing spaces, fails.
static bool ParseInt(const std::string& s, int& result)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < s.size() && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A sign or prefix with no digits after it fails.
    if (i >= s.size()) return false;
    int64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        value = value * base + digit;
        // Stopping once the value passes 2^32 keeps the int64 from overflowing on long inputs.
        if (value > 0x100000000LL) return false;
    }
    if (negative) value = -value;
    // Hex without a sign is read as a 32-bit pattern: "$FFFFFFFF" gives -1 and "0x80000000" gives
    // INT32_MIN. Decimal "4294967295" fails the range check below.
    if (base == 16 && !negative && value <= 0xFFFFFFFFLL) value = static_cast<int32_t>(static_cast<uint32_t>(value));
    if (value < INT32_MIN || value > INT32_MAX) return false;
    result = static_cast<int>(value);
    return true;
}

int StrToInt(const std::string& s)
{
    int result = 0;
    if (!ParseInt(s, result)) throw EConvertError("'" + s + "' is not a valid integer value");
    return result;
}

int StrToIntDef(const std::string& s, int def)
{
    int result = 0;
    return ParseInt(s, result) ? result : def;
}

// With a separator other than '.', a '.' in the text is rejected and each separator becomes '.';
// with "," the text "1,5" becomes "1.5". A leading '+' is removed because from_chars rejects it.
double StrToFloat(const std::string& s)
{
    const std::string fail = "'" + s + "' is not a valid floating point value";
    std::string t = Trim(s);
    const std::string& sep = FormatSettings.DecimalSeparator;
    if (sep != ".") {
        if (t.find('.') != std::string::npos) throw EConvertError(fail);
        for (size_t p = t.find(sep); p != std::string::npos; p = t.find(sep, p + 1)) t.replace(p, sep.size(), ".");
    }
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty()) throw EConvertError(fail);
    // Only digits, one point, a sign and an exponent: no "inf", "nan" or hex.
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            throw EConvertError(fail);
    double value = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole text must parse, so "1e" and "1..2" fail here, as does a value outside the range
    // of double.
    if (res.ec != std::errc() || res.ptr != t.data() + t.size()) throw EConvertError(fail);
    return value;
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Maps ASCII letters only and leaves every other byte unchanged; LowerCase works the same way.
std::string UpperCase(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string LowerCase(const std::string& s)
{
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool EndsWithNoCase(const std::string& s, const std::string& ext)
{
    return s.size() >= ext.size() && LowerCase(s.substr(s.size() - ext.size())) == LowerCase(ext);
}

// Returns a 1-based position, or 0 when sub is empty or not found.
int Pos(const std::string& sub, const std::string& s)
{
    if (sub.empty()) return 0;
    const size_t p = s.find(sub);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

// Index is 1-based and clamped to at least 1, and substr shortens a count that runs past the end:
// Copy("abcdef", 0, 3) gives "abc".
std::string Copy(const std::string& s, int index, int count)
{
    if (index < 1) index = 1;
    if (count <= 0 || static_cast<size_t>(index) > s.size()) return {};
    return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

std::string GetStr(const std::string& Source, const std::string& StartMarker, const std::string& EndMarker)
{
    // For "a[bc]d" with markers "[" and "]": Pos gives 2, so from is 3, rest is "bc]d", q is 3,
    // and the result is Copy(Source, 3, 2) = "bc". A q of 0 or 1 means there is no end marker or
    // nothing before it, which gives "".
    const int from = Pos(StartMarker, Source) + static_cast<int>(StartMarker.size());
    const std::string rest = Copy(Source, from, static_cast<int>(Source.size()));
    const int q = Pos(EndMarker, rest);
    if (q <= 1) return {};
    return Copy(Source, from, q - 1);
}

std::string CutUtf8(const std::string& s, size_t maxBytes)
{
    if (s.size() <= maxBytes) return s;
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut);
}

static void CheckIntegral(double x)
{
    // 2^63 is exact as a double, so this bound admits only values that fit in int64_t.
    if (!std::isfinite(x) || x < -9223372036854775808.0 || x >= 9223372036854775808.0)
        throw EMathError("Invalid floating point operation");
}

int64_t Round(double x)
{
    CheckIntegral(x);
    // nearbyint follows the current rounding mode, which by default rounds halves to even: 2.5
    // gives 2 and 3.5 gives 4.
    return static_cast<int64_t>(std::nearbyint(x));
}

int64_t Trunc(double x)
{
    CheckIntegral(x);
    // The cast truncates toward zero, so -1.7 gives -1.
    return static_cast<int64_t>(x);
}

// ---------------------------------------------------------------- dates

static const QDate kEpoch(1899, 12, 30);
static constexpr int64_t kMsPerDay = 86400000;

static TDateTime FromQt(const QDate& d, const QTime& t)
{
    // The whole number of days plus the time as a fraction of a day; 1900-01-01 at 12:00 gives
    // 2.5.
    return static_cast<double>(kEpoch.daysTo(d)) + t.msecsSinceStartOfDay() / static_cast<double>(kMsPerDay);
}

// The framework's date range: 0001-01-01 to 9999-12-31.
static constexpr double kFirstDay = -693593.0;
// -693593 is 0001-01-01 and 2958466 is the day after 9999-12-31. Because negative values truncate
// toward zero, ToQt still accepts values down to just above -693594.
static constexpr double kDayAfterLast = 2958466.0;

// A value that is not finite or lies outside the date range gives an invalid
// date at midnight (shown as an empty text, decoded as zeros).
static void ToQt(TDateTime t, QDate& d, QTime& time)
{
    if (!std::isfinite(t) || t <= kFirstDay - 1.0 || t >= kDayAfterLast) {
        d = QDate();
        time = QTime(0, 0);
        return;
    }
    // For a negative value the whole part gives the date and the fraction's absolute value gives
    // the time: -1.25 becomes 1899-12-29 06:00.
    double whole = std::trunc(t);
    int64_t ms = std::llround(std::fabs(t - whole) * kMsPerDay);
    // Rounding can reach a full day, as 0.9999999999 does; the result moves to midnight of the
    // next whole day away from zero.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        whole += t < 0 ? -1 : 1;
    }
    d = kEpoch.addDays(static_cast<qint64>(whole));
    time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

TDateTime Now()
{
    const QDateTime now = QDateTime::currentDateTime();
    return FromQt(now.date(), now.time());
}

// Whole days only, which means midnight of today.
TDateTime Date() { return static_cast<double>(kEpoch.daysTo(QDate::currentDate())); }

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return FromQt(QDate(year, month, day), QTime(hour, minute, second, msec));
}

void DecodeDateTime(TDateTime t, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec)
{
    QDate d;
    QTime tm;
    ToQt(t, d, tm);
    year = d.year();
    month = d.month();
    day = d.day();
    hour = tm.hour();
    minute = tm.minute();
    second = tm.second();
    msec = tm.msec();
}

int YearOf(TDateTime t)
{
    QDate d;
    QTime tm;
    ToQt(t, d, tm);
    return d.year();
}

std::string DateToStr(TDateTime t)
{
    QDate d;
    QTime tm;
    ToQt(t, d, tm);
    // The pattern comes from FormatSettings, and the system locale supplies names such as months.
    return QLocale::system().toString(d, QString::fromStdString(FormatSettings.ShortDateFormat)).toStdString();
}

std::string TimeToStr(TDateTime t)
{
    QDate d;
    QTime tm;
    ToQt(t, d, tm);
    return QLocale::system().toString(tm, QString::fromStdString(FormatSettings.LongTimeFormat)).toStdString();
}

std::string DateTimeToStr(TDateTime t)
{
    QDate d;
    QTime tm;
    ToQt(t, d, tm);
    std::string text = DateToStr(t);
    // The time is appended only when it is not exactly midnight, so 2.0 shows the date alone.
    if (tm.msecsSinceStartOfDay() != 0) text.append(1, ' ').append(TimeToStr(t));
    return text;
}

// ---------------------------------------------------------------- files

bool FileExists(const std::string& path)
{
    QFileInfo info(QString::fromStdString(path));
    return info.exists() && !info.isDir();
}

bool DirectoryExists(const std::string& path) { return QFileInfo(QString::fromStdString(path)).isDir(); }

std::string GetCurrentDir() { return QDir::currentPath().toStdString(); }

std::string NativePath(const std::string& path)
{
    std::string r = path;
    for (char& c : r)
        if (c == '\\') c = '/';
    return r;
}

std::string ExtractFilePath(const std::string& path)
{
    const size_t p = path.find_last_of("/\\");
    // Either separator counts, and the result keeps the trailing separator: "a\b.txt" gives "a\".
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& path)
{
    const size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

void Sleep(unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// ---------------------------------------------------------------- command line

static std::vector<std::string> gArgs;

// Entry 0 is expected to be the program name; ParamStr(0) and GetCommandLine use ExePath instead.
void SetProgramArguments(const std::vector<std::string>& argv) { gArgs = argv; }

static std::string ExePath()
{
    // Resolves the Linux /proc/self/exe link. Qt returns an empty text when the path cannot be
    // resolved.
    const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return path.toStdString();
}

std::string GetCommandLine()
{
    // Appended, not `"\"" + std::string&&`: GCC 12 takes that for an
    // out-of-bounds copy (-Warray-bounds, a false positive in its headers).
    std::string line(1, '"');
    line.append(ExePath()).append(1, '"');
    for (size_t i = 1; i < gArgs.size(); ++i) {
        const std::string& a = gArgs[i];
        line += " ";
        // Arguments that are empty or contain a space are wrapped in double quotes.
        if (a.empty() || a.find(' ') != std::string::npos) line += "\"" + a + "\"";
        else line += a;
    }
    return line;
}

// Does not count the program name, and gives 0 before any arguments have been set.
int ParamCount() { return gArgs.empty() ? 0 : static_cast<int>(gArgs.size()) - 1; }

std::string ParamStr(int index)
{
    if (index == 0) return ExePath();
    if (index < 0 || index > ParamCount()) return {};
    return gArgs[static_cast<size_t>(index)];
}

int GetSystemDefaultLangID()
{
    std::string locale;
    // Takes the first non-empty variable in POSIX precedence order.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    auto is = [&](const char* prefix) { return locale.rfind(prefix, 0) == 0; };
    // Maps locale-name prefixes to fixed numeric IDs; an unset or unmatched locale gives 1033.
    if (is("zh_CN") || is("zh_SG")) return 2052;
    if (is("zh_TW")) return 1028;
    if (is("zh_HK") || is("zh_MO")) return 3076;
    return 1033;
}

// ---------------------------------------------------------------- desktop

static std::function<bool(const std::string&)> gOpener;
static std::function<bool()> gMachineTest;

void SetDocumentOpener(std::function<bool(const std::string&)> opener) { gOpener = std::move(opener); }

bool OpenDocument(const std::string& urlOrPath)
{
    // When a replacement opener is set, it handles every request and Qt is not called.
    if (gOpener) return gOpener(urlOrPath);
    const QString s = QString::fromStdString(urlOrPath);
    // A path that starts at the root is always a file, whatever it holds.
    const bool address = !s.startsWith(QLatin1Char('/')) &&
                         (s.contains(QStringLiteral("://")) || s.startsWith(QStringLiteral("mailto:")));
    // A path that is not an address is made absolute against the current directory before it
    // becomes a file URL.
    const QUrl url = address ? QUrl(s) : QUrl::fromLocalFile(QFileInfo(s).absoluteFilePath());
    return QDesktopServices::openUrl(url);
}

void SetMachine64BitTest(std::function<bool()> test) { gMachineTest = std::move(test); }

bool IsMachine64Bit()
{
    if (gMachineTest) return gMachineTest();
    struct utsname u {};
    // If uname fails, or the machine name is not one of the three listed, the result is false.
    if (uname(&u) != 0) return false;
    const std::string m = u.machine;
    return m == "x86_64" || m == "aarch64" || m == "arm64";
}

}  // namespace platform
