// Test main: the toolkit on the offscreen platform with a 1920 x 1080 screen at
// 96 dpi, fixed number and date formats, then every GoogleTest case.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <unistd.h>

#include "platform/Forms.h"
#include "platform/SysUtils.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A fixed screen for layouts that depend on its size.
    // One file per process: test programs start many at a time.
    const QString config = QDir::temp().filePath(QStringLiteral("instruments-offscreen-%1.json").arg(getpid()));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(R"({"screens":[{"name":"test","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
        file.close();
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8().constData(), 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    platform::TApplication app(argc, argv);
    QFile::remove(config);
    platform::FormatSettings = platform::TFormatSettings{};
    return RUN_ALL_TESTS();
}
