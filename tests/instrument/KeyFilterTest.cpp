// The numeric fields' key filter, typed as a user types: the key-down handler
// of each field sets its limits and kind, the shared key-press handler keeps
// out what would leave the limits or the kind.
#include <gtest/gtest.h>

#include "PageFixture.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UserInput.h"

using ovindra::TFrame_Instrument_Options;
using platform::TEdit;

namespace {

using Field = TEdit* TFrame_Instrument_Options::*;

struct KeyCase {
    const char* what;
    Field field;
    const char* start;
    bool selectAll;    // the start text selected, so the keys overtype it
    const char* keys;  // '\b' is Backspace
    const char* text;  // the field afterwards
    bool red;          // the field's font shows a value out of limits
};

class KeyFilter : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ShowForm(*host.Form); }

    void Type(TEdit& edit, const std::string& keys)
    {
        for (char k : keys) {
            if (k == '\b')
                testsupport::UserKey(edit, platform::VK_BACK);
            else
                testsupport::UserType(edit, std::string(1, k));
        }
    }

    void Check(const KeyCase& c)
    {
        TEdit& edit = *(host.Page->*c.field);
        edit.SetText(c.start);
        edit.Font().SetColor(platform::clWindowText);
        if (c.selectAll)
            edit.SelectAll();
        else
            edit.SetSelStart(static_cast<int>(std::string(c.start).size()));
        Type(edit, c.keys);
        EXPECT_EQ(edit.Text(), c.text) << c.what;
        EXPECT_EQ(edit.Font().Color(), c.red ? 0x0000FF : platform::clWindowText) << c.what;
    }

    instrtest::LonePage host;
};

const Field Address = &TFrame_Instrument_Options::sEdit10;
const Field CtRatio = &TFrame_Instrument_Options::sEdit9;
const Field PtRatio = &TFrame_Instrument_Options::sEdit11;
const Field PhaseShift = &TFrame_Instrument_Options::sEdit8;
const Field RefFrequency = &TFrame_Instrument_Options::sEdit5;
const Field Crossover = &TFrame_Instrument_Options::sEdit2;
const Field StopTime = &TFrame_Instrument_Options::sEdit1;

}  // namespace

TEST_F(KeyFilter, LimitsAndKindsOfEachField)
{
    const KeyCase cases[] = {
        // New address: digits only, 1 to 255.
        {"a first 0 is below 1", Address, "", false, "0", "", true},
        {"255 fits, a further digit does not", Address, "", false, "2550", "255", true},
        {"letters and signs are no digits", Address, "", false, "1a-.", "1", false},
        {"a digit overtypes the selection", Address, "255", true, "1", "1", false},
        {"overtyping a narrow range: the result is checked", Address, "200", true, "39", "39", false},
        {"what overtyping would give is checked too", Address, "200", true, "256", "25", true},
        {"Backspace in limits", Address, "25", false, "\b", "2", false},
        // CT phase shift: -30 to 30 with sign and point.
        {"the candidate after a lone minus is the digit", PhaseShift, "", false, "-30", "-30", false},
        {"one minus only", PhaseShift, "", false, "-3-", "-3", false},
        {"one point only", PhaseShift, "", false, "1.5.2", "1.52", false},
        {"31 is above 30", PhaseShift, "", false, "31", "3", true},
        {"-31 is below -30", PhaseShift, "", false, "-31", "-3", true},
        {"a comma is not the point here", PhaseShift, "", false, "1,5", "15", false},
        // The reference frequency shares the phase shift's limits, so its 50
        // keeps every key out, Backspace too.
        {"out of limits: digits refused", RefFrequency, "50", false, "1", "50", true},
        {"out of limits: Backspace refused", RefFrequency, "50", false, "\b\b", "50", true},
        {"out of limits: overtyping is let through", RefFrequency, "50", true, "2", "2", false},
        {"overtyping within a narrow range", PhaseShift, "25", true, "-30", "-30", false},
        // Ratios: -100000 to 100000.
        {"the upper limit itself", CtRatio, "", false, "100000", "100000", false},
        {"above the upper limit", CtRatio, "", false, "1000001", "100000", true},
        {"the lower limit itself", PtRatio, "", false, "-100000", "-100000", false},
        {"below the lower limit", PtRatio, "", false, "-100001", "-10000", true},
        {"a text that is no number refuses digits", CtRatio, "abc", false, "1", "abc", true},
        {"a text that is no number lets Backspace through", CtRatio, "abc", false, "\b", "ab", true},
        // Crossover filter time: digits only, 0 to 500.
        {"sign and point dropped", Crossover, "", false, "-5.0", "50", false},
        {"above 500", Crossover, "", false, "5001", "500", true},
        // Integration stop time: digits only, 0 to 100000000.
        {"the upper limit itself", StopTime, "", false, "100000000", "100000000", false},
        {"above the upper limit", StopTime, "100000000", false, "0", "100000000", true},
    };
    for (const KeyCase& c : cases) Check(c);
}

TEST_F(KeyFilter, OnlyDeleteChangesAFieldOutOfLimits)
{
    TEdit& edit = *host.Page->sEdit5;  // "50", above its limit of 30
    edit.SetSelStart(0);
    testsupport::UserKey(edit, platform::VK_DELETE);
    EXPECT_EQ(edit.Text(), "0");
    // Now within limits again: keys pass and the font returns to normal.
    edit.SetSelStart(1);
    Type(edit, "5");
    EXPECT_EQ(edit.Text(), "05");
    EXPECT_EQ(edit.Font().Color(), platform::clWindowText);
}

TEST_F(KeyFilter, LocaleSeparatorTakesThePointsPlace)
{
    const testsupport::DecimalSeparatorGuard comma(",");
    const KeyCase cases[] = {
        {"comma accepted", PhaseShift, "", false, "1,5", "1,5", false},
        {"one comma only", PhaseShift, "", false, "2,5,1", "2,51", false},
        {"the point is refused", PhaseShift, "", false, "1.5", "15", false},
        {"a comma text converts", CtRatio, "1,5", false, "7", "1,57", false},
        {"the digit-only fields still refuse it", Crossover, "", false, "1,5", "15", false},
    };
    for (const KeyCase& c : cases) Check(c);
}

// Ctrl+A selects the whole field, whatever the filter makes of the key, and
// the next digit overtypes it: the filter checks the text that results.
TEST_F(KeyFilter, CtrlASelectsTheFieldForOvertyping)
{
    for (Field field : {CtRatio, StopTime, PhaseShift, Address}) {
        TEdit& edit = *(host.Page->*field);
        edit.SetText("25");
        edit.SetSelStart(2);
        testsupport::UserKey(edit, 'A', {platform::ssCtrl});
        EXPECT_EQ(edit.SelLength(), 2) << edit.Name();
        Type(edit, "7");
        EXPECT_EQ(edit.Text(), "7") << edit.Name();
        EXPECT_EQ(edit.Font().Color(), platform::clWindowText) << edit.Name();
    }
}

// A digit typed before the end is checked where it goes, not as appended.
TEST_F(KeyFilter, ADigitCountsWhereTheCaretPutsIt)
{
    TEdit& edit = *host.Page->sEdit10;  // 1 to 255
    edit.SetText("25");
    edit.SetSelStart(0);
    Type(edit, "3");  // 325, though 253 would fit
    EXPECT_EQ(edit.Text(), "25");
    EXPECT_EQ(edit.Font().Color(), 0x0000FF);
    edit.SetSelStart(1);
    Type(edit, "0");  // 205
    EXPECT_EQ(edit.Text(), "205");
    EXPECT_EQ(edit.Font().Color(), platform::clWindowText);
}
