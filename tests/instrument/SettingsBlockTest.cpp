// The settings block on the page: a received block shown (Decode_Set_Data),
// the fields checked and taken back (Get_Set_Data), the defaults and the
// range mode that hides the range lists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PageFixture.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UserInput.h"

using namespace ovindra;
using platform::TComboBox;

namespace {

// Tests the settings page in both directions on a lone page. Decode_Set_Data copies the global
// Instrument_SetData into the page's edits and lists, and Get_Set_Data checks those fields and
// writes them back into the same global. Each test gets a fresh page from LonePage, which resets
// the record, and a responder that records any message boxes. Whole records are compared with
// memcmp, so every byte must survive a round trip, including the fields the page never edits.
std::vector<std::string> Items(const TComboBox& box) { return box.Items().Lines(); }

bool RangeControlsShown(const TFrame_Instrument_Options& p)
{
    // The label decides, and the other three range controls must agree with it, so a partly shown
    // set fails.
    const bool shown = p.sLabel21->Visible();
    EXPECT_EQ(p.sLabel23->Visible(), shown);
    EXPECT_EQ(p.sComboBox3->Visible(), shown);
    EXPECT_EQ(p.sComboBox5->Visible(), shown);
    return shown;
}

// Values chosen so every list has a valid index and the fields the page never edits hold
// recognisable values.
Instrument_SetDataType ManualBlock()
{
    Instrument_SetDataType d{};
    d.External_CT_Delay = 0.1f;
    d.CT = 2000;
    d.PT = -1.5f;
    d.Trigger = 4;
    d.ThdArithmetic = 1;
    d.FT = 39;
    // 0xA5, the model and the RS485 values are never edited by the page; they show that
    // Get_Set_Data leaves them alone.
    d.FtSlopeSwitch = 0xA5;
    d.LockRangeSwitch = 1;
    d.LockRangeVolBand = 5;
    d.LockRangeAmpBand = 6;
    d.Model = 20;
    d.Crossover_Filter = 125;
    d.StopTime = 3600;
    d.Rs485Address = 0x11;
    d.Rs485Baudrate = 0x22;
    return d;
}

bool SameBytes(const Instrument_SetDataType& a, const Instrument_SetDataType& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class SettingsBlock : public ::testing::Test {
protected:
    instrtest::LonePage host;
    TFrame_Instrument_Options& page = *host.Page;
    testsupport::ScriptedResponder boxes;
};

}  // namespace

TEST_F(SettingsBlock, DecodeShowsEveryField)
{
    Instrument_SetData = ManualBlock();
    page.Decode_Set_Data();
    EXPECT_EQ(page.sEdit8->Text(), "0.100000001490116") << "the single's own value, 15 digits";
    EXPECT_EQ(page.sEdit9->Text(), "2000");
    EXPECT_EQ(page.sEdit11->Text(), "-1.5");
    EXPECT_EQ(page.sComboBox11->ItemIndex(), 4);
    EXPECT_EQ(page.sComboBox11->Text(), "Current 40 - 500Hz");
    EXPECT_EQ(page.sComboBox1->Text(), "THD-R");
    EXPECT_EQ(page.sComboBox2->Text(), "40");
    EXPECT_EQ(page.sComboBox10->Text(), "Manual");
    EXPECT_EQ(page.sComboBox3->Text(), "600 V");
    EXPECT_EQ(page.sComboBox5->Text(), "20.0 A");
    EXPECT_EQ(page.sEdit2->Text(), "125");
    EXPECT_EQ(page.sEdit1->Text(), "3600");
    EXPECT_TRUE(RangeControlsShown(page)) << "manual ranges are shown";
    EXPECT_EQ(page.sLabel42->Caption(), "D5");

    // Only the range switch changes; 0 is Auto.
    Instrument_SetData.LockRangeSwitch = 0;
    page.Decode_Set_Data();
    EXPECT_FALSE(RangeControlsShown(page)) << "the instrument picks its ranges in Auto";
}

TEST_F(SettingsBlock, CurrentRangeTextsFollowTheModel)
{
    // Before any block arrives, the list holds plain numbered texts.
    EXPECT_EQ(Items(*page.sComboBox5), (std::vector<std::string>{"0     (Min)", "1", "2", "3", "4", "5   (Max)"}))
        << "before the first block";
    // The list is refilled for each model. Models 7 and 0 get seven numbered steps, and model 10
    // comes again last to show a refill after a different model.
    struct {
        uint8_t model;
        std::vector<std::string> items;
    } const models[] = {
        {5, {"5 mA", "15 mA", "50 mA", "0.15 A", "0.5 A", "1.5 A", "5.0 A"}},
        {10, {"10 mA", "30 mA", "0.1 A", "0.3 A", "1.0 A", "3.0 A", "10.0 A"}},
        {20, {"20 mA", "60 mA", "0.2 A", "0.6 A", "2.0 A", "6.0 A", "20.0 A"}},
        {40, {"40 mA", "120 mA", "0.4 A", "1.2 A", "4.0 A", "12.0 A", "40.0 A"}},
        {7, {"1 Min", "2", "3", "4", "5", "6", "7 Max"}},
        {0, {"1 Min", "2", "3", "4", "5", "6", "7 Max"}},
        {10, {"10 mA", "30 mA", "0.1 A", "0.3 A", "1.0 A", "3.0 A", "10.0 A"}},
    };
    for (const auto& m : models) {
        Instrument_SetData.Model = m.model;
        // Index 6 is the last of the seven items, so it stays selected only if the refill is done
        // before the index is set.
        Instrument_SetData.LockRangeAmpBand = 6;
        page.Decode_Set_Data();
        EXPECT_EQ(Items(*page.sComboBox5), m.items) << "model " << int(m.model);
        EXPECT_EQ(page.sComboBox5->ItemIndex(), 6) << "selected again after the refill";
    }
}

TEST_F(SettingsBlock, IndexesBeyondTheListsLeaveNoSelection)
{
    Instrument_SetDataType d = ManualBlock();
    // Each value is at or past its list's end: Trigger 4 is valid, so 5 is one past a five-item
    // list; FT 39 is valid, so 40 is past a forty-item list.
    d.Trigger = 5;
    d.ThdArithmetic = 2;
    d.FT = 40;
    d.LockRangeSwitch = 255;
    d.LockRangeVolBand = 6;
    d.LockRangeAmpBand = 7;
    Instrument_SetData = d;
    page.Decode_Set_Data();
    for (const TComboBox* box :
         {page.sComboBox11, page.sComboBox1, page.sComboBox2, page.sComboBox10, page.sComboBox3, page.sComboBox5})
        EXPECT_EQ(box->ItemIndex(), -1) << box->Name();
    EXPECT_TRUE(RangeControlsShown(page)) << "only Auto hides the ranges";
    // Saving back sends "no selection" as 255, as the fields say.
    ASSERT_TRUE(page.Get_Set_Data());
    EXPECT_EQ(Instrument_SetData.LockRangeAmpBand, 255);
    EXPECT_EQ(Instrument_SetData.Trigger, 255);
}

TEST_F(SettingsBlock, DecodedBlockComesBackByteForByte)
{
    // Floats whose 15-digit text may not be their shortest form, plus values near the limits, to
    // prove the edit texts parse back to the same bits.
    const float awkward[] = {0.1f, -29.999998f, 1e-7f, 123456.79f, 3.4028235e38f};
    for (float v : awkward) {
        Instrument_SetDataType d = ManualBlock();
        d.External_CT_Delay = v;
        d.CT = -v;
        d.PT = v / 3;
        // The largest values these integer fields are given in these tests.
        d.Crossover_Filter = 65535;
        d.StopTime = 2147483647;
        Instrument_SetData = d;
        page.Decode_Set_Data();
        // Cleared so the result can only come from the page's fields; the four fields the page
        // never edits are copied back because the page keeps whatever the record holds.
        Instrument_SetData = Instrument_SetDataType{};
        Instrument_SetData.FtSlopeSwitch = d.FtSlopeSwitch;
        Instrument_SetData.Model = d.Model;
        Instrument_SetData.Rs485Address = d.Rs485Address;
        Instrument_SetData.Rs485Baudrate = d.Rs485Baudrate;
        ASSERT_TRUE(page.Get_Set_Data()) << v;
        EXPECT_TRUE(SameBytes(Instrument_SetData, d)) << v << " shown as " << page.sEdit8->Text();
    }
}

TEST_F(SettingsBlock, ChecksShowTheirMessagesInOrder)
{
    // Each case gives the five edits' texts and the boxes expected, in order. D6 to D10 belong to
    // CT delay, CT, PT, crossover and stop time.
    struct {
        const char* ctDelay;
        const char* ct;
        const char* pt;
        const char* crossover;
        const char* stopTime;
        std::vector<std::string> shown;
    } const cases[] = {
        {"", "", "", "", "", {"D6", "D7", "D8", "D9", "D10"}},
        {"0", "", "1", "0", "", {"D7", "D10"}},
        {"0", "0", "1", "0", "0", {"D7"}},
        {"0", " 0 ", "1", "0", "0", {"D7"}},
        {"0", "1", "0", "0", "0", {"D8"}},
        {"0", "1", "  ", "0", "0", {"D8"}},
        {" ", "1", "1", "0", "0", {"D6"}},
        {"0", "0.0", "0.0", "0", "0", {}},
    };
    // CT and PT reject "0" even with spaces around it but accept "0.0", so the rejection follows
    // the text, not the numeric value.
    const Instrument_SetDataType before = ManualBlock();
    for (const auto& c : cases) {
        // Reset on each pass, so a failed check can be seen to have stored nothing.
        Instrument_SetData = before;
        page.sEdit8->SetText(c.ctDelay);
        page.sEdit9->SetText(c.ct);
        page.sEdit11->SetText(c.pt);
        page.sEdit2->SetText(c.crossover);
        page.sEdit1->SetText(c.stopTime);
        // Cleared so each case sees only its own boxes.
        boxes.Shown.clear();
        const bool ok = page.Get_Set_Data();
        EXPECT_EQ(boxes.Texts(), c.shown) << c.ct << "/" << c.pt;
        EXPECT_EQ(ok, c.shown.empty());
        if (!ok) {
            EXPECT_TRUE(SameBytes(Instrument_SetData, before)) << "a failed check stores nothing";
        }
    }
}

TEST_F(SettingsBlock, AcceptedFieldsAreStored)
{
    Instrument_SetData = ManualBlock();
    page.sEdit8->SetText("-12.5");
    // Spaces around a number are accepted for CT.
    page.sEdit9->SetText(" 200 ");
    page.sEdit11->SetText("0.0");
    page.sComboBox11->SetItemIndex(1);
    page.sEdit2->SetText("70000");  // only typed text is kept to 500
    page.sComboBox10->SetItemIndex(0);
    page.sComboBox3->SetItemIndex(2);
    page.sComboBox5->SetItemIndex(-1);
    page.sComboBox1->SetItemIndex(0);
    page.sComboBox2->SetItemIndex(0);
    page.sEdit1->SetText("0");
    ASSERT_TRUE(page.Get_Set_Data());
    // The record is packed: its wider fields are read by value.
    const Instrument_SetDataType d = Instrument_SetData;
    EXPECT_EQ(float{d.External_CT_Delay}, -12.5f);
    EXPECT_EQ(float{d.CT}, 200.0f);
    EXPECT_EQ(float{d.PT}, 0.0f) << "0.0 is not \"0\"";
    EXPECT_EQ(d.Trigger, 1);
    // 70000 wraps in the 16-bit field to 70000 - 65536 = 4464.
    EXPECT_EQ(uint16_t{d.Crossover_Filter}, 70000 & 0xFFFF);
    EXPECT_EQ(d.LockRangeSwitch, 0);
    EXPECT_EQ(d.LockRangeVolBand, 2);
    // An index of -1 (no selection) is stored as 255.
    EXPECT_EQ(d.LockRangeAmpBand, 255);
    EXPECT_EQ(d.ThdArithmetic, 0);
    EXPECT_EQ(d.FT, 0);
    EXPECT_EQ(uint32_t{d.StopTime}, 0u);
    // Never the page's to change.
    EXPECT_EQ(d.FtSlopeSwitch, 0xA5);
    EXPECT_EQ(d.Model, 20);
    EXPECT_EQ(d.Rs485Address, 0x11);
    EXPECT_EQ(d.Rs485Baudrate, 0x22);
}

TEST_F(SettingsBlock, TextThatIsNoNumberStoresNothing)
{
    const Instrument_SetDataType before = ManualBlock();
    Instrument_SetData = before;
    page.Decode_Set_Data();
    page.sEdit11->SetText("1.5x");
    // The conversion error escapes Get_Set_Data, and the record is left as it was.
    EXPECT_THROW(page.Get_Set_Data(), platform::EConvertError);
    EXPECT_TRUE(SameBytes(Instrument_SetData, before));
    page.sEdit11->SetText("1");
    // Eleven digits are too many for the stop time's integer conversion.
    page.sEdit1->SetText("99999999999");
    EXPECT_THROW(page.Get_Set_Data(), platform::EConvertError);
    EXPECT_TRUE(SameBytes(Instrument_SetData, before));
}

TEST_F(SettingsBlock, DefaultsFillThePageOnly)
{
    Instrument_SetData = ManualBlock();
    page.Decode_Set_Data();
    ASSERT_TRUE(RangeControlsShown(page));
    // The defaults handler is called directly, with its own button as the sender.
    page.sButton3Click(page.sButton3);
    EXPECT_EQ(page.sEdit8->Text(), "0");
    EXPECT_EQ(page.sEdit9->Text(), "1");
    EXPECT_EQ(page.sEdit11->Text(), "1");
    EXPECT_EQ(page.sComboBox1->Text(), "THD-F");
    EXPECT_EQ(page.sComboBox2->Text(), "10");
    EXPECT_EQ(page.sComboBox11->Text(), "Voltage 40 - 500Hz");
    EXPECT_EQ(page.sComboBox10->Text(), "Auto");
    EXPECT_EQ(page.sComboBox3->Text(), "100 V");
    EXPECT_EQ(page.sComboBox5->ItemIndex(), 3);
    EXPECT_EQ(page.sEdit1->Text(), "0");
    EXPECT_EQ(page.sEdit2->Text(), "0");
    EXPECT_EQ(page.sLabel42->Caption(), "D0");
    EXPECT_FALSE(RangeControlsShown(page));
    EXPECT_TRUE(SameBytes(Instrument_SetData, ManualBlock())) << "nothing taken until saved";
}

TEST_F(SettingsBlock, UserChoosingTheRangeModeShowsOrHidesTheRanges)
{
    // The form is shown first, so the choice is made as a user would make it on a visible form.
    testsupport::ShowForm(*host.Form);
    // A new page starts in Auto, with the ranges hidden.
    ASSERT_FALSE(RangeControlsShown(page));
    testsupport::UserChooseItem(*page.sComboBox10, 1);
    EXPECT_TRUE(RangeControlsShown(page));
    testsupport::UserChooseItem(*page.sComboBox10, 0);
    EXPECT_FALSE(RangeControlsShown(page));
}
