// The parameter table: captions, values and units in their cells, the THD
// caption and status from the error code, the grid, bars and footer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analyser/display/Display.h"
#include "DisplayFixture.h"
#include "tests/support/DrawLog.h"

using namespace displaytest;
using platform::TPoint;

namespace {

// W 700, H 400: columns at x 10, 231, 453; rows at y 20, 77, 134, 191, 249,
// 306, 363. Values stand W div 40 = 17 right of the column and
// round(H/8) + h = 50 - 21 = 29 below the row.
const platform::TRect kRect(10, 20, 710, 420);
// Captions are looked up exactly at (kCol, kRow) and values at the same corner shifted by kValueDx
// and kValueDy, so every lookup must hit the drawn point to the pixel.
constexpr int kCol[3] = {10, 231, 453};
constexpr int kRow[7] = {20, 77, 134, 191, 249, 306, 363};
constexpr int kValueDx = 17;
constexpr int kValueDy = 29;
// With the numbers of kRect: round(400/6*6) = 400 and 400 div 75 = 5, so 20 + 400 + 5 = 425.
constexpr int kFooterY = 425;  // T + round(H/6*6) + H div 75

// Draws the table once, in the constructor, into a fresh logging canvas, so each test reads the
// calls of exactly one drawing; by default it uses the display settings from Settings().
struct Drawn {
    LoggingCanvas Canvas;
    explicit Drawn(const ovindra::SamplingDataType& data, ovindra::DisplayControlType d = Settings())
    {
        ovindra::DisplayParameters(Canvas.C, kRect, d, data);
    }
    // Returns the quoted description of the text drawn at a cell's value anchor; for example, row
    // 1, column 0 looks at (10 + 17, 77 + 29) = (27, 106).
    std::string ValueIn(int row, int col) const
    {
        return TextAtDescription(Canvas, kCol[col] + kValueDx, kRow[row] + kValueDy);
    }
};

TEST(DisplayParameters, AllZeroMeasurementShowsEveryValueWithItsUnitAndColour)
{
    // The two-space entries are cells without a unit; their value is still followed by that
    // padding.
    const char* const units[7][3] = {
        {" V", " V", " V"},      {" Hz", "  ", " %"},         {" A", " A", " A"},  {" deg", "  ", " %"},
        {" W", " VA", " Var"}, {"  ", " \xCE\xA9", " AH"}, {" WH", " S", " W"},
    };
    Drawn drawn(ZeroMeasurement());
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
            const platform::TDrawCall* call = drawn.Canvas.TextAt(kCol[c] + kValueDx, kRow[r] + kValueDy);
            ASSERT_NE(call, nullptr);
            EXPECT_EQ(call->Text, std::string("0.0") + units[r][c]);
            // Rows 0–1 take the voltage colour, rows 2–3 the current colour and rows 4–6 the power
            // colour, one per group of the grid.
            EXPECT_EQ(call->Font.Color, r < 2 ? kVoltage : r < 4 ? kCurrent : kPower);
            EXPECT_EQ(call->Font.Height, -21);
            EXPECT_EQ(call->Brush.Color, kBackground);
        }
    }
}

TEST(DisplayParameters, CaptionsStandAtTheTopLeftOfTheirCells)
{
    const char* const captions[7][3] = {
        {"RMS", "Peak", "DC"},    {"Frequency", "CF", "THD-F"}, {"RMS", "Peak", "DC"},
        {"Phase", "CF", "THD-F"}, {"Power", "S", "Q"},          {"PF", "Impedance", "AH"},
        {"WH", "Time", "Average Power"},
    };
    Drawn drawn(ZeroMeasurement());
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 3; ++c) {
            // ASSERT_NE ends the test at the first missing caption, before the null call would be
            // dereferenced.
            const platform::TDrawCall* call = drawn.Canvas.TextAt(kCol[c], kRow[r]);
            ASSERT_NE(call, nullptr) << captions[r][c];
            EXPECT_EQ(call->Text, captions[r][c]);
            EXPECT_EQ(call->Font.Color, kScale);
            EXPECT_EQ(call->Font.Height, -11);
            EXPECT_TRUE(call->Font.Style.Empty());
            EXPECT_EQ(call->Brush.Color, kBackground);
            EXPECT_TRUE(call->Opaque);
        }
    }
}

TEST(DisplayParameters, ErrorCodeChoosesTheThdCaptionAndTheStatus)
{
    struct Case {
        uint8_t ErrorCode;
        const char* Thd;
        const char* Status;
    };
    // Going by these expectations, the top bit selects "THD-R", and the two low bits select which
    // overflow the status names; the bits in 0x7C change neither.
    const Case cases[] = {
        {0x00, "THD-F", "Normal"},     {0x81, "THD-R", "U Overflow"}, {0x82, "THD-R", "I Overflow"},
        {0x03, "THD-F", "U&I Overflow"}, {0x7C, "THD-F", "Normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Status);
        ovindra::SamplingDataType data = ZeroMeasurement();
        data.Error_code = c.ErrorCode;
        Drawn drawn(data);
        // Both THD cells, for voltage in row 1 and current in row 3, follow the same error code.
        EXPECT_EQ(TextAtDescription(drawn.Canvas, kCol[2], kRow[1]), std::string("\"") + c.Thd + "\"");
        EXPECT_EQ(TextAtDescription(drawn.Canvas, kCol[2], kRow[3]), std::string("\"") + c.Thd + "\"");
        // Status right of its tag: L + round(W*2/4) - 5h.
        EXPECT_EQ(TextAtDescription(drawn.Canvas, 10 + 350 + 55, kFooterY), std::string("\"") + c.Status + "\"");
    }
}

TEST(DisplayParameters, ValuesAreScaledRoundedAndCutAsEachCellSays)
{
    struct Case {
        // A pointer to member lets one loop set any float field of a zeroed measurement and read
        // back the cell that shows it.
        float ovindra::SamplingDataType::*Field;
        float Value;
        int Row;
        int Col;
        const char* Expected;
    };
    using S = ovindra::SamplingDataType;
    // 230.456 is rounded to three decimals and then cut to six characters, giving "230.45"; 1500
    // lies above 1000, so it is divided by 1000 and shown with " K" before the unit.
    const Case cases[] = {
        {&S::U_rms, 230.456f, 0, 0, "\"230.45 V\""},
        {&S::U_Frequency, 49.9876f, 1, 0, "\"49.988 Hz\""},
        {&S::U_thdF, 0.0123f, 1, 2, "\"1.23 %\""},      // ten times the ratio, in percent
        {&S::I_rms, 0.12345f, 2, 0, "\"0.1235 A\""},    // four decimals
        {&S::I_peak, 0.12345f, 2, 1, "\"0.123 A\""},    // three
        {&S::I_Phase, -12.345f, 3, 0, "\"-12.35 deg\""},
        {&S::ActivePower, 1500.0f, 4, 0, "\"1.5 K W\""},
        {&S::PF, -0.5f, 5, 0, "\"-0.5  \""},
        {&S::Z, std::numeric_limits<float>::quiet_NaN(), 5, 1, "\"NAN \xCE\xA9\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        S data = ZeroMeasurement();
        data.*c.Field = c.Value;
        // Each case builds a new Drawn, so no drawing from an earlier case is left in the log.
        EXPECT_EQ(Drawn(data).ValueIn(c.Row, c.Col), c.Expected);
    }
    // The integration time is a count of seconds.
    S data = ZeroMeasurement();
    data.dTime = 600;
    EXPECT_EQ(Drawn(data).ValueIn(6, 1), "\"600.0 S\"");
    data.dTime = 3600;
    // 3600 passes the kilo step and becomes 3.6 K; 600 stays below it.
    EXPECT_EQ(Drawn(data).ValueIn(6, 1), "\"3.6 K S\"");
}

TEST(DisplayParameters, GridBarsAndTurnedGroupCaptions)
{
    Drawn drawn(ZeroMeasurement());
    const LoggingCanvas& canvas = drawn.Canvas;

    // Eight lines at T + trunc(H*i/7): solid around the groups, dotted inside.
    struct GridLine {
        int Y;
        bool Solid;
    };
    // The grid truncates while kRow rounds: for i = 4, 1600/7 = 228.57 gives the line at 248 but
    // row 4 at 249, and i = 5 gives 305 against 306. Dotted lines stop two pixels short of the
    // right edge.
    const GridLine grid[8] = {{20, true}, {77, false}, {134, true}, {191, false},
                              {248, true}, {305, false}, {362, false}, {420, true}};
    // The lines are compared in the order they were logged, so the grid must be drawn from top to
    // bottom and must be the only lines in the scale colour.
    const auto lines = canvas.Lines(kScale);
    ASSERT_EQ(lines.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i]->Points.at(0), TPoint(10, grid[i].Y));
        EXPECT_EQ(lines[i]->Points.at(1), TPoint(grid[i].Solid ? 710 : 708, grid[i].Y));
        EXPECT_EQ(lines[i]->Pen.Style, grid[i].Solid ? platform::psSolid : platform::psDot);
        EXPECT_EQ(lines[i]->Pen.Width, 1);
    }

    // Bars W div 20 = 35 wide at the right edge.
    struct Bar {
        platform::TColor Color;
        platform::TRect Rect;
    };
    // The voltage bar lies beside the first two rows, the current bar beside the next two, and the
    // power bar beside the last three.
    const Bar bars[3] = {{kVoltage, {675, 25, 710, 129}}, {kCurrent, {675, 139, 710, 243}}, {kPower, {675, 254, 710, 415}}};
    for (const Bar& bar : bars) {
        bool found = false;
        // Every FillRect call is searched, because background fills are logged too and the order
        // of the calls is not fixed here.
        for (const platform::TDrawCall* c : canvas.Calls(TDrawOp::FillRect))
            found |= c->Brush.Color == bar.Color && c->Rect == bar.Rect;
        EXPECT_TRUE(found) << "bar " << bar.Rect.Left << "," << bar.Rect.Top << "," << bar.Rect.Right << ","
                           << bar.Rect.Bottom;
    }

    // Captions turned by 270 degrees over the bars, without a background.
    const std::pair<const char*, int> turned[3] = {{"Voltage", 29}, {"Current", 143}, {"Complex", 257}};
    for (const auto& [text, y] : turned) {
        const platform::TDrawCall* call = canvas.TextAt(709, y);
        ASSERT_NE(call, nullptr) << text;
        EXPECT_EQ(call->Text, text);
        EXPECT_EQ(call->Font.Orientation, 2700);
        EXPECT_EQ(call->Font.Height, -16);
        EXPECT_EQ(call->Font.Color, kBackground);
        EXPECT_FALSE(call->Opaque);
    }
    // Drawing the turned captions must not leave the canvas font turned, or later text on the same
    // canvas would be rotated.
    EXPECT_EQ(canvas.C.Font().Orientation(), 0);
}

TEST(DisplayParameters, TitleAndFooterTagsWithTheRangeTexts)
{
    const platform::TStrings voltageRanges{"12.5 V", "25 V", "50 V", "100 V", "300 V", "600 V"};
    const platform::TStrings currentRanges{"0     (Min)", "1", "2", "3", "4", "5   (Max)"};
    // The range lists are global pointers; they are set before Drawn draws and are reset right
    // after, before any ASSERT could leave them pointing at these locals.
    ovindra::VoltageRangeItems = &voltageRanges;
    ovindra::CurrentRangeItems = &currentRanges;
    ovindra::SamplingDataType data = ZeroMeasurement();
    // The index is zero-based, so 3 picks "100 V"; 6 is past the six entries and yields an empty
    // text.
    data.U_Range = 3;
    data.I_Range = 6;  // beyond the list
    Drawn drawn(data);
    ovindra::VoltageRangeItems = nullptr;
    ovindra::CurrentRangeItems = nullptr;
    const LoggingCanvas& canvas = drawn.Canvas;

    struct Tag {
        int X, Y;
        const char* Text;
        int Height;
        bool Italic;
    };
    // With h = -13: 20 + (-13) + (-13 div 3 = -4) = 3.
    const Tag tags[] = {
        {10, 3, " Measure ", -13, false},  // T + h + h div 3 with h = -13
        {12, kFooterY, " U-Range ", -11, false},
        {185, kFooterY, " I-Range ", -11, false},
        {360, kFooterY, " Status ", -11, false},
    };
    for (const Tag& t : tags) {
        const platform::TDrawCall* call = canvas.TextAt(t.X, t.Y);
        ASSERT_NE(call, nullptr) << t.Text;
        EXPECT_EQ(call->Text, t.Text);
        EXPECT_EQ(call->Font.Color, kBackground);
        EXPECT_EQ(call->Brush.Color, kScale);
        EXPECT_EQ(call->Font.Height, t.Height);
        EXPECT_TRUE(call->Font.Style.Contains(platform::fsBold));
        EXPECT_TRUE(call->Opaque);
    }
    // Range texts 6|h| right of their tags' places.
    EXPECT_EQ(TextAtDescription(canvas, 10 + 66, kFooterY), "\"100 V\"");
    // 66 is 6 × 11, the footer font's |h|.
    EXPECT_EQ(TextAtDescription(canvas, 185 + 66, kFooterY), "\"\"");
}

TEST(DisplayParameters, WithoutRangeListsTheRangeTextsAreEmpty)
{
    ovindra::SamplingDataType data = ZeroMeasurement();
    // This relies on both range pointers being null, as the previous test leaves them, so even an
    // index of 255 yields an empty text.
    data.U_Range = 255;
    Drawn drawn(data);
    EXPECT_EQ(TextAtDescription(drawn.Canvas, 10 + 66, kFooterY), "\"\"");
}

}  // namespace

// Nothing drawn later covers a caption or a value: the values' cells stop
// short of the captions' descenders ("Frequency", "Average Power") and end
// inside their rows. On the measurement page's own size the sizes stay; rows
// too low for them (a landscape page) take smaller ones.
TEST(DisplayParameters, CaptionsAndValuesStayWholeInTheirCells)
{
    // The "low rows" rectangle is 140 pixels high, giving rows of 20 pixels, too low for the -11
    // caption and -21 value fonts.
    struct Case {
        const char* what;
        platform::TRect rect;
        bool sizesKept;
    } cases[] = {
        {"measurement page", platform::TRect(5, 21, 490, 282), true},
        {"tall", kRect, true},
        {"low rows", platform::TRect(10, 20, 710, 160), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoggingCanvas canvas;
        ovindra::DisplayParameters(canvas.C, c.rect, Settings(), ZeroMeasurement());
        // Each covered text is reported as a failure of its own, so every overlap in a case shows
        // up.
        for (const std::string& covered : testsupport::CoveredTexts(canvas.C)) ADD_FAILURE() << covered;
        // The Frequency caption's row is found by rounding, as kRow does: for kRect, 400/7 = 57.14
        // gives 20 + 57 = 77.
        const double seventh = (c.rect.Bottom - c.rect.Top) / 7.0;
        const platform::TDrawCall* frequency =
            canvas.TextAt(c.rect.Left, c.rect.Top + static_cast<int>(std::lround(seventh)));
        ASSERT_NE(frequency, nullptr);
        EXPECT_EQ(frequency->Text, "Frequency");
        const std::vector<const platform::TDrawCall*> values = canvas.Texts("0.0 Hz");
        ASSERT_EQ(values.size(), 1u);
        // Both fonts are compared at once: either both sizes are kept or the drawing has shrunk
        // them.
        EXPECT_EQ(frequency->Font.Height == -11 && values[0]->Font.Height == -21, c.sizesKept);
        // The value's cell ends inside its row.
        const int nextRow = c.rect.Top + static_cast<int>(std::lround(seventh * 2));
        EXPECT_LE(testsupport::TextBoxOf(*values[0]).Cell.Bottom, nextRow);
    }
}
