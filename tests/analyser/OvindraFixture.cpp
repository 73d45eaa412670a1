/*
 * Builds request frames for the tests to compare with the simulator's log and runs the fixture's
 * life cycle. Each case gets a fresh empty SysSet.ini at construction. StartSim must come before
 * StartProgram, because the window's start-up talks to the port at once. TearDown deletes the
 * window, stops the simulator and resets the link's shared globals. Every query helper works from
 * Log(), the simulator's received frames filtered to the valid ones.
 */
#include "tests/analyser/OvindraFixture.h"

#include <QDir>
#include <QFile>

#include "analyser/files/DataRecords.h"
#include "analyser/link/Communication.h"
#include "analyser/settings/Include.h"
#include "platform/Forms.h"

namespace ovindratest {

// The CRC covers every byte so far and is appended low byte first, so a CRC of 0x1234 adds 0x34
// then 0x12.
static void AddCrc(Bytes& frame)
{
    const uint16_t crc = ovindra::GetCRC(frame, static_cast<uint16_t>(frame.size()));
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

Bytes ReadFrame(uint8_t address, uint16_t reg, uint16_t count)
{
    // Register and count go high byte first: ReadFrame(1, 100, 1074) gives 1, 3, 0, 100, 4, 50 and
    // then the CRC.
    Bytes f = {address, 3, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), static_cast<uint8_t>(count >> 8),
               static_cast<uint8_t>(count)};
    AddCrc(f);
    return f;
}

Bytes WriteFrame(uint8_t address, uint16_t reg, const Bytes& data)
{
    // The register count is half the data length and its high byte is fixed at 0. For a two-byte
    // command this gives 0, 1, 2.
    Bytes f = {address, 0x10, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0,
               static_cast<uint8_t>(data.size() >> 1), static_cast<uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    AddCrc(f);
    return f;
}

Bytes Sealed(Bytes frame)
{
    AddCrc(frame);
    return frame;
}

Bytes RecordRequest(uint16_t c, uint32_t points, uint8_t u, uint8_t i)
{
    // Register 0x1388 is written high byte first. The point count goes over four bytes, most
    // significant first.
    return Sealed({1, 3, 0x13, 0x88, static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
                   static_cast<uint8_t>(points >> 24), static_cast<uint8_t>(points >> 16),
                   static_cast<uint8_t>(points >> 8), static_cast<uint8_t>(points), u, i});
}

Ovindra::Ovindra()
{
    QFile f(folder.filePath("SysSet.ini"));
    // Opening for writing creates or empties the file, so no key from an earlier case survives.
    if (!f.open(QIODevice::WriteOnly)) ADD_FAILURE() << "no settings file in " << folder.path().toStdString();
}

void Ovindra::TearDown()
{
    delete form;
    form = nullptr;
    if (analyser) analyser->Stop();
    analyser.reset();
    ovindra::SetProgramFolder("");
    // The link starts idle for the next case run in the same process.
    ovindra::Communication_data = {};
    ovindra::Record_RUN = 0;
    ovindra::ReplyTaken();
}

void Ovindra::StartSim(sim::SimOptions options, int com)
{
    options.portsDir = ports.Path();
    options.com = com;
    analyser = std::make_unique<sim::AnalyserSim>(options);
    std::string error;
    ASSERT_TRUE(analyser->Start(&error)) << error;
}

void Ovindra::StartSlowUsbSim()
{
    sim::SimOptions options;
    options.usbPort = false;  // paced at the line's rate...
    options.pnpId = sim::kInstrumentPnpId;  // ...and still the instrument's USB port
    options.baud = sim::Baud::k19200;
    StartSim(options);
    WriteSettings("[CommBaudrate]\r\nBaudrate=3\r\n");
}

void Ovindra::WriteSettings(const std::string& text)
{
    QFile f(folder.filePath("SysSet.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.data(), static_cast<qint64>(text.size()));
}

void Ovindra::StartProgram()
{
    QDir().mkpath(folder.filePath("Language"));
    for (const char* name : {"Language_CN.ini", "Language_TW.ini", "Language_EN.ini"})
        QFile::copy(QString(OVINDRA_LANGUAGE_DIR) + "/" + name, folder.filePath(QString("Language/") + name));
    ovindra::SetProgramFolder(folder.path().toStdString());
    platform::Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
}

bool Ovindra::WaitPanel(int i, const std::string& text, int ms)
{
    return testsupport::PumpUntil([&] { return form->PanelText(i) == text; }, ms);
}

bool Ovindra::WaitLinkIdle(int ms)
{
    return testsupport::PumpUntil([] { return !ovindra::AwaitingReply(); }, ms);
}

std::vector<sim::FrameLogEntry> Ovindra::Log() const
{
    std::vector<sim::FrameLogEntry> valid;
    for (auto& e : analyser->Received())
        if (e.valid) valid.push_back(e);
    return valid;
}

bool Ovindra::AnAnswerCameTooLate() const
{
    const std::vector<sim::SentLogEntry> sent = analyser->Sent();
    size_t k = 0;
    for (const sim::FrameLogEntry& request : Log()) {
        // Written no later than the simulator read it, and after the line was
        // last seen empty where that is known.
        const auto written = request.writtenAfter.time_since_epoch().count() != 0 ? request.writtenAfter : request.at;
        while (k < sent.size() && sent[k].begun < request.at) ++k;
        // When no answer has begun, now stands in for its start, so an answer still missing
        // kReplyTime after the write counts as late.
        const auto begunBy = k < sent.size() ? sent[k].begunBy : sim::Clock::now();
        // A request written at t whose answer began at t + 600 ms gives 600 ≥ 500, so this returns
        // true.
        if (begunBy >= written + kReplyTime) return true;
    }
    return false;
}

std::vector<Bytes> Ovindra::Frames() const
{
    std::vector<Bytes> frames;
    for (auto& e : Log()) frames.push_back(e.bytes);
    return frames;
}

int Ovindra::Count(const Bytes& frame) const
{
    int n = 0;
    // The whole frame must match byte for byte; a frame that only starts the same is not counted.
    for (auto& f : Frames())
        if (f == frame) ++n;
    return n;
}

std::string Ovindra::SettingsText() const
{
    QFile f(folder.filePath("SysSet.ini"));
    // A missing or unreadable file gives an empty string.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

}  // namespace ovindratest
