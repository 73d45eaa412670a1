// Loading a language file as the analyser does: every key of the English
// file read through one settings object, with and without a 1 MB line in the
// file (a damaged or hostile file). Beside each figure its rival: a fresh
// object for every key, which parses the whole file for each read.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <utility>
#include <vector>

#include "platform/IniFiles.h"

using namespace platform;

namespace {

struct LanguageFile {
    QTemporaryDir dir;
    std::string plain;
    std::string longLine;
    std::vector<std::pair<std::string, std::string>> keys;  // section, key

    LanguageFile()
    {
        QFile source(INI_BENCH_LANGUAGE_FILE);
        if (!source.open(QIODevice::ReadOnly)) return;
        const QByteArray text = source.readAll();
        std::string section;
        for (const QByteArray& raw : text.split('\n')) {
            const std::string line = raw.trimmed().toStdString();
            if (line.size() > 2 && line.front() == '[') section = line.substr(1, line.find(']') - 1);
            else if (const size_t eq = line.find('='); eq != std::string::npos && eq > 0 && !section.empty())
                keys.emplace_back(section, line.substr(0, eq));
        }
        plain = Write("Language_EN.ini", text);
        longLine = Write("Language_long.ini", text + "[Damaged]\nText=" + QByteArray(1 << 20, 'x') + "\n");
    }
    std::string Write(const char* name, const QByteArray& bytes)
    {
        const QString path = QDir(dir.path()).filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        return path.toStdString();
    }
};

const LanguageFile& File()
{
    static const LanguageFile file;
    return file;
}

void OneObject(benchmark::State& state, bool longLine)
{
    const LanguageFile& f = File();
    for (auto _ : state) {
        const TIniFile ini(longLine ? f.longLine : f.plain);
        for (const auto& [section, key] : f.keys) benchmark::DoNotOptimize(ini.ReadString(section, key, "2"));
    }
    state.counters["keys"] = static_cast<double>(f.keys.size());
}

void ObjectPerKey(benchmark::State& state, bool longLine)
{
    const LanguageFile& f = File();
    for (auto _ : state)
        for (const auto& [section, key] : f.keys)
            benchmark::DoNotOptimize(TIniFile(longLine ? f.longLine : f.plain).ReadString(section, key, "2"));
    state.counters["keys"] = static_cast<double>(f.keys.size());
}

}  // namespace

BENCHMARK_CAPTURE(OneObject, english, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ObjectPerKey, english, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OneObject, english_with_1MB_line, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ObjectPerKey, english_with_1MB_line, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
