// Writes the seed inputs of every fuzz target into OUTDIR/<target>/: replies
// as the simulated analyser gives them (measurement, settings, phase,
// discovery, acknowledgements, refusals, a recording's header and packets),
// measurement and record files, settings and language files, command lines.
// The fuzzers grow their corpora from these.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analyser/files/DataRecords.h"
#include "sim/Instrument.h"

namespace fs = std::filesystem;
using namespace ovindra;
using Bytes = std::vector<uint8_t>;

namespace {

fs::path gOut;

void Seed(const std::string& target, const std::string& name, const void* data, size_t size)
{
    const fs::path dir = gOut / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Seed(const std::string& target, const std::string& name, const Bytes& data) { Seed(target, name, data.data(), data.size()); }
void Seed(const std::string& target, const std::string& name, const std::string& text) { Seed(target, name, text.data(), text.size()); }

Bytes Frame(Bytes body)
{
    sim::AppendCrc(body);
    return body;
}

Bytes Read(uint8_t address, uint16_t reg, uint16_t count)
{
    return Frame({address, 3, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), static_cast<uint8_t>(count >> 8),
                  static_cast<uint8_t>(count)});
}

Bytes Write(uint8_t address, uint16_t reg, const Bytes& data)
{
    Bytes f = {address, 0x10, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), 0,
               static_cast<uint8_t>(data.size() / 2), static_cast<uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    return Frame(f);
}

// A reply seed: flags and parameter bytes, then the reply. With fixCrc the
// reply goes without its CRC and the target appends it.
void Reply(const std::string& name, uint8_t flags, uint8_t param, Bytes reply, bool fixCrc = false)
{
    if (reply.empty()) {
        std::fprintf(stderr, "fuzz_make_corpus: the simulator gave no %s reply\n", name.c_str());
        return;
    }
    if (fixCrc && reply.size() >= 2) {
        reply.resize(reply.size() - 2);
        flags |= 1;
    }
    Bytes seed = {flags, param};
    seed.insert(seed.end(), reply.begin(), reply.end());
    Seed("ovindra_reply_fuzz", name, seed);
}

void Replies()
{
    sim::Instrument instrument;
    auto now = sim::Clock::now();
    auto answer = [&](const Bytes& request) {
        auto r = instrument.Handle(request.data(), request.size(), now);
        return r ? r->bytes : Bytes{};
    };
    const Bytes measurement = answer(Read(1, 100, 1074));
    Reply("measurement", 0, 0, measurement);
    Reply("measurement-crc", 0, 0, measurement, true);
    Reply("settings", 0, 0, answer(Read(1, 2000, 13)));
    Reply("settings-crc", 0, 0, answer(Read(1, 2000, 13)), true);
    Reply("phase", 16, 0, answer(Read(1, 2116, 2)), true);
    Reply("discovery", 0, 0, answer(Read(0, 8000, 1)), true);
    Reply("keep-alive", 8, 0, answer(Read(1, 30001, 2)), true);
    Reply("settings-ack", 0, 0, answer(Write(1, 2000, Bytes(26, 0))), true);
    Reply("refusal", 0, 0, answer(Read(1, 7, 1)), true);
    Reply("merged", 0, 0, [&] {
        Bytes two = answer(Read(1, 30001, 2));
        const Bytes m = measurement;
        two.insert(two.end(), m.begin(), m.end());
        return two;
    }());
    Reply("split", 0, 0, Bytes(measurement.begin(), measurement.begin() + 1000));

    const Bytes header = answer(Frame({1, 3, 0x13, 0x88, 0, 64, 0, 0, 0x10, 0, 0, 0}));
    Reply("record-header", 4, 0, header, true);
    const auto packets = instrument.DuePackets(now + std::chrono::seconds(5));
    if (!packets.empty()) {
        Reply("record-packet", 4, 0, packets.front().bytes, true);
        Reply("record-packet-last", 4 | 8, 3, packets.front().bytes, true);
        Reply("record-packet-full", 4 | 32, 1, packets.front().bytes, true);
        Reply("record-packet-full-stopped", 32 | 64, 0, packets.front().bytes, true);
    }
    Seed("ovindra_reply_fuzz", "empty", Bytes{0, 0});
    Reply("two-bytes", 0, 0, {1, 3});
    // Last: the instrument answers at its new address from here on.
    Reply("address-ack", 0, 0, answer(Write(1, 8000, {2, 0})), true);
}

// Rekvar's replies as a Modbus slave sends them: flags, parameter (slave 1,
// channel 0), quantity, then the reply.
void RekvarReplies()
{
    auto seed = [](const std::string& name, uint8_t flags, Bytes reply) {
        Bytes s = {flags, 0, 3};
        s.insert(s.end(), reply.begin(), reply.end());
        Seed("rekvar_reply_fuzz", name, s);
    };
    const float value = 230.5f;
    Bytes bus = {1, 3, 4};
    const auto* v = reinterpret_cast<const uint8_t*>(&value);
    bus.insert(bus.end(), v, v + 4);
    seed("bus-value", 2, Frame(bus));
    seed("bus-value-crc", 2 | 1, bus);
    Bytes block = {1, 3, 76};
    for (int k = 0; k < 19; ++k) {
        const float x = 1.5f * static_cast<float>(k);
        const auto* b = reinterpret_cast<const uint8_t*>(&x);
        block.insert(block.end(), b, b + 4);
    }
    seed("block", 16, Frame(block));
    seed("block-crc", 16 | 1, block);
    seed("exception", 2, Frame({1, 0x83, 2}));
    seed("bus-reply-in-single-slave-mode", 0, Frame(bus));
    seed("fragment", 2, {1, 3});
}

void Files()
{
    // A measurement file: the measurement registers, then the program's own
    // fields, as the program saves them.
    SamplingDataType m{};
    sim::Instrument instrument;
    const Bytes request = Read(1, 100, 1074);
    const auto reply = instrument.Handle(request.data(), request.size(), sim::Clock::now());
    if (reply && reply->bytes.size() >= 3 + kSamplingRegisterBytes)
        std::memcpy(&m, reply->bytes.data() + 3, kSamplingRegisterBytes);
    m.TestTime = 46000.5;
    Seed("ovindra_measurement_file_fuzz", "measurement", &m, sizeof m);
    Seed("ovindra_measurement_file_fuzz", "short", &m, sizeof m - 1);
    m.SamplingNumber = 0xFFFF;
    m.N = 0xFFFF;
    m.U_rms = std::numeric_limits<float>::quiet_NaN();
    m.I_rms = std::numeric_limits<float>::infinity();
    Seed("ovindra_measurement_file_fuzz", "counts-past-the-arrays", &m, sizeof m);

    // Record files as the record target builds them: mode, head, tail, samples.
    auto record = [](const std::string& name, uint8_t mode, uint32_t total, float period, uint32_t start,
                     uint16_t window) {
        Bytes seed = {mode};
        const auto head = std::make_unique<RecordFileType>();
        head->RecordData.Total_Record_quantity = total;
        head->RecordData.Sampling_Rate = period;
        head->RecordData.U1Gene = 1;
        head->RecordData.I1Gene = 1;
        head->RecordData.RecordDateTime = 46000.25;
        const auto* h = reinterpret_cast<const uint8_t*>(head.get());
        seed.insert(seed.end(), h, h + 50);
        const uint32_t end = total;
        for (uint32_t v : {start, end}) for (int i = 0; i < 4; ++i) seed.push_back(static_cast<uint8_t>(v >> (8 * i)));
        seed.push_back(static_cast<uint8_t>(window));
        seed.push_back(static_cast<uint8_t>(window >> 8));
        for (int i = 0; i < 1024; ++i) {
            const int16_t s = static_cast<int16_t>(20000.0 * ((i % 64) - 32) / 32);
            seed.push_back(static_cast<uint8_t>(s));
            seed.push_back(static_cast<uint8_t>(s >> 8));
        }
        Seed("ovindra_record_file_fuzz", name, seed);
    };
    record("record", 1, 8192, 1.0f / 3200, 0, 256);
    record("record-one-byte-short", 3, 8192, 1.0f / 3200, 0, 256);
    record("record-counts-past-the-arrays", 1, 0xFFFFFFFF, 0.0f, 0xFFFFFFF0, 1000);
    record("record-window-at-the-end", 1, kRecordCapacity - 512, 1.0f / 800, kRecordCapacity - 512, 512);
    Seed("ovindra_record_file_fuzz", "short", Bytes{0, 1, 2, 3, 4, 5, 6, 7});

    // Command lines, cut at zero bytes.
    for (const auto& [name, line] : std::vector<std::pair<std::string, std::string>>{
             {"measurement", "m.qvm"},
             {"record", "r.qvr"},
             {"short-measurement", "s.qvm"},
             {"short-record", std::string("s.qvr\0second", 12)},
             {"missing", "\"no such file.QVM\""},
             {"quoted", "\""},
             {"blank", " "},
             {"upper-case", "M.QVM"}})
        Seed("ovindra_command_line_fuzz", name, line);
}

void Texts(const fs::path& source)
{
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string settings =
        "[CommPort]\nPort=2\n[CommBaudrate]\nBaudrate=7\n[CommAddress]\nAddress=1\n[WaveColor]\nBackground=0\n"
        "Scale=16777215\nVoltage=255\nCurrent=65280\nPower=16711680\n[Theme]\nSkinIndex=19\n[Pen]\nWidth=1\n"
        "[Language]\nLanguage=2\n[PowerDisplay]\nOpen=1\n[Print]\nProject=P\nOrganization=O\nOperator=A\n";
    for (const char* lang : {"Language_EN.ini", "Language_CN.ini"}) {
        const std::string text = slurp(source / "data" / "Language" / lang);
        Seed("ovindra_settings_fuzz", lang, settings + std::string(1, '\0') + text);
        Seed("ini_fuzz", lang, text);
    }
    Seed("ovindra_settings_fuzz", "bad-values",
         "[Pen]\nWidth=2147483647\n[WaveColor]\nBackground=-1\n[Theme]\nSkinIndex=-5\n[Language]\nLanguage=x\n" +
             std::string(1, '\0'));
    Seed("ini_fuzz", "settings", settings);

    // Rekvar: SysSet.ini, language file, "Parameter.txt", "Unit.txt".
    const std::string zero(1, '\0');
    const fs::path rekvar = source / "data" / "Rekvar";
    const std::string rekvarSettings =
        "[Mode]\r\nMode=1\r\n[SlaveAddress]\r\nChA=1\r\nChB=2\r\nChC=x\r\n[RegisterAddress]\r\nChA=0\r\n"
        "ChB=13\r\nChC=70\r\n[Switch]\r\nChB=1\r\nChC=1\r\n[SampleStep]\r\nTime=3\r\n[SaveStep]\r\nTime=1\r\n"
        "[Language]\r\nLanguage=2\r\n";
    for (const auto& entry : fs::directory_iterator(rekvar / "Language"))
        Seed("rekvar_settings_fuzz", entry.path().filename().string(),
             rekvarSettings + zero + slurp(entry.path()) + zero + slurp(rekvar / "Parameter.txt") + zero +
                 slurp(rekvar / "Unit.txt"));
    Seed("rekvar_settings_fuzz", "bad-values",
         "[Language]\nLanguage=x\n[RegisterAddress]\nChA=-5\nChB=99999\n[Switch]\nChA=0\n[Mode]\nMode=q\n" + zero +
             zero + "one quantity" + zero);
    Seed("ini_fuzz", "rules",
         "\xEF\xBB\xBF; comment\r\n[ Sec ]\r\n Key = \" quoted \" \r\nother='x'\r\n\r\n[sec]\r\nkey=second\r\n[x\r\nk=v");
    Seed("ini_fuzz", "utf16", std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0", 16));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_make_corpus OUTDIR SOURCEDIR\n");
        return 2;
    }
    gOut = argv[1];
    Replies();
    RekvarReplies();
    Files();
    Texts(argv[2]);
    return 0;
}
