// The calibration window against the simulated instrument: what each button
// puts on the wire, the phase read-back, the lock word from SysSet.ini, bad
// field texts, a closed port and the shortcuts to the main window.
#include <gtest/gtest.h>

#include <cstring>

#include "analyser/files/DataRecords.h"
#include "analyser/instrument/Calibrate.h"
#include "analyser/instrument/Unit_Instrument_Options.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/SettingsRecords.h"
#include "analyser/settings/Include.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "platform/StdCtrls.h"
#include "platform/SysUtils.h"
#include "tests/analyser/OvindraFixture.h"
#include "tests/support/UserInput.h"

using namespace ovindra;
using namespace ovindratest;
using testsupport::PumpFor;
using testsupport::PumpUntil;

static_assert(kDefaultCalibrationUnlockWord == sim::kCalibrationUnlockCode,
              "the program's default unlock word is the instrument's");

namespace {

const Bytes kMeasure = ReadFrame(1, 100, 1074);
const char* const kSyncFailed = "与仪器数据同步失败，仪器已经关闭或和电脑还没有正常连接。";

Bytes FloatBytes(float v)
{
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

Bytes Word(uint16_t w) { return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}; }

class Calibrating : public Ovindra {
protected:
    void SetUp() override
    {
        // A plain port: the scheduler sends no keep-alive reads of its own, whose
        // replies could arrive glued to the replies these tests wait for.
        sim::SimOptions options;
        options.usbPort = false;
        StartSim(options, 3);
        WriteSettings("[CommPort]\r\nPort=3\r\n[CommBaudrate]\r\nBaudrate=7\r\n");
        StartProgram();
        ASSERT_TRUE(WaitPanel(0, dString[5]));
        // As at program start: the calibration window right after the main window.
        platform::Application->CreateForm(Form2);
        ASSERT_NE(Form2, nullptr);
        testsupport::ShowForm(*Form2);
        ASSERT_TRUE(WaitLinkIdle());  // the start-up's replies are in
        analyser->ClearLog();
    }
    void TearDown() override
    {
        delete Form2;
        Ovindra::TearDown();
    }
    // What the user's click does; a hidden button is clicked as the program
    // clicks it. Whatever the handler throws goes to the error box.
    void Press(int number)
    {
        platform::TButton* b = Form2->Button[static_cast<size_t>(number)];
        if (b->Showing()) testsupport::UserClick(*b);
        else platform::Dispatch([b] { b->Click(); });
    }
    // Frames to the calibration registers received since the last ClearLog.
    std::vector<Bytes> Requests() const
    {
        std::vector<Bytes> r;
        for (auto& f : Frames())
            if (f.size() > 3 && f[2] * 256 + f[3] >= 2100 && f[2] * 256 + f[3] <= 2122) r.push_back(f);
        return r;
    }
    bool WaitFrame(const Bytes& frame, int ms = 3000)
    {
        return PumpUntil([&] { return Count(frame) > 0; }, ms);
    }
    // Until the program has taken the instrument's acknowledgement of a write
    // (function 9, register low byte first), so that the next reply does not
    // arrive glued to it.
    static bool WaitTaken(uint16_t reg)
    {
        return PumpUntil([reg] { return ByteRecieve[1] == 9 && ByteRecieve[3] == (reg & 0xFF) && ByteRecieve[4] == reg >> 8; },
                         3000);
    }
    void Unlock()
    {
        Press(4);
        ASSERT_TRUE(WaitTaken(2120));
        ASSERT_FALSE(analyser->Status().calibrationLocked);
        analyser->ClearLog();
    }
};

}  // namespace

TEST_F(Calibrating, EachWriteSendsItsFieldAsAFloatImage)
{
    Unlock();
    struct Case {
        int button;
        platform::TEdit* field;
        const char* text;
        uint16_t reg;
        float value;
    } cases[] = {
        {1, Form2->Edit1, "230.5", 2100, 230.5f},
        {1, Form2->Edit1, "", 2100, 1.0f},  // an empty field writes 1
        {2, Form2->Edit2, "0.75", 2108, 0.75f},
        {2, Form2->Edit2, "", 2108, 1.0f},
        {3, Form2->Edit3, "90", 2116, static_cast<float>(90.0 / 360.0 * 0.02)},
        {3, Form2->Edit3, "-1.5", 2116, static_cast<float>(-1.5 / 360.0 * 0.02)},
        {3, Form2->Edit3, "", 2116, 0.0f},  // an empty phase field writes 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + " '" + c.text + "'");
        analyser->ClearLog();
        c.field->SetText(c.text);
        Press(c.button);
        EXPECT_TRUE(WaitFrame(WriteFrame(1, c.reg, FloatBytes(c.value)))) << ::testing::PrintToString(Requests());
        EXPECT_EQ(Requests().size(), 1u);
    }
    // The instrument took the last of each.
    ASSERT_TRUE(PumpUntil([&] { return analyser->Status().phaseCorrection == 0.0f; }, 3000));
    const sim::InstrumentStatus s = analyser->Status();
    EXPECT_EQ(s.voltageReference, 1.0f);
    EXPECT_EQ(s.currentReference, 1.0f);
    EXPECT_TRUE(responder.Shown.empty());

    // The user's locale decides the decimal separator.
    const testsupport::DecimalSeparatorGuard comma(",");
    analyser->ClearLog();
    Form2->Edit1->SetText("230,5");
    Press(1);
    EXPECT_TRUE(WaitFrame(WriteFrame(1, 2100, FloatBytes(230.5f))));
}

TEST_F(Calibrating, PresetsFillTheirFieldAndCalibrate)
{
    Unlock();
    struct Case {
        int button;
        const char* caption;
        platform::TEdit* field;
        const char* text;
        uint16_t reg;
    } cases[] = {
        {12, "500", Form2->Edit1, "500.05", 2100},      {13, "220", Form2->Edit1, "220.05", 2100},
        {14, "110", Form2->Edit1, "110.03", 2100},      {15, "75", Form2->Edit1, "75.005", 2100},
        {16, "35", Form2->Edit1, "35.005", 2100},       {30, "0.0080005", Form2->Edit2, "0.0080005", 2108},
        {17, "0.040005", Form2->Edit2, "0.040005", 2108}, {18, "0.20005", Form2->Edit2, "0.20005", 2108},
        {19, "1.0003", Form2->Edit2, "1.0003", 2108},   {20, "0.20", Form2->Edit2, "0.20", 2108},
        {21, "0.5", Form2->Edit2, "0.5", 2108},         {22, "1", Form2->Edit2, "1", 2108},
        {23, "2", Form2->Edit2, "2", 2108},             {24, "3", Form2->Edit2, "3", 2108},
        {25, "5", Form2->Edit2, "5", 2108},             {26, "8", Form2->Edit2, "8", 2108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        platform::TButton* b = Form2->Button[static_cast<size_t>(c.button)];
        EXPECT_EQ(b->Caption(), c.caption);
        EXPECT_EQ(b->Visible(), c.button < 20 || c.button > 26);
        analyser->ClearLog();
        Press(c.button);
        EXPECT_EQ(c.field->Text(), c.text);
        EXPECT_TRUE(WaitFrame(WriteFrame(1, c.reg, FloatBytes(static_cast<float>(std::stod(c.text)))))) << ::testing::PrintToString(Frames());
    }
}

TEST_F(Calibrating, PhaseHelpersSetTheFieldAndWriteIt)
{
    Unlock();
    // The field's number as a 32-bit float, then scaled.
    auto phase = [](double degrees) {
        const double field = static_cast<float>(degrees);
        return WriteFrame(1, 2116, FloatBytes(static_cast<float>(field / 360 * 0.02)));
    };

    Sampling_Data.I_Phase = 1.5f;
    Press(11);  // compute: the negated current phase of the last measurement
    EXPECT_EQ(Form2->Edit3->Text(), "-1.5");
    EXPECT_TRUE(WaitFrame(phase(-1.5)));

    Form2->Edit3->SetText("0.1");
    Press(29);
    EXPECT_EQ(Form2->Edit3->Text(), "0.11");
    EXPECT_TRUE(WaitFrame(phase(0.11)));
    Press(28);
    Press(28);
    EXPECT_EQ(Form2->Edit3->Text(), "0.09");
    EXPECT_TRUE(WaitFrame(phase(0.09)));

    Press(10);  // zero
    EXPECT_EQ(Form2->Edit3->Text(), "0");
    EXPECT_TRUE(WaitFrame(phase(0)));
}

TEST_F(Calibrating, ReadBackShowsTheStoredValueNotDegrees)
{
    Unlock();
    Form2->Edit3->SetText("90");
    Press(3);
    ASSERT_TRUE(WaitTaken(2116));
    EXPECT_NE(analyser->Status().phaseCorrection, 0.0f);
    Form2->Edit3->SetText("");
    Press(9);
    EXPECT_TRUE(WaitFrame(ReadFrame(1, 2116, 2)));
    const std::string stored = platform::FloatToStr(static_cast<float>(90.0 / 360 * 0.02));
    ASSERT_TRUE(PumpUntil([&] { return Form2->Edit3->Text() == stored; }, 3000)) << Form2->Edit3->Text();
    EXPECT_NE(stored, "90");
    EXPECT_TRUE(responder.Shown.empty());
}

TEST_F(Calibrating, LockAndRangeDelayWords)
{
    Press(4);
    EXPECT_TRUE(WaitFrame(WriteFrame(1, 2120, {0x3C, 0x5A})));
    ASSERT_TRUE(PumpUntil([&] { return !analyser->Status().calibrationLocked; }, 3000));
    Press(32);
    EXPECT_TRUE(WaitFrame(WriteFrame(1, 2122, {1, 0})));
    ASSERT_TRUE(PumpUntil([&] { return analyser->Status().rangeDelay == 1; }, 3000));
    Press(31);
    EXPECT_TRUE(WaitFrame(WriteFrame(1, 2122, {0, 0})));
    ASSERT_TRUE(PumpUntil([&] { return analyser->Status().rangeDelay == 0; }, 3000));
    Press(27);
    EXPECT_TRUE(WaitFrame(WriteFrame(1, 2120, {0, 0})));
    EXPECT_TRUE(PumpUntil([&] { return analyser->Status().calibrationLocked; }, 3000));
}

TEST_F(Calibrating, UnlockWordComesFromTheSettingsFile)
{
    struct Case {
        const char* value;
        bool sent;
        uint16_t word;
    } cases[] = {
        {"4660", true, 4660},
        {"$5A3D", true, 0x5A3D},
        {"0x0102", true, 0x0102},
        {"unlock", true, 0x5A3C},  // not a number: as if missing
        {"65536", false, 0},
        {"-1", false, 0},
        {"", true, 0x5A3C},  // empty: the default
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        platform::TIniFile(SettingsFileName()).WriteString("Calibration", "UnlockWord", c.value);
        analyser->ClearLog();
        responder.Shown.clear();
        Press(4);
        if (c.sent) {
            EXPECT_TRUE(WaitFrame(WriteFrame(1, 2120, Word(c.word))));
            const bool locked = c.word != sim::kCalibrationUnlockCode;
            EXPECT_TRUE(PumpUntil([&] { return analyser->Status().calibrationLocked == locked; }, 3000));
            EXPECT_TRUE(responder.Shown.empty());
        } else {
            PumpFor(200);
            EXPECT_TRUE(Requests().empty()) << ::testing::PrintToString(Requests());
            ASSERT_EQ(responder.Shown.size(), 1u);
            EXPECT_NE(responder.Shown[0].Text.find(c.value), std::string::npos) << responder.Shown[0].Text;
        }
    }
    EXPECT_FALSE(analyser->Status().calibrationLocked);
}

TEST_F(Calibrating, TextThatIsNoNumberSendsNothing)
{
    Unlock();
    struct Case {
        int button;
        platform::TEdit* field;
        const char* text;
    } cases[] = {
        {1, Form2->Edit1, "220V"},
        {1, Form2->Edit1, "1e39"},  // beyond a 32-bit float
        {2, Form2->Edit2, "-1e300"},
        {2, Form2->Edit2, "1,5"},  // not the locale's separator
        {3, Form2->Edit3, "nan"},
        {28, Form2->Edit3, "abc"},
        {29, Form2->Edit3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + " '" + c.text + "'");
        responder.Shown.clear();
        c.field->SetText(c.text);
        Press(c.button);
        ASSERT_EQ(responder.Shown.size(), 1u);
        EXPECT_EQ(responder.Shown[0].Icon(), platform::MB_ICONSTOP);
        EXPECT_EQ(c.field->Text(), c.text);
    }
    PumpFor(200);
    EXPECT_TRUE(Requests().empty()) << ::testing::PrintToString(Requests());
    const sim::InstrumentStatus s = analyser->Status();
    EXPECT_EQ(s.voltageReference, 0.0f);
    EXPECT_EQ(s.currentReference, 0.0f);
}

TEST_F(Calibrating, ClosedPort)
{
    form->Comm1->SetPortOpen(false);
    // The lock, range-delay and read-back requests leave the port closed and
    // send nothing; only the read-back says so.
    for (int b : {4, 27, 31, 32}) Press(b);
    EXPECT_TRUE(responder.Shown.empty());
    Press(9);
    ASSERT_EQ(responder.Texts(), std::vector<std::string>{kSyncFailed});
    EXPECT_FALSE(form->Comm1->PortOpen());
    PumpFor(200);
    EXPECT_TRUE(Requests().empty()) << ::testing::PrintToString(Requests());

    // A calibration write opens it.
    Form2->Edit1->SetText("220");
    Press(1);
    EXPECT_TRUE(form->Comm1->PortOpen());
    EXPECT_TRUE(WaitFrame(WriteFrame(1, 2100, FloatBytes(220.0f))));
}

TEST_F(Calibrating, ShortcutsRunTheMainWindowsButtons)
{
    Press(7);  // continuous measurement
    ASSERT_TRUE(PumpUntil([&] { return Count(kMeasure) >= 2; }, 8000));
    EXPECT_TRUE(form->sSpeedButton8->Enabled());
    Press(8);  // stop
    EXPECT_TRUE(form->sSpeedButton4->Enabled());
    EXPECT_FALSE(form->sSpeedButton8->Enabled());
    ASSERT_TRUE(WaitLinkIdle());  // a read still on its way is answered first
    analyser->ClearLog();
    Press(6);  // single measurement
    EXPECT_TRUE(WaitFrame(kMeasure));
    ASSERT_TRUE(WaitLinkIdle());
    PumpFor(500);  // no second read follows the answer
    EXPECT_EQ(Count(kMeasure), 1);

    // Defaults, then the settings block saved to the instrument.
    form->Frame_Instrument_Options->sEdit9->SetText("5");  // CT ratio, 1 by default
    analyser->ClearLog();
    Press(5);
    EXPECT_EQ(form->Frame_Instrument_Options->sEdit9->Text(), "1");
    Bytes block(26);
    std::memcpy(block.data(), &Instrument_SetData, block.size());
    EXPECT_TRUE(WaitFrame(WriteFrame(1, 2000, block))) << ::testing::PrintToString(Requests());
}

TEST_F(Calibrating, ShownFromTheMainWindowAndOnlyHiddenOnClose)
{
    Form2->Hide();
    EXPECT_EQ(Form2->Caption(), "Form2");
    EXPECT_EQ(Form2->ClientWidth(), 540);
    EXPECT_EQ(Form2->ClientHeight(), 329);
    form->sSpeedButton5->Click();
    EXPECT_TRUE(Form2->Visible());
    Form2->Edit1->SetText("12.5");
    testsupport::UserCloseWindow(*Form2);
    ASSERT_TRUE(PumpUntil([&] { return !Form2->Visible(); }, 3000));
    ASSERT_NE(Form2, nullptr);
    form->sSpeedButton5->Click();
    EXPECT_TRUE(Form2->Visible());
    EXPECT_EQ(Form2->Edit1->Text(), "12.5") << "the window keeps its fields while hidden";
}
