// The page's requests as they reach the instrument's end of the line, in the
// main window as the program builds it: read, save, the address and baud
// discovery and change with their repeats at 115200 baud, the hidden response
// speed controls, and the simulated analyser's answers shown on the page.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <termios.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "PageFixture.h"
#include "analyser/link/Communication.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"
#include "platform/SysUtils.h"
#include "serial/TComm1.h"
#include "sim/AnalyserSim.h"
#include "tests/support/PtyFixture.h"
#include "tests/support/TestSupport.h"

using namespace ovindra;
using Bytes = std::vector<uint8_t>;

namespace {

// Drives the instrument settings page inside a full main window. The other end is either a
// pseudo-terminal, whose bytes the test reads directly, or a simulated analyser listening on a
// port in a temporary folder. Expected frames are built with WithCrc and compared whole. Next and
// Quiet pull bytes from the terminal while pumping the program's timers, so the repeats carried by
// Timer1 and Timer2 actually fire. SetUp builds a fresh TForm1 and resets the global settings
// record and the instrument address; TearDown deletes the form and only then calls
// SetCommunicationComm(nullptr).
Bytes WithCrc(Bytes frame)
{
    // The CRC covers every byte already in the frame and is appended low byte first, so a six-byte
    // request becomes eight bytes.
    const uint16_t crc = GetCRC(frame, static_cast<uint16_t>(frame.size()));
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

// The discovery request the tests expect: address 0, function 0x03, register 0x1F40 (8000), one
// register, in the same byte positions that FramesTo reads.
const Bytes kScan = WithCrc({0x00, 0x03, 0x1F, 0x40, 0x00, 0x01});

// The line speed the program has set on its end of the terminal.
int LineSpeed(int masterFd)
{
    termios t{};
    // A failed query gives 0 and any speed other than these three gives -1, so both fail
    // comparisons against real rates.
    if (tcgetattr(masterFd, &t) != 0) return 0;
    switch (cfgetospeed(&t)) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B115200: return 115200;
    default: return -1;
    }
}

// Counts only frames the simulator marked valid with at least four bytes. Byte 1 is the function
// and bytes 2 and 3 form the register high byte first: 0x1F, 0x40 gives 31 * 256 + 64 = 8000.
int FramesTo(const sim::AnalyserSim& sim, uint8_t function, int reg)
{
    int n = 0;
    for (const sim::FrameLogEntry& e : sim.Received())
        if (e.valid && e.bytes.size() >= 4 && e.bytes[1] == function && e.bytes[2] * 256 + e.bytes[3] == reg) ++n;
    return n;
}

class PageOnTheLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Status texts become "D<i>" markers, so the tests compare entry numbers rather than
        // wording.
        instrtest::MarkTexts();
        // The settings record and the address are globals shared with the page; resetting them
        // keeps one test's values out of the next.
        Instrument_SetData = Instrument_SetDataType{};
        InstrumentAddress = 1;
        // The page under test is the one the main window builds, so its handlers reach the
        // window's Comm1 and status bar.
        form = new TForm1(platform::Application);
        page = form->Frame_Instrument_Options;
    }
    void TearDown() override
    {
        delete form;
        // Called only after the form has been deleted.
        SetCommunicationComm(nullptr);
    }

    void OpenComm(int com)
    {
        // Port numbers here are one-based and the enumeration is zero-based, so COM 211 is entry
        // 210.
        form->Comm1->SetCommPort(static_cast<serial::TComPortNumber>(com - 1));
        form->Comm1->SetPortOpen(true);
        // A failing ASSERT inside a helper ends only the helper; the calling test carries on.
        ASSERT_TRUE(form->Comm1->PortOpen());
    }
    void OpenPty(int com)
    {
        // The terminal is created in the ports folder before OpenComm opens that port number.
        pty = std::make_unique<testsupport::PtyPort>(dir.Path(), com);
        OpenComm(com);
    }
    // Waits (running the program's timers) until n more bytes have come.
    Bytes Next(size_t n, int deadlineMs = 3000)
    {
        // Bytes read while waiting are kept in pending, so any bytes beyond n stay there for the
        // next call.
        testsupport::PumpUntil(
            [&] {
                const Bytes more = pty->ReadAvailable();
                pending.insert(pending.end(), more.begin(), more.end());
                return pending.size() >= n;
            },
            deadlineMs);
        // If the deadline passes first, fewer than n bytes come back, and whole-frame comparisons
        // then fail on length.
        const size_t take = std::min(n, pending.size());
        Bytes out(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(take));
        pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(take));
        return out;
    }
    // Nothing more goes out while the program runs for a while.
    bool Quiet(int milliseconds = 400)
    {
        // The timers run first, so a due repeat has the chance to go out before the check.
        testsupport::PumpFor(milliseconds);
        const Bytes more = pty->ReadAvailable();
        pending.insert(pending.end(), more.begin(), more.end());
        // Bytes left in pending by an earlier Next also count as traffic here.
        return pending.empty();
    }
    std::unique_ptr<sim::AnalyserSim> StartSim(int com, sim::Baud baud, bool checkLineSpeed)
    {
        sim::SimOptions o;
        o.portsDir = dir.Path();
        o.com = com;
        o.baud = baud;
        o.checkLineSpeed = checkLineSpeed;
        auto s = std::make_unique<sim::AnalyserSim>(o);
        std::string error;
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; a failed start still returns the simulator.
        EXPECT_TRUE(s->Start(&error)) << error;
        return s;
    }

    testsupport::TempPortsDir dir;
    // Records the message boxes shown during each test.
    testsupport::ScriptedResponder boxes;
    std::unique_ptr<testsupport::PtyPort> pty;
    // Bytes read from the terminal that Next has not yet handed out.
    Bytes pending;
    TForm1* form = nullptr;
    TFrame_Instrument_Options* page = nullptr;
};

}  // namespace

TEST_F(PageOnTheLine, ReadAndSaveGoToTheInstrumentsAddress)
{
    // No simulator answers on this port, so only the outgoing frames are checked.
    OpenPty(211);
    InstrumentAddress = 5;
    page->sButton1->Click();
    // Address 5, function 0x03, register 0x07D0 (2000), 0x0D = 13 registers.
    EXPECT_EQ(Next(8), WithCrc({0x05, 0x03, 0x07, 0xD0, 0x00, 0x0D}));
    EXPECT_EQ(form->PanelText(0), "D1");

    Instrument_SetData.PT = 1;
    Instrument_SetData.Model = 10;
    Instrument_SetData.FtSlopeSwitch = 3;
    // Puts the record on the page so the save starts from fields that pass their checks; only the
    // CT field is changed after this.
    page->Decode_Set_Data();
    page->sEdit9->SetText("250");
    page->sButton2->Click();
    // Writing 13 registers takes 7 header bytes (the last is the count 0x1A = 26), 26 data bytes
    // and 2 CRC bytes: 7 + 26 + 2 = 35.
    const Bytes frame = Next(35);
    ASSERT_EQ(frame.size(), 35u);
    Bytes expected = {0x05, 0x10, 0x07, 0xD0, 0x00, 0x0D, 0x1A};
    // The data bytes are the global record's memory image, so after the save the record must match
    // what was sent.
    const auto* image = reinterpret_cast<const uint8_t*>(&Instrument_SetData);
    expected.insert(expected.end(), image, image + 26);
    EXPECT_EQ(frame, WithCrc(expected));
    float ct = 0;
    // The data starts at byte 7, and CT is read four bytes into it. memcpy avoids reading a float
    // through an unaligned pointer.
    std::memcpy(&ct, &frame[7 + 4], 4);
    EXPECT_EQ(ct, 250.0f);
    EXPECT_EQ(frame[7 + 15], 3) << "the slope switch goes back as read";
    EXPECT_EQ(frame[7 + 19], 10) << "the model goes back as read";
    EXPECT_EQ(page->sLabel42->Caption(), "D3");
    EXPECT_EQ(form->PanelText(0), "D4");

    // A field that fails its check sends nothing.
    page->sEdit1->SetText("");
    // sEdit1 is the stop time field; an empty one gives D10, the last check in the settings
    // block's order.
    page->sButton2->Click();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"D10"});
    EXPECT_TRUE(Quiet(150));
}

TEST_F(PageOnTheLine, ClosedPortSaysSoAndKeepsThePagesTexts)
{
    // No port is opened in this test, so every button must report D27 and leave these captions as
    // set.
    page->sLabel42->SetCaption("status");
    page->sLabel1->SetCaption("found 19200");
    page->sLabel3->SetCaption("found 7");
    for (platform::TButton* b : {page->sButton1, page->sButton2, page->sButton10, page->sButton4, page->sButton5}) {
        // Cleared before each click, so a D27 left by the previous button cannot make this one
        // pass.
        form->SetPanelText(0, "");
        b->Click();
        EXPECT_EQ(form->PanelText(0), "D27") << b->Name();
    }
    page->sEdit10->SetText("7");
    form->SetPanelText(0, "");
    // A valid address is entered, so the closed port, not the address check, is what stops the
    // change.
    page->sButton9->Click();
    EXPECT_EQ(form->PanelText(0), "D27");
    EXPECT_EQ(page->sLabel42->Caption(), "status");
    EXPECT_EQ(page->sLabel1->Caption(), "found 19200");
    EXPECT_EQ(page->sLabel3->Caption(), "found 7");
    // The closed-port report goes to the status bar only, never to a message box.
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(PageOnTheLine, UnansweredScanIsRepeatedOnceAt115200)
{
    OpenPty(212);
    // Starting at 9600 shows that the scan sets its own speed: the first scan goes out at 19200.
    form->Comm1->SetBaudRate(serial::br9600);
    page->sButton10->Click();
    EXPECT_EQ(pty->ReadExactly(8), kScan) << "a read of register 8000 at the broadcast address";
    EXPECT_EQ(LineSpeed(pty->MasterFd()), 19200);
    EXPECT_EQ(page->sLabel1->Caption(), "D2");
    EXPECT_EQ(page->sLabel3->Caption(), "");
    // Timer1 carries the single repeat; Next below pumps the timers until it fires.
    ASSERT_TRUE(page->Timer1->Enabled());

    EXPECT_EQ(Next(8), kScan) << "the repeat";
    EXPECT_EQ(LineSpeed(pty->MasterFd()), 115200);
    EXPECT_FALSE(page->Timer1->Enabled());
    EXPECT_TRUE(Quiet()) << "one repeat only";
}

TEST_F(PageOnTheLine, ScanAnsweredStopsAtTheInstrumentsSpeed)
{
    // Each pass uses a new port number and its own simulator, and closes the port at the end of
    // the pass.
    struct {
        sim::Baud baud;
        const char* shown;
        // How many discovery reads reach the simulator: one when the 19200 scan is answered, two
        // when only the 115200 repeat is.
        int scans;
        serial::TBaudRate kept;
    } const cases[] = {
        {sim::Baud::k19200, "D11", 1, serial::br19200},
        {sim::Baud::k115200, "D12", 2, serial::br115200},
    };
    int com = 213;
    for (const auto& c : cases) {
        // With checkLineSpeed on, the simulator's own speed matters, and that is what separates
        // the two cases.
        auto analyser = StartSim(com, c.baud, true);
        analyser->SetAddress(7);
        OpenComm(com);
        page->sButton10->Click();
        EXPECT_TRUE(testsupport::PumpUntil([&] { return page->sLabel1->Caption() == c.shown; }))
            << page->sLabel1->Caption();
        // dString[13] is the marker "D13", followed by the address that was found.
        EXPECT_EQ(page->sLabel3->Caption(), dString[13] + "7");
        // The answer ends the scan: no faster scan is due any more.
        EXPECT_TRUE(testsupport::PumpUntil([&] { return !page->Timer1->Enabled(); }));
        // The function 0x03 reads of register 8000 that the simulator received.
        EXPECT_EQ(FramesTo(*analyser, 0x03, 8000), c.scans);
        EXPECT_EQ(form->Comm1->BaudRate(), c.kept) << "the line stays at the speed that was answered";
        form->Comm1->SetPortOpen(false);
        ++com;
    }
}

TEST_F(PageOnTheLine, UnansweredChangeIsRepeatedOnceAt115200)
{
    OpenPty(215);
    for (int flag : {0, 1}) {
        page->sEdit10->SetText("7");
        // The flag picks the new speed: item 0 means 19200 and item 1 means 115200, as newRate
        // below shows.
        page->sComboBox4->SetItemIndex(flag);
        form->Comm1->SetBaudRate(serial::br9600);
        page->sButton9->Click();
        // Address 0, function 0x10, register 8000, one register, two data bytes: the new address
        // 7, then the speed flag.
        const Bytes change = WithCrc({0x00, 0x10, 0x1F, 0x40, 0x00, 0x01, 0x02, 0x07, static_cast<uint8_t>(flag)});
        EXPECT_EQ(Next(11), change) << flag;
        const serial::TBaudRate newRate = flag == 0 ? serial::br19200 : serial::br115200;
        // The port switches speed right after sending, so the repeat below goes out at the new
        // speed.
        EXPECT_EQ(form->Comm1->BaudRate(), newRate) << "the line goes to the new speed";
        ASSERT_TRUE(page->Timer2->Enabled());
        EXPECT_EQ(Next(11), change) << "the repeat, flag " << flag;
        EXPECT_FALSE(page->Timer2->Enabled());
        EXPECT_EQ(form->Comm1->BaudRate(), newRate);
        EXPECT_TRUE(Quiet(300)) << "one repeat only";
    }
}

TEST_F(PageOnTheLine, ChangeNeedsAnAddressFrom1To255)
{
    OpenPty(216);
    // Empty, out of the range 1 to 255, or not a number. Each must leave Timer2 off and the speed
    // at 9600, with no box shown.
    for (const char* text : {"", "0", "256", "abc", "-1"}) {
        page->sEdit10->SetText(text);
        form->Comm1->SetBaudRate(serial::br9600);
        page->sButton9->Click();
        EXPECT_FALSE(page->Timer2->Enabled()) << text;
        EXPECT_EQ(form->Comm1->BaudRate(), serial::br9600) << text;
    }
    EXPECT_TRUE(Quiet(150));
    EXPECT_TRUE(boxes.Shown.empty());

    // The repeat looks at the field again.
    page->sEdit10->SetText("255");
    page->sComboBox4->SetItemIndex(1);
    page->sButton9->Click();
    EXPECT_EQ(Next(11), WithCrc({0x00, 0x10, 0x1F, 0x40, 0x00, 0x01, 0x02, 0xFF, 0x01}));
    // Emptied before Timer2 fires, so the repeat finds no valid address and nothing more is sent.
    page->sEdit10->SetText("");
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !page->Timer2->Enabled(); }));
    EXPECT_TRUE(Quiet(150));
}

TEST_F(PageOnTheLine, AcknowledgedChangeIsNotRepeated)
{
    // The acknowledgement saves the software settings beside the program: a
    // folder of this row's own stands for it, so that suites run side by
    // side never share the file.
    std::string folder = (std::filesystem::temp_directory_path() / "ackXXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so folder then names the folder it created.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    // Built after the folder exists and before the program folder is changed, so a failing ASSERT
    // later on still resets the program folder and removes this one.
    struct Cleanup {
        const std::string& folder;
        ~Cleanup()
        {
            // Reset first, so later tests use the settings file beside the program again.
            platform::SetProgramFolder("");
            std::filesystem::remove_all(folder);
        }
    } cleanup{folder};
    platform::SetProgramFolder(folder);
    const std::string settingsFile = platform::SettingsFileName();

    auto analyser = StartSim(217, sim::Baud::k19200, true);
    OpenComm(217);
    page->sEdit10->SetText("9");
    page->sComboBox4->SetItemIndex(0);
    page->sButton9->Click();
    // Waits for the change's repeat timer to stop, then runs a little longer so that any late
    // repeat would be counted.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !page->Timer2->Enabled(); }));
    testsupport::PumpFor(300);
    // A single write reaching the simulator shows the acknowledgement stopped the repeat.
    EXPECT_EQ(FramesTo(*analyser, 0x10, 8000), 1);
    EXPECT_EQ(analyser->Status().address, 9);
    // The new address and baud rate are kept for the next port search.
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"D16"});
    EXPECT_EQ(form->PanelText(3), "D17");
    const platform::TIniFile ini(settingsFile);
    EXPECT_EQ(ini.ReadString("CommAddress", "Address", ""), "9");
    EXPECT_EQ(ini.ReadString("CommBaudrate", "Baudrate", ""), "3") << "19200 baud";
}

TEST_F(PageOnTheLine, ResponseSpeedIsWrittenAndRead)
{
    OpenPty(218);
    // Item index 2 goes out as the data bytes 0x02, 0x00 to register 0x1F42 (8002), at address 1
    // as set in SetUp.
    page->sComboBox6->SetItemIndex(2);
    page->sButton4->Click();
    EXPECT_EQ(Next(11), WithCrc({0x01, 0x10, 0x1F, 0x42, 0x00, 0x01, 0x02, 0x02, 0x00}));
    page->sButton5->Click();
    // The read of the same register is also sent to address 1.
    EXPECT_EQ(Next(8), WithCrc({0x01, 0x03, 0x1F, 0x42, 0x00, 0x01}));
}

TEST_F(PageOnTheLine, InstrumentsBlockFillsThePageAndTheRecordTab)
{
    // checkLineSpeed is off here, so the simulator's answers do not depend on the port's speed.
    auto analyser = StartSim(219, sim::Baud::k115200, false);
    sim::SettingsRegisters s = analyser->Status().settings;
    // Range switch 1 is Manual, so the range lists are shown, with voltage band 4 and current band
    // 5.
    s.LockRangeSwitch = 1;
    s.LockRangeVolBand = 4;
    s.LockRangeAmpBand = 5;
    analyser->SetSettings(s);
    OpenComm(219);
    page->sButton1->Click();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return page->sLabel42->Caption() == "D5"; }));
    EXPECT_EQ(form->PanelText(0), "D5");
    EXPECT_EQ(page->sComboBox5->Text(), "3.0 A") << "model 10, range 5";
    EXPECT_EQ(page->sComboBox3->Text(), "300 V");
    // The record tab's lists: the recording request sends their indexes.
    EXPECT_EQ(form->sComboBox4->Items().Lines(), page->sComboBox5->Items().Lines());
    // The record tab's current list takes index 5 and its voltage list index 4, the bands set
    // above.
    EXPECT_EQ(form->sComboBox4->ItemIndex(), 5);
    EXPECT_EQ(form->sComboBox3->ItemIndex(), 4);

    page->sEdit9->SetText("250");
    page->sButton2->Click();
    // The save is then checked on the simulator's side: its stored CT must become 250.
    EXPECT_TRUE(testsupport::PumpUntil([&] { return page->sLabel42->Caption() == "D15"; }))
        << page->sLabel42->Caption();
    EXPECT_EQ(float{analyser->Status().settings.CT}, 250.0f);
}
