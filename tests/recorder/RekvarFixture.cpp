#include "tests/recorder/RekvarFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "platform/Forms.h"
#include "recorder/Language.h"
#include "recorder/dialogs/Communication.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/link/ModbusLink.h"

namespace rekvartest {

void AddCrc(Bytes& frame)
{
    const uint16_t crc = rekvar::ModbusCRC16(frame, frame.size());
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

Bytes ReadRequest(uint8_t slave, uint16_t reg, uint16_t count)
{
    Bytes f = {slave, 3, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), static_cast<uint8_t>(count >> 8),
               static_cast<uint8_t>(count)};
    AddCrc(f);
    return f;
}

void Rekvar::SetUp()
{
    // The data files the build stages beside the program.
    const QDir source(REKVAR_DATA_DIR);
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = folder.filePath(source.relativeFilePath(from));
        QDir().mkpath(QFileInfo(to).path());
        QFile::copy(from, to);
    }
    rekvar::SetProgramFolder(folder.path().toStdString());
}

void Rekvar::TearDown()
{
    delete rekvar::RecSetForm;
    delete rekvar::CommForm;
    delete form;
    form = nullptr;
    if (slaves) slaves->Stop();
    slaves.reset();
    rekvar::SetProgramFolder("");
}

void Rekvar::StartSim(sim::ModbusSimOptions options, int com)
{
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
    f.write(text.data(), static_cast<qint64>(text.size()));
}

std::string Rekvar::SettingsText() const
{
    QFile f(folder.filePath("SysSet.ini"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll().toStdString();
}

void Rekvar::RemoveFile(const std::string& name) { QFile::remove(folder.filePath(QString::fromStdString(name))); }

void Rekvar::StartProgram()
{
    platform::Application->CreateForm(form);
    ASSERT_NE(form, nullptr);
    platform::Application->CreateForm(rekvar::CommForm);
    platform::Application->CreateForm(rekvar::RecSetForm);
    rekvar::LoadLanguageTexts();
}

bool Rekvar::WaitPanel(int i, const std::string& text, int ms)
{
    return testsupport::PumpUntil([&] { return form->PanelText(i) == text; }, ms);
}

std::vector<Bytes> Rekvar::Requests() const
{
    std::vector<Bytes> out;
    if (slaves)
        for (const auto& e : slaves->Requests()) out.push_back(e.bytes);
    return out;
}

bool Rekvar::WaitRequests(size_t n, int ms)
{
    return testsupport::PumpUntil([&] { return Requests().size() >= n; }, ms);
}

}  // namespace rekvartest
