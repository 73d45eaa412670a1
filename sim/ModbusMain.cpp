// modbus-sim: serves the simulated Modbus slaves on $DIR/COMn until SIGINT,
// SIGTERM or SIGHUP.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "sim/ModbusSim.h"
#include "sim/StopSignals.h"

namespace {

// Kept in step with the option and fault parsing below. The fault kinds listed match the names
// accepted by Fault.
const char* kUsage =
    "usage: modbus-sim --ports DIR --com N [--slaves 1,2,3] [--registers 130] [--log FILE] [--pnp ID]\n"
    "                  [--frozen] [--value SLAVE:INDEX:VALUE]... [--fault KIND[,key=value]...]...\n"
    "                  [--faults SECONDS]\n"
    "  --value pins one float of one slave (VALUE may be nan, inf, -inf or any number)\n"
    "  --fault KIND: no-reply, delay, bad-crc, exception, split, merged, garbage, silence, vanish,\n"
    "          busy, together\n"
    "          keys: slave=N (0: any), count=N (-1: always), pause=MS, spread=MS (random extra delay),\n"
    "          percent=N (chance per reply), at=BYTES (split), code=N (exception)\n"
    "          e.g. --fault delay,slave=2,count=-1,pause=1500\n"
    "  --faults: every SECONDS, one reply goes wrong (lost, bad CRC, split, merged, after garbage or late)\n";

// Always exits with status 2. An empty problem prints only the usage text, which is how --help is
// served.
[[noreturn]] void Usage(const std::string& problem)
{
    if (!problem.empty())
        std::fprintf(stderr, "modbus-sim: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    std::exit(2);
}

// The whole text must be a base-10 number within [low, high] inclusive. Empty text, trailing
// characters ("12x") or a value out of bounds end the program through Usage. A value too large for
// strtol becomes LONG_MAX, which then fails the high bound.
long Whole(const std::string& what, const std::string& text, long low, long high)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < low || v > high)
        Usage("bad value for " + what + ": " + text);
    return v;
}

// Always returns at least one part, and empty fields are kept. "1,,2" gives "1", "", "2", and
// empty text gives a single empty part. When find returns npos, substr takes the rest of the text.
std::vector<std::string> SplitAt(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Each address must be 1 to 247, and an empty field is refused by Whole. Duplicates pass here and
// are refused later by Start.
std::vector<int> Slaves(const std::string& text)
{
    std::vector<int> slaves;
    for (const std::string& s : SplitAt(text, ','))
        slaves.push_back(static_cast<int>(Whole("--slaves", s, 1, 247)));
    return slaves;
}

// The first comma field names the kind, and the rest are key=value pairs. A key given twice keeps
// its last value. A key without '=' gets an empty value, which Whole refuses.
sim::ModbusFault Fault(const std::string& text)
{
    static const struct {
        const char* name;
        sim::ModbusFaultKind kind;
    } kinds[] = {
        {"no-reply", sim::ModbusFaultKind::NoReply}, {"delay", sim::ModbusFaultKind::Delay},
        {"bad-crc", sim::ModbusFaultKind::BadCrc},   {"exception", sim::ModbusFaultKind::Exception},
        {"split", sim::ModbusFaultKind::Split},      {"merged", sim::ModbusFaultKind::Merged},
        {"garbage", sim::ModbusFaultKind::Garbage},  {"silence", sim::ModbusFaultKind::Silence},
        {"vanish", sim::ModbusFaultKind::Vanish},    {"busy", sim::ModbusFaultKind::Busy},
        {"together", sim::ModbusFaultKind::Together},
    };
    const std::vector<std::string> parts = SplitAt(text, ',');
    // The initial kind is only a placeholder; it is replaced when the name matches, and otherwise
    // Usage exits.
    sim::ModbusFault f{sim::ModbusFaultKind::NoReply};
    bool known = false;
    for (const auto& k : kinds)
        if (parts[0] == k.name) {
            f.kind = k.kind;
            known = true;
        }
    if (!known)
        Usage("unknown fault " + parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::size_t eq = parts[i].find('=');
        const std::string key = parts[i].substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : parts[i].substr(eq + 1);
        if (key == "slave") f.slave = static_cast<int>(Whole("slave", value, 0, 247));
        else if (key == "count") f.count = static_cast<int>(Whole("count", value, -1, 1000000));
        else if (key == "pause") f.pause = std::chrono::milliseconds(Whole("pause", value, 0, 3600000));
        else if (key == "spread") f.spread = std::chrono::milliseconds(Whole("spread", value, 0, 3600000));
        else if (key == "percent") f.percent = static_cast<int>(Whole("percent", value, 0, 100));
        else if (key == "at") f.splitAt = static_cast<std::size_t>(Whole("at", value, 0, 300));
        else if (key == "code") f.exceptionCode = static_cast<uint8_t>(Whole("code", value, 1, 11));
        else Usage("unknown fault key " + key);
    }
    // A count of 0 is refused: -1 means always, and any positive count is spent one reply at a
    // time.
    if (f.count == 0)
        Usage("a fault's count must not be 0");
    return f;
}

struct PinnedValue {
    int slave;
    int index;
    float value;
};

// Exactly three colon-separated fields are required, so "1:2" and "1:2:3:4" are both refused.
// strtof accepts nan, inf and -inf, so these can be pinned like any number.
PinnedValue Pin(const std::string& text)
{
    const std::vector<std::string> parts = SplitAt(text, ':');
    if (parts.size() != 3)
        Usage("--value needs SLAVE:INDEX:VALUE: " + text);
    char* end = nullptr;
    const float v = std::strtof(parts[2].c_str(), &end);
    if (parts[2].empty() || *end != '\0')
        Usage("not a number for --value: " + parts[2]);
    return {static_cast<int>(Whole("--value slave", parts[0], 1, 247)),
            static_cast<int>(Whole("--value index", parts[1], 0, 32767)), v};
}

}  // namespace

// Options are read from left to right. For single-valued options the last one given wins, while
// --value and --fault accumulate in the order given.
int main(int argc, char** argv)
{
    sim::ModbusSimOptions options;
    std::vector<sim::ModbusFault> faults;
    std::vector<PinnedValue> pins;
    bool frozen = false;
    bool haveCom = false;
    long faultSeconds = 0;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i past the value, so a value that looks like an option is not parsed again as
        // one.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--ports") options.portsDir = value();
        else if (arg == "--com") { options.com = static_cast<int>(Whole("--com", value(), 1, 255)); haveCom = true; }
        else if (arg == "--slaves") options.slaves = Slaves(value());
        else if (arg == "--registers") options.registers = static_cast<int>(Whole("--registers", value(), 1, 65535));
        else if (arg == "--log") options.logFile = value();
        else if (arg == "--pnp") options.pnpId = value();
        else if (arg == "--frozen") frozen = true;
        else if (arg == "--value") pins.push_back(Pin(value()));
        else if (arg == "--fault") faults.push_back(Fault(value()));
        else if (arg == "--faults") faultSeconds = Whole("--faults", value(), 1, 86400);
        else if (arg == "--help" || arg == "-h") Usage("");
        else Usage("unknown option " + arg);
    }
    if (options.portsDir.empty() || !haveCom)
        Usage("--ports and --com are required");

    // Comes before Start, which is where the serving thread is created.
    sim::BlockStopSignals();

    sim::ModbusSim slaves(options);
    slaves.SetFrozen(frozen);
    // Pins and faults are applied before Start. These calls only change state under the mutex, and
    // Wake does nothing while its descriptor is still -1.
    for (const PinnedValue& p : pins)
        slaves.SetValue(p.slave, p.index, p.value);
    for (const sim::ModbusFault& f : faults)
        slaves.InjectFault(f);
    std::string error;
    if (!slaves.Start(&error)) {
        std::fprintf(stderr, "modbus-sim: %s\n", error.c_str());
        return 1;
    }
    // Flushed at once, so a process reading this output learns the port is ready without waiting
    // for a buffer to fill.
    std::printf("ready COM%d\n", options.com);
    std::fflush(stdout);

    // With --faults, the kinds a user's cable and slaves give now and then,
    // in turn, each on one reply of any slave, until a stop signal comes.
    const sim::ModbusFaultKind kinds[] = {sim::ModbusFaultKind::NoReply, sim::ModbusFaultKind::BadCrc,
                                          sim::ModbusFaultKind::Split,   sim::ModbusFaultKind::Merged,
                                          sim::ModbusFaultKind::Garbage, sim::ModbusFaultKind::Delay};
    sim::ServeUntilStopped(faultSeconds, [&](std::size_t n) {
        // Call n gets kinds[(n - 1) % 6]. Call 1 gives NoReply, call 3 Split, and call 7 starts
        // again at NoReply. Each fault has no slave or count set here, so the other fields keep
        // their defaults.
        sim::ModbusFault fault{kinds[(n - 1) % std::size(kinds)]};
        // Split is given a 5 ms pause between its two halves. The other kinds keep their default
        // pause.
        if (fault.kind == sim::ModbusFaultKind::Split) fault.pause = std::chrono::milliseconds(5);
        slaves.InjectFault(fault);
    });
    slaves.Stop();
    return 0;
}
