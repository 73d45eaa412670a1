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

// The output root. main sets it before any seed is written, and each Seed call adds the target's
// name to it.
fs::path gOut;

// Creates the target's folder on demand. trunc replaces a seed of the same name left by an earlier
// run, and the seed's file name is exactly the name given.
void Seed(const std::string& target, const std::string& name, const void* data, size_t size)
{
    const fs::path dir = gOut / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Seed(const std::string& target, const std::string& name, const Bytes& data) { Seed(target, name, data.data(), data.size()); }
void Seed(const std::string& target, const std::string& name, const std::string& text) { Seed(target, name, text.data(), text.size()); }

// Takes the body by value and appends sim::AppendCrc's CRC, so every request and reply built here
// is a whole frame.
Bytes Frame(Bytes body)
{
    sim::AppendCrc(body);
    return body;
}

// A read request with function 3: address, function, then start register and register count, each
// as two big-endian bytes. For example, Read(1, 2000, 13) gives 01 03 07 D0 00 0D before the CRC.
Bytes Read(uint8_t address, uint16_t reg, uint16_t count)
{
    return Frame({address, 3, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), static_cast<uint8_t>(count >> 8),
                  static_cast<uint8_t>(count)});
}

// A write request with function 0x10: address, function, start register, then a register count
// whose high byte is 0 and whose low byte is half the data's length, then a byte count and the
// data. For example, Write(1, 8000, {2, 0}) gives 01 10 1F 40 00 01 02 02 00 before the CRC.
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
    // An empty reply means the simulator answered nothing. The seed is skipped with a message on
    // stderr instead of being written empty.
    if (reply.empty()) {
        std::fprintf(stderr, "fuzz_make_corpus: the simulator gave no %s reply\n", name.c_str());
        return;
    }
    // Dropping the last two bytes removes the CRC, and flag bit 0 marks it for the target to add
    // back. A reply shorter than two bytes keeps its bytes, and its flag stays clear.
    if (fixCrc && reply.size() >= 2) {
        reply.resize(reply.size() - 2);
        flags |= 1;
    }
    // Seed layout: flags byte, parameter byte, then the reply's bytes.
    Bytes seed = {flags, param};
    seed.insert(seed.end(), reply.begin(), reply.end());
    Seed("ovindra_reply_fuzz", name, seed);
}

void Replies()
{
    // One simulated instrument answers every request in order, so its state carries from one to
    // the next. now stays fixed for all of them.
    sim::Instrument instrument;
    auto now = sim::Clock::now();
    auto answer = [&](const Bytes& request) {
        auto r = instrument.Handle(request.data(), request.size(), now);
        // A request the instrument does not answer gives an empty vector, which Reply then skips.
        return r ? r->bytes : Bytes{};
    };
    const Bytes measurement = answer(Read(1, 100, 1074));
    Reply("measurement", 0, 0, measurement);
    // The same measurement reply twice: once whole, and once with its CRC left to the target.
    Reply("measurement-crc", 0, 0, measurement, true);
    Reply("settings", 0, 0, answer(Read(1, 2000, 13)));
    Reply("settings-crc", 0, 0, answer(Read(1, 2000, 13)), true);
    Reply("phase", 16, 0, answer(Read(1, 2116, 2)), true);
    Reply("discovery", 0, 0, answer(Read(0, 8000, 1)), true);
    Reply("keep-alive", 8, 0, answer(Read(1, 30001, 2)), true);
    Reply("settings-ack", 0, 0, answer(Write(1, 2000, Bytes(26, 0))), true);
    Reply("refusal", 0, 0, answer(Read(1, 7, 1)), true);
    // A two-register reply followed straight away by the whole measurement reply, in one seed,
    // each with its own CRC.
    Reply("merged", 0, 0, [&] {
        Bytes two = answer(Read(1, 30001, 2));
        const Bytes m = measurement;
        two.insert(two.end(), m.begin(), m.end());
        return two;
    }());
    // The first 1000 bytes of the measurement reply, cut inside the frame, so no CRC ends it.
    Reply("split", 0, 0, Bytes(measurement.begin(), measurement.begin() + 1000));

    // A read frame for register 0x1388 with a count of 64, followed by six more bytes, framed with
    // a CRC. Its answer is kept as the recording's header.
    const Bytes header = answer(Frame({1, 3, 0x13, 0x88, 0, 64, 0, 0, 0x10, 0, 0, 0}));
    Reply("record-header", 4, 0, header, true);
    // Packets due 5 s after the header request. Each recording seed below reuses the first packet
    // with other flags and parameters, and none is written when nothing is due.
    const auto packets = instrument.DuePackets(now + std::chrono::seconds(5));
    if (!packets.empty()) {
        Reply("record-packet", 4, 0, packets.front().bytes, true);
        Reply("record-packet-last", 4 | 8, 3, packets.front().bytes, true);
        Reply("record-packet-full", 4 | 32, 1, packets.front().bytes, true);
        Reply("record-packet-full-stopped", 32 | 64, 0, packets.front().bytes, true);
    }
    // Flags and parameter with no reply at all, written directly because Reply skips an empty
    // reply.
    Seed("ovindra_reply_fuzz", "empty", Bytes{0, 0});
    // A two-byte reply kept as it is, since it is not flagged for CRC repair.
    Reply("two-bytes", 0, 0, {1, 3});
    // Last: the instrument answers at its new address from here on.
    Reply("address-ack", 0, 0, answer(Write(1, 8000, {2, 0})), true);
}

// Rekvar's replies as a Modbus slave sends them: flags, parameter (slave 1,
// channel 0), quantity, then the reply.
void RekvarReplies()
{
    // Every Rekvar reply seed has the same second and third bytes, 0 and 3; only the flags and the
    // reply differ.
    auto seed = [](const std::string& name, uint8_t flags, Bytes reply) {
        Bytes s = {flags, 0, 3};
        s.insert(s.end(), reply.begin(), reply.end());
        Seed("rekvar_reply_fuzz", name, s);
    };
    const float value = 230.5f;
    Bytes bus = {1, 3, 4};
    // The float's bytes go in the host's own byte order, not in a fixed wire order, so these seeds
    // depend on the machine that writes them.
    const auto* v = reinterpret_cast<const uint8_t*>(&value);
    bus.insert(bus.end(), v, v + 4);
    seed("bus-value", 2, Frame(bus));
    // The same frame without its CRC, with flag bit 0 set, as Reply does for Ovindra.
    seed("bus-value-crc", 2 | 1, bus);
    // A byte count of 76 holds 19 floats of 4 bytes each, with values 0, 1.5, 3 and so on up to 27
    // at k = 18.
    Bytes block = {1, 3, 76};
    for (int k = 0; k < 19; ++k) {
        const float x = 1.5f * static_cast<float>(k);
        const auto* b = reinterpret_cast<const uint8_t*>(&x);
        block.insert(block.end(), b, b + 4);
    }
    seed("block", 16, Frame(block));
    seed("block-crc", 16 | 1, block);
    // Function 3 with its high bit set, then one exception code byte, framed with a CRC.
    seed("exception", 2, Frame({1, 0x83, 2}));
    seed("bus-reply-in-single-slave-mode", 0, Frame(bus));
    // Two bytes with neither a CRC nor the CRC flag.
    seed("fragment", 2, {1, 3});
}

void Files()
{
    // A measurement file: the measurement registers, then the program's own
    // fields, as the program saves them.
    SamplingDataType m{};
    // The three bytes before the register data (address, function, byte count) are skipped. If the
    // reply is missing or too short, m stays zeroed and the files are still written.
    sim::Instrument instrument;
    const Bytes request = Read(1, 100, 1074);
    const auto reply = instrument.Handle(request.data(), request.size(), sim::Clock::now());
    if (reply && reply->bytes.size() >= 3 + kSamplingRegisterBytes)
        std::memcpy(&m, reply->bytes.data() + 3, kSamplingRegisterBytes);
    // A fixed value instead of the clock keeps the seed the same from run to run.
    m.TestTime = 46000.5;
    Seed("ovindra_measurement_file_fuzz", "measurement", &m, sizeof m);
    // One byte short of a whole file.
    Seed("ovindra_measurement_file_fuzz", "short", &m, sizeof m - 1);
    // Changed only after both files above are written, so those keep the simulator's values.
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
        // Only the first 50 bytes of the header follow the mode byte; any later header fields are
        // not in the seed.
        seed.insert(seed.end(), h, h + 50);
        // End always equals total here. Both go in as 32-bit little-endian values built by
        // shifting, so unlike the Rekvar seeds they do not depend on the host's byte order.
        const uint32_t end = total;
        for (uint32_t v : {start, end}) for (int i = 0; i < 4; ++i) seed.push_back(static_cast<uint8_t>(v >> (8 * i)));
        // The window as a 16-bit little-endian value.
        seed.push_back(static_cast<uint8_t>(window));
        seed.push_back(static_cast<uint8_t>(window >> 8));
        for (int i = 0; i < 1024; ++i) {
            // A sawtooth: i % 64 runs from 0 to 63, so the sample goes from -20000 at i = 0 to
            // 19375 at i = 63, then repeats for 1024 samples in all.
            const int16_t s = static_cast<int16_t>(20000.0 * ((i % 64) - 32) / 32);
            seed.push_back(static_cast<uint8_t>(s));
            seed.push_back(static_cast<uint8_t>(s >> 8));
        }
        Seed("ovindra_record_file_fuzz", name, seed);
    };
    // The second seed differs from the first only in its mode byte.
    record("record", 1, 8192, 1.0f / 3200, 0, 256);
    record("record-one-byte-short", 3, 8192, 1.0f / 3200, 0, 256);
    // Total and start close to the 32-bit limit, with a sampling period of zero.
    record("record-counts-past-the-arrays", 1, 0xFFFFFFFF, 0.0f, 0xFFFFFFF0, 1000);
    // Starting 512 before kRecordCapacity with a window of 512, the window ends exactly at
    // capacity.
    record("record-window-at-the-end", 1, kRecordCapacity - 512, 1.0f / 800, kRecordCapacity - 512, 512);
    // Eight bytes, fewer than the mode byte and header that every other record seed starts with.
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

// Rekvar's record files as its record target describes them (see
// RekvarRecordFileFuzz.cpp): shape, counts, stamps, samples, names, actions on
// the opened view, patches.
class RecordFileSeed {
public:
    // The seed's bytes so far. Each builder method appends to it and returns *this, so the order
    // of the chained calls is the order of the bytes.
    Bytes b;
    template <class T>
    RecordFileSeed& Put(T value)
    {
        // Copies the value's bytes in host order at the value's own size, so the deduced type sets
        // the width: Put(total) writes 4 bytes and Put(stampFirst) writes 8.
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        b.insert(b.end(), p, p + sizeof value);
        return *this;
    }
    RecordFileSeed& Text(const std::string& text)
    {
        b.insert(b.end(), text.begin(), text.end());
        return *this;
    }
    // Whole blocks, the part block's length, TotalCount, the time stamps'
    // first and step, every channel's first sample and step.
    // All but the refused file are exported.
    RecordFileSeed(int blocks, int tail, int32_t total, double stampFirst, double stampStep, float sample = 1.5f,
                   float sampleStep = 0.25f)
    {
        // The first byte holds blocks in its low bits, sets bit 2 when a part block follows and
        // sets bit 3 when there are whole blocks. For example, (2, 29204) gives 2|4|8 = 14, and
        // (0, 58407) gives 4.
        Put<uint8_t>(static_cast<uint8_t>(blocks | (tail ? 4 : 0) | (blocks ? 8 : 0)));
        // The part block's length is written only when there is one.
        if (tail) Put<uint16_t>(static_cast<uint16_t>(tail));
        // Then TotalCount as 4 bytes, a fixed byte of 3, and both stamps as doubles.
        Put(total).Put<uint8_t>(3).Put(stampFirst).Put(stampStep);
        // Twelve channels, each as a float first sample (sample times the channel's index) and a
        // float step.
        for (int c = 0; c < 12; ++c) Put(sample * static_cast<float>(c)).Put(sampleStep);
    }
    // Name fields: 0..11 place names, 12..23 units.
    RecordFileSeed& Names(const std::vector<std::pair<int, std::string>>& names)
    {
        // A count byte, then for each name a field byte, a length byte and the text.
        Put<uint8_t>(static_cast<uint8_t>(names.size()));
        for (const auto& [field, text] : names) Put<uint8_t>(static_cast<uint8_t>(field)).Put<uint8_t>(static_cast<uint8_t>(text.size())).Text(text);
        return *this;
    }
    // Actions: 0 step up, 1 step down, 2 newer, 3 older, 4 range, 5 scroll
    // bar, 6 read-out, 7 drag, 8 zoom, 9 on-off or scale strip.
    RecordFileSeed& Actions(const std::vector<std::pair<uint8_t, uint16_t>>& actions)
    {
        // A count byte, then each action as a one-byte code and a two-byte argument in host order.
        Put<uint8_t>(static_cast<uint8_t>(actions.size()));
        for (const auto& [what, arg] : actions) Put(what).Put(arg);
        return *this;
    }
    // Row, column (12: time stamp), value (a channel takes the first 4 bytes).
    template <class T>
    RecordFileSeed& Patch(uint16_t row, uint8_t column, T value)
    {
        // The value is padded with zeros to 8 bytes, so a float patch takes the same room as a
        // double.
        Put(row).Put(column);
        uint8_t bytes[8] = {};
        std::memcpy(bytes, &value, sizeof value);
        b.insert(b.end(), bytes, bytes + 8);
        return *this;
    }
};

void RekvarFiles()
{
    const double day = 46000.5;
    // One second as a fraction of a day, used as the stamps' step in most seeds.
    const double second = 1.0 / 86400;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();
    auto seed = [](const std::string& name, const RecordFileSeed& s) { Seed("rekvar_record_file_fuzz", name, s.b); };
    // Every seed carries two action lists, and most of them use this shared list as the second.
    const std::vector<std::pair<uint8_t, uint16_t>> look = {{0, 0}, {3, 0}, {6, 100}, {5, 200}, {8, 0x100}, {6, 700}, {7, 0x3210}};

    // The names include a comma and double quotes, and field 12, the first unit, holds a
    // three-byte non-ASCII UTF-8 sequence.
    seed("one-block", RecordFileSeed(1, 0, 700, day, second)
                          .Names({{0, "Boiler, top"}, {1, "say \"hi\""}, {12, "\xE2\x84\x83"}})
                          .Actions({})
                          .Actions(look));
    seed("three-blocks", RecordFileSeed(3, 0, 3000, day, second).Names({}).Actions(look).Actions(look));
    // Two whole blocks and a part block: the first byte is 14, followed by 29204 as two bytes.
    seed("part-block", RecordFileSeed(2, 29204, 2500, day, second).Names({}).Actions({}).Actions(look));
    seed("no-whole-block", RecordFileSeed(0, 58407, 500, day, second).Names({}).Actions(look).Actions(look));
    seed("total-past-the-rows", RecordFileSeed(3, 0, 2000000, day, second).Names({}).Actions({}).Actions(look));
    // A negative TotalCount, written as a signed 32-bit value.
    seed("total-negative", RecordFileSeed(1, 0, -5, day, second).Names({}).Actions({}).Actions(look));
    // The patches put stamps of 1e300 and -1e300 into rows 0 and 1998, the first and last of the
    // 1999 rows, and put NaN and minus infinity into two channel samples.
    seed("stamps-nan-and-huge", RecordFileSeed(2, 0, 1999, nan, 0.0, 1e30f, finf)
                                    .Names({})
                                    .Actions({})
                                    .Actions(look)
                                    .Patch<double>(0, 12, 1e300)
                                    .Patch<double>(1998, 12, -1e300)
                                    .Patch<float>(5, 3, fnan)
                                    .Patch<float>(1000, 0, -finf));
    seed("stamps-before-year-one", RecordFileSeed(1, 0, 1000, -1e6, 1.0).Names({}).Actions({}).Actions(look));
    // A name with a line break, two bytes that are not valid UTF-8, a 100-byte name ending in a
    // UTF-8 lead byte with nothing after it, and a unit of 100 commas.
    seed("names-odd", RecordFileSeed(1, 0, 10, day, second)
                          .Names({{0, "two\r\nlines"}, {5, "\xFF\xFE"}, {11, std::string(99, 'x') + "\xE2"}, {23, std::string(100, ',')}})
                          .Actions({})
                          .Actions(look));
    // The first list goes older three times, steps up twice, moves the scroll bar to 0xFFFF and
    // drags. The second then reads out, goes newer and older, sets the range and toggles across
    // the ten-row file.
    seed("scrolled-far-then-a-small-file", RecordFileSeed(1, 0, 10, day, second)
                                               .Names({})
                                               .Actions({{3, 0}, {3, 0}, {3, 0}, {0, 0}, {0, 0}, {5, 0xFFFF}, {7, 0x0500}})
                                               .Actions({{6, 0}, {6, 1}, {2, 0}, {3, 0}, {4, 0}, {9, 0x100}, {6, 5}}));

    // Command lines, cut at zero bytes.
    for (const auto& [name, line] : std::vector<std::pair<std::string, std::string>>{
             {"record", "r.qkr"},
             {"upper-case", "U.QKR"},
             {"blank-in-name", "a b.qkr"},
             {"quoted", "\"r.qkr\""},
             {"short", "s.qkr"},
             {"folder", "d.qkr"},
             {"through-the-folder", "d.qkr/../r.qkr"},
             {"missing", "missing.qkr"},
             {"analyser-file", "r.qvr"},
             {"two-arguments", std::string("r.qkr\0second", 12)},
             {"lone-quote", "\""},
             {"blank", " "}})
        Seed("rekvar_command_line_fuzz", name, line);
}

void Texts(const fs::path& source)
{
    // Reads a whole file as bytes. A missing file gives an empty string, so its seed is still
    // written without that part.
    auto slurp = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Uses the same sections as the SysSet.ini that FuzzSupport writes, with LF line ends; the
    // Rekvar settings below use CRLF.
    const std::string settings =
        "[CommPort]\nPort=2\n[CommBaudrate]\nBaudrate=7\n[CommAddress]\nAddress=1\n[WaveColor]\nBackground=0\n"
        "Scale=16777215\nVoltage=255\nCurrent=65280\nPower=16711680\n[Theme]\nSkinIndex=19\n[Pen]\nWidth=1\n"
        "[Language]\nLanguage=2\n[PowerDisplay]\nOpen=1\n[Print]\nProject=P\nOrganization=O\nOperator=A\n";
    for (const char* lang : {"Language_EN.ini", "Language_CN.ini"}) {
        const std::string text = slurp(source / "data" / "Language" / lang);
        // The settings text, one zero byte, then the language file, so one input carries both
        // texts.
        Seed("ovindra_settings_fuzz", lang, settings + std::string(1, '\0') + text);
        Seed("ini_fuzz", lang, text);
    }
    // Out-of-range and non-numeric values, with an empty part after the zero byte.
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
    // One seed for each file in Rekvar's Language folder: settings, language, parameter and unit
    // texts, each separated by a zero byte.
    for (const auto& entry : fs::directory_iterator(rekvar / "Language"))
        Seed("rekvar_settings_fuzz", entry.path().filename().string(),
             rekvarSettings + zero + slurp(entry.path()) + zero + slurp(rekvar / "Parameter.txt") + zero +
                 slurp(rekvar / "Unit.txt"));
    // The same four-part shape: the second part is empty, the third is "one quantity" and the
    // fourth is empty.
    Seed("rekvar_settings_fuzz", "bad-values",
         "[Language]\nLanguage=x\n[RegisterAddress]\nChA=-5\nChB=99999\n[Switch]\nChA=0\n[Mode]\nMode=q\n" + zero +
             zero + "one quantity" + zero);
    // Covers leading non-ASCII bytes before a comment, section and key names padded with blanks,
    // double and single quotes, the same section again in another case, and a header with no
    // closing bracket.
    Seed("ini_fuzz", "rules",
         "\xEF\xBB\xBF; comment\r\n[ Sec ]\r\n Key = \" quoted \" \r\nother='x'\r\n\r\n[sec]\r\nkey=second\r\n[x\r\nk=v");
    // The length is given explicitly because the text holds zero bytes that a plain literal would
    // stop at.
    Seed("ini_fuzz", "utf16", std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0v\0", 16));
}

}  // namespace

int main(int argc, char** argv)
{
    // OUTDIR receives every seed, and SOURCEDIR is read only by Texts for the language and Rekvar
    // files.
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_make_corpus OUTDIR SOURCEDIR\n");
        return 2;
    }
    // Set before any seed function runs, since every Seed call joins it with the target's name.
    gOut = argv[1];
    Replies();
    RekvarReplies();
    Files();
    RekvarFiles();
    Texts(argv[2]);
    return 0;
}
