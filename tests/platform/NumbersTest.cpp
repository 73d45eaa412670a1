// Number, date and command-line text shared by both programs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"

using namespace platform;

using SeparatorGuard = testsupport::DecimalSeparatorGuard;

TEST(Numbers, FloatToStrGeneralForm)
{
    // Float literals widen to double first, so 230.1f shows its float error. Up to 15 significant
    // digits are shown. The cases put exponent form below 1E-5 and from 1E15 up, so 0.00005 stays
    // fixed while 1E-6 does not, and 999999999999999 stays fixed while 1E15 does not.
    const std::pair<double, const char*> cases[] = {
        {230.1f, "230.100006103516"},
        {0.1f, "0.100000001490116"},
        {1000000, "1000000"},
        {0.00001f, "9.99999974737875E-6"},
        {0.00005, "0.00005"},
        {0.0001, "0.0001"},
        {0.000001, "1E-6"},
        {1E15, "1E15"},
        {999999999999999.0, "999999999999999"},
        {1.5E20, "1.5E20"},
        {-2.5, "-2.5"},
        {-2000, "-2000"},
        {12.346, "12.346"},
        {50, "50"},
        {0, "0"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {INFINITY, "INF"},
        {-INFINITY, "-INF"},
        {NAN, "NAN"},
        {1.7976931348623157E308, "1.79769313486232E308"},
        {-4.9E-324, "-4.94065645841247E-324"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FloatToStr(value), text) << value;

    // For the rest of the test the guard sets a comma as the decimal separator, and the exponent
    // form follows it too.
    SeparatorGuard comma(",");
    EXPECT_EQ(FloatToStr(1.5), "1,5");
    EXPECT_EQ(FloatToStr(2.5E-7), "2,5E-7");
    // Files that must not follow the locale name their own separator.
    EXPECT_EQ(FloatToStr(230.100006103516, "."), "230.100006103516");
    EXPECT_EQ(FloatToStr(-2.5E-7, "."), "-2.5E-7");
}

TEST(Numbers, RoundHalvesToEvenAndTruncTowardZero)
{
    // Each tuple is a value, its Round result and its Trunc result. Round takes a half to the even
    // neighbour, so 2.5 gives 2 and 3.5 gives 4. Trunc goes toward zero, so -0.7 gives 0 where
    // Round gives -1.
    const std::tuple<double, int64_t, int64_t> cases[] = {
        {2.5, 2, 2}, {3.5, 4, 3}, {-2.5, -2, -2}, {-3.5, -4, -3}, {0.5, 0, 0},
        {1.5, 2, 1}, {2.4999, 2, 2}, {-0.7, -1, 0}, {123456789.5, 123456790, 123456789},
    };
    for (const auto& [x, round, trunc] : cases) {
        EXPECT_EQ(Round(x), round) << x;
        EXPECT_EQ(Trunc(x), trunc) << x;
    }
    // 1e19 lies beyond the 64-bit result's range of about 9.22e18, so, like NaN and the
    // infinities, it raises EMathError instead of giving a value.
    for (double bad : {double(NAN), double(INFINITY), -double(INFINITY), 1e19, -1e19}) {
        EXPECT_THROW(Round(bad), EMathError) << bad;
        EXPECT_THROW(Trunc(bad), EMathError) << bad;
    }
}

TEST(Numbers, StrToIntAcceptsAndRejects)
{
    // Leading blanks and a sign are accepted, and a leading $ reads hexadecimal, so $1F gives 31.
    const std::pair<const char*, int> good[] = {
        {"0", 0}, {"19200", 19200}, {" 12", 12}, {"-7", -7}, {"+5", 5}, {"$1F", 31}, {"2147483647", 2147483647},
    };
    for (const auto& [text, value] : good) EXPECT_EQ(StrToInt(text), value) << text;
    // Trailing blanks, fractions, exponents and 2147483648, one past the 32-bit limit, are
    // refused, and each message quotes the text as given.
    for (const char* bad : {"", " ", "12 ", "abc", "1.5", "2147483648", "-", "1e3"}) {
        try {
            StrToInt(bad);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, std::string("'") + bad + "' is not a valid integer value");
        }
    }
}

TEST(Numbers, StrToFloatFollowsTheLocaleSeparator)
{
    // Unlike StrToInt, blanks on both sides and an exponent are accepted, and the number may start
    // at the separator.
    EXPECT_DOUBLE_EQ(StrToFloat("1.25"), 1.25);
    EXPECT_DOUBLE_EQ(StrToFloat(" -3e2 "), -300);
    EXPECT_DOUBLE_EQ(StrToFloat("+.5"), 0.5);
    for (const char* bad : {"", "-", "1,5", "abc", "inf", "nan", "1.2.3", "0x10"}) {
        EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
    }
    SeparatorGuard comma(",");
    EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
    EXPECT_THROW(StrToFloat("1.5"), EConvertError);
}

TEST(Numbers, TrimCopyPosAndUtf8Cut)
{
    EXPECT_EQ(Trim("\t  5 \r\n"), "5");
    // Copy and Pos count from 1. Position 19 is the O of COM, which gives OM7, and COM starts at
    // 18. A count past the end is clipped, a start past the end gives empty text, and Pos is
    // case-sensitive, returning 0 when the text is absent.
    EXPECT_EQ(Copy("USB Serial Port (COM7)", 19, 3), "OM7");
    EXPECT_EQ(Copy("abc", 3, 10), "c");
    EXPECT_EQ(Copy("abc", 4, 1), "");
    EXPECT_EQ(Pos("COM", "USB Serial Port (COM7)"), 18);
    EXPECT_EQ(Pos("com", "USB Serial Port (COM7)"), 0);
    // Cutting at 4 bytes would split the character after ab, so the whole character is dropped.
    EXPECT_EQ(CutUtf8("ab\xE6\xB5\x8B", 4), "ab");  // never inside a character
    EXPECT_EQ(CutUtf8("ab\xE6\xB5\x8B", 5), "ab\xE6\xB5\x8B");
    EXPECT_TRUE(EndsWithNoCase("/data/x.QVR", ".qvr"));
    EXPECT_FALSE(EndsWithNoCase("qvr", ".qvr"));
    // The port number between "COM" and ")" of a port's name.
    EXPECT_EQ(GetStr("USB Serial Port (COM12)", "COM", ")"), "12");
    EXPECT_EQ(GetStr("USB Serial Device", "COM", ")"), "");  // no marker: nothing
    EXPECT_EQ(GetStr("(COM)", "COM", ")"), "");               // end right after the start
    EXPECT_EQ(GetStr("COM3 (COM4)", "COM", ")"), "3 (COM4");  // the first start marker counts
}

TEST(Dates, EpochKnownDatesAndText)
{
    // Day 0 is 1899-12-30 and the time is the day's fraction: 2000-01-01 is day 36526, and 18:00
    // adds 0.75.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1), 36526.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2026, 12, 13, 18), 46369.75);
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(0, y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{1899, 12, 30, 0, 0, 0, 0}));
    DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 59, 999), y, mo, d, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2024, 2, 29, 23, 59, 59, 999}));
    EXPECT_EQ(YearOf(EncodeDateTime(1999, 12, 31, 23)), 1999);

    // FormatSettings is global, so it is saved here and set back afterwards. EXPECT failures do
    // not leave the test, so the restore still runs.
    const TFormatSettings saved = FormatSettings;
    FormatSettings.ShortDateFormat = "yyyy-MM-dd";
    FormatSettings.LongTimeFormat = "HH:mm:ss";
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2026, 12, 13)), "2026-12-13");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2026, 12, 13, 0, 0, 1)), "2026-12-13 00:00:01");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2026, 12, 13, 9, 5, 7)), "2026-12-13 09:05:07");
    EXPECT_EQ(DateToStr(EncodeDateTime(2026, 1, 2, 9)), "2026-01-02");
    EXPECT_EQ(TimeToStr(EncodeDateTime(2026, 1, 2, 9)), "09:00:00");
    FormatSettings = saved;

    const TDateTime now = Now();
    EXPECT_GE(now, Date());
    EXPECT_LT(now, Date() + 1);
}

// The analyser takes the text behind the quoted program path and one blank,
// counted in bytes; the recorder takes everything from the same position.
// Both trim and drop enclosing quotes.
static std::string AnalyserArgument(const std::string& cmd, const std::string& exe)
{
    // The command line is the quoted program path, one blank, then the argument. Copy counts from
    // 1, so position len+4 is the argument's first character. With prog and x, the ten bytes
    // "prog" "x" are copied from position 8, and the count of 4 is clipped to the 3 that remain.
    const int len = static_cast<int>(exe.size());
    std::string s = Trim(Copy(cmd, len + 4, static_cast<int>(cmd.size()) - len - 2));
    // Dropping the first and last characters removes the enclosing quotes. A lone quote gives
    // empty text.
    if (!s.empty() && s[0] == '"') s = s.substr(1, s.size() >= 2 ? s.size() - 2 : 0);
    return s;
}

static std::string RecorderArgument(const std::string& cmd, const std::string& exe)
{
    // A count of 1 << 30 makes the copy run to the end of the command line.
    std::string s = Trim(Copy(cmd, static_cast<int>(exe.size()) + 4, 1 << 30));
    if (!s.empty() && s[0] == '"') s = s.substr(1, s.size() >= 2 ? s.size() - 2 : 0);
    return s;
}

TEST(CommandLine, BothProgramsRecoverTheirArgument)
{
    // A blank inside the path, non-ASCII bytes, and no argument at all are each tried. With no
    // argument, the copy starts past the end and gives empty text.
    const std::vector<std::string> arguments = {"/data/a b/x.QVR", "/data/x.qvm", "/数据/测量 1.qkr", ""};
    for (const auto& arg : arguments) {
        std::vector<std::string> argv = {"prog"};
        if (!arg.empty()) argv.push_back(arg);
        SetProgramArguments(argv);
        const std::string exe = ParamStr(0);
        const std::string cmd = GetCommandLine();
        // rfind starting at 0 matches only at the front, so this checks that the command line
        // begins with the quoted program path that the helpers skip.
        ASSERT_EQ(cmd.rfind("\"" + exe + "\"", 0), 0u) << cmd;
        EXPECT_EQ(ParamCount(), arg.empty() ? 0 : 1);
        EXPECT_EQ(ParamStr(1), arg);
        EXPECT_EQ(AnalyserArgument(cmd, exe), arg) << cmd;
        EXPECT_EQ(RecorderArgument(cmd, exe), arg) << cmd;
    }
    SetProgramArguments({"prog", "/data/a b/x.QVR"});
    EXPECT_EQ(GetCommandLine(), "\"" + ParamStr(0) + "\" \"/data/a b/x.QVR\"");
}

TEST(System, LanguageIdFromTheLocaleEnvironment)
{
    const std::pair<const char*, int> cases[] = {
        {"zh_CN.UTF-8", 2052}, {"zh_SG", 2052}, {"zh_TW.UTF-8", 1028}, {"zh_HK", 3076},
        {"zh_MO", 3076},       {"en_US.UTF-8", 1033}, {"de_DE", 1033}, {"C", 1033},
    };
    // LC_MESSAGES and LANG are removed so that LC_ALL alone decides inside the loop.
    unsetenv("LC_MESSAGES");
    unsetenv("LANG");
    for (const auto& [locale, id] : cases) {
        setenv("LC_ALL", locale, 1);
        EXPECT_EQ(GetSystemDefaultLangID(), id) << locale;
    }
    unsetenv("LC_ALL");
    setenv("LANG", "zh_TW.UTF-8", 1);
    EXPECT_EQ(GetSystemDefaultLangID(), 1028) << "LANG is read when LC_ALL is unset";
}

TEST(System, PathsAndDocuments)
{
    EXPECT_EQ(NativePath("Language\\Language_EN.ini"), "Language/Language_EN.ini");
    EXPECT_EQ(ExtractFilePath("/opt/ovindra/Ovindra"), "/opt/ovindra/");
    EXPECT_EQ(ExtractFileName("/opt/ovindra/Ovindra"), "Ovindra");
    std::string opened;
    // The opener captures opened by reference, so it is set back to nullptr before opened goes out
    // of scope.
    SetDocumentOpener([&](const std::string& s) {
        opened = s;
        return true;
    });
    EXPECT_TRUE(OpenDocument("https://example.org/"));
    EXPECT_EQ(opened, "https://example.org/");
    SetDocumentOpener(nullptr);
#if defined(__x86_64__) || defined(__aarch64__)
    EXPECT_TRUE(IsMachine64Bit());
#endif
    SetMachine64BitTest([] { return false; });
    EXPECT_FALSE(IsMachine64Bit());
    SetMachine64BitTest(nullptr);
}
