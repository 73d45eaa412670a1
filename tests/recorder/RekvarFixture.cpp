/*
 * Builds the Modbus frames the recorder tests send and expect, writes SysSet.ini text, and drives
 * the Rekvar fixture's life. SetUp stages the data files into the temporary folder, writes an
 * empty SysSet.ini and resets the link's global state. StartSim or StartScriptedSlave then puts a
 * slave on a virtual port before StartProgram creates the windows. TearDown deletes the windows
 * before it stops and frees the slaves. Each frame is a byte vector ending in its CRC, low byte
 * first, and the scripted slave's input is buffered so that requests are taken eight bytes at a
 * time.
 */
#include "tests/recorder/RekvarFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstring>

#include "platform/Forms.h"
#include "recorder/Language.h"
#include "recorder/dialogs/Communication.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/link/ModbusLink.h"

namespace rekvartest {

void AddCrc(Bytes& frame)
{
    // The CRC covers every byte already in the frame, so AddCrc must be the last step of building
    // a frame.
    const uint16_t crc = rekvar::ModbusCRC16(frame, frame.size());
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

Bytes ReadRequest(uint8_t slave, uint16_t reg, uint16_t count)
{
    // Function 3 with the register and the count big-endian, so the frame is 6 bytes before the
    // CRC and 8 after it, which is the size NextRequest cuts.
    Bytes f = {slave, 3, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), static_cast<uint8_t>(count >> 8),
               static_cast<uint8_t>(count)};
    AddCrc(f);
    return f;
}

static void PutFloat(Bytes& frame, float v)
{
    uint8_t b[4];
    // The float's bytes go out in the host's memory order, copied as they are, with no swap to
    // network order.
    std::memcpy(b, &v, 4);
    frame.insert(frame.end(), b, b + 4);
}

Bytes BusReply(uint8_t slave, float value)
{
    Bytes f = {slave, 3, 4};
    PutFloat(f, value);
    AddCrc(f);
    return f;
}

Bytes BlockReply(uint8_t slave, const std::vector<float>& values)
{
    // 76 is the byte count of the block: 19 floats of 4 bytes each. Floats missing from values are
    // sent as 0 and extra ones are dropped.
    Bytes f = {slave, 3, 76};
    for (size_t k = 0; k < 19; ++k) PutFloat(f, k < values.size() ? values[k] : 0.0f);
    AddCrc(f);
    return f;
}

Bytes ExceptionReply(uint8_t slave, uint8_t code)
{
    // 0x83 is function 3 with the high bit set, the Modbus exception form, followed by the
    // exception code.
    Bytes f = {slave, 0x83, code};
    AddCrc(f);
    return f;
}

std::string SettingsFor(int mode, const std::vector<ChannelSetting>& channels, const std::string& extra)
{
    // channel indexes this table directly, so each ChannelSetting's channel must be 0..11.
    static const char* keys[12] = {"ChA", "ChB", "ChC", "ChD", "ChE", "ChF", "ChG", "ChH", "ChI", "ChJ", "ChK", "ChL"};
    std::string slave = "[SlaveAddress]\r\n", reg = "[RegisterAddress]\r\n", sw = "[Switch]\r\n";
    for (const ChannelSetting& c : channels) {
        slave += std::string(keys[c.channel]) + "=" + c.slave + "\r\n";
        // The quantity index is written under [RegisterAddress]; every listed channel is also
        // switched on under [Switch].
        reg += std::string(keys[c.channel]) + "=" + std::to_string(c.quantity) + "\r\n";
        sw += std::string(keys[c.channel]) + "=1\r\n";
    }
    // Lines end in CR LF and extra is appended unchanged after the generated sections.
    return "[Mode]\r\nMode=" + std::to_string(mode) + "\r\n" + slave + reg + sw + extra;
}

void Rekvar::StartScriptedSlave(int com) { scripted = std::make_unique<testsupport::PtyPort>(ports.Path(), com); }

Bytes Rekvar::NextRequest(int ms)
{
    testsupport::PumpUntil(
        [&] {
            // Bytes are gathered across polls, so a request split over several reads is joined and
            // bytes past the first 8 stay in scriptedInput for the next call.
            const Bytes got = scripted->ReadAvailable();
            scriptedInput.insert(scriptedInput.end(), got.begin(), got.end());
            return scriptedInput.size() >= 8;
        },
        ms);
    // On timeout the partial bytes are kept in scriptedInput and an empty frame is returned.
    if (scriptedInput.size() < 8) return {};
    Bytes request(scriptedInput.begin(), scriptedInput.begin() + 8);
    scriptedInput.erase(scriptedInput.begin(), scriptedInput.begin() + 8);
    return request;
}

void Rekvar::Reply(const Bytes& bytes) { ASSERT_TRUE(scripted->Write(bytes)); }

// 3600000 ms is one hour, far beyond any test's run.
void Rekvar::HoldRepeats() { form->ReSentTimer->SetInterval(3600000); }

void Rekvar::SetUp()
{
    // The data files the build stages beside the program.
    const QDir source(REKVAR_DATA_DIR);
    // Files are copied with their paths relative to REKVAR_DATA_DIR, so subfolders such as PenData
    // and Language keep their layout in the program folder.
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        // Tests start with an empty SysSet.ini, each key at its default
        // (without any file a start lays down the first-start settings).
        if (QFileInfo(from).fileName() == "SysSet.ini") continue;
        const QString to = folder.filePath(source.relativeFilePath(from));
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(from, to);
    }
    // Writes the empty SysSet.ini that the skipped file's place gets.
    WriteSettings("");
    rekvar::SetProgramFolder(folder.path().toStdString());
    // The link's program-wide state starts as at a program start.
    rekvar::comData = {};
    rekvar::SamplingMode = 0;
    rekvar::TimeoutCount = 0;
    rekvar::ForgetWaitingRequests();
    rekvar::ForgetRowValues();
}

void Rekvar::TearDown()
{
    // The two dialogs are deleted before the main window, and form is cleared so that a later
    // StartProgram starts from nothing.
    delete rekvar::RecSetForm;
    delete rekvar::CommForm;
    delete form;
    form = nullptr;
    // The simulator is stopped before its object is freed.
    if (slaves) slaves->Stop();
    scripted.reset();
    slaves.reset();
    rekvar::SetProgramFolder("");
}

void Rekvar::StartSim(sim::ModbusSimOptions options, int com)
{
    // The caller's portsDir and com are always overwritten, so every simulator listens in this
    // test's ports folder.
    options.portsDir = ports.Path();
    options.com = com;
    slaves = std::make_unique<sim::ModbusSim>(options);
    std::string error;
    ASSERT_TRUE(slaves->Start(&error)) << error;
}

void Rekvar::WriteSettings(const std::string& text)
{
    QFile f(folder.filePath("SysSet.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text is written byte for byte; no line endings are added.
    f.write(text.data(), static_cast<qint64>(text.size()));
}

std::string Rekvar::SettingsText() const
{
    QFile f(folder.filePath("SysSet.ini"));
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

void Rekvar::RemoveFile(const std::string& name) { QFile::remove(folder.filePath(QString::fromStdString(name))); }

void Rekvar::StartProgram()
{
    rekvar::CreateForms(form);
    // CreateForms sets form; a null here ends the test before any use of it.
    ASSERT_NE(form, nullptr);
}

bool Rekvar::WaitPanel(int i, const std::string& text, int ms)
{
    // Polls the panel text until it matches or ms pass; the result is PumpUntil's, false on
    // timeout.
    return testsupport::PumpUntil([&] { return form->PanelText(i) == text; }, ms);
}

std::vector<Bytes> Rekvar::Requests() const
{
    std::vector<Bytes> out;
    // Without a simulator, for example with a scripted slave, the list is empty.
    if (slaves)
        for (const auto& e : slaves->Requests()) out.push_back(e.bytes);
    return out;
}

bool Rekvar::WaitRequests(size_t n, int ms)
{
    return testsupport::PumpUntil([&] { return Requests().size() >= n; }, ms);
}

}  // namespace rekvartest
