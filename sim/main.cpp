// analyser-sim: serves the simulated power analyser on $DIR/COMn until SIGINT
// or SIGTERM.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "sim/AnalyserSim.h"
#include "sim/StopSignals.h"

namespace {

// Printed to stderr by Usage after any problem line; the H format here is the one Harmonics
// parses.
const char* kUsage =
    "usage: analyser-sim --ports DIR --com N [--plain] [--address A] [--model M] [--log FILE]\n"
    "                    [--baud 19200|115200] [--check-speed] [--pnp ID]\n"
    "                    [--voltage V] [--current A] [--phase DEG] [--frequency HZ]\n"
    "                    [--voltage-dc V] [--current-dc A] [--voltage-harmonics H] [--current-harmonics H]\n"
    "                    [--error-bits N] [--faults SECONDS]\n"
    "  H: a comma-separated list of order:ratio[:phase], such as 3:0.05,5:0.02:90\n"
    "  --plain: an ordinary serial port (no USB id, bytes paced at the baud rate)\n"
    "  --check-speed: answer only at the line speed that matches the instrument's baud\n"
    "  --faults: every SECONDS, one reply goes wrong (lost, bad CRC, split, merged or after garbage)\n";

// Exits with status 2, apart from the status 1 of runtime failures in main; an empty problem, as
// from --help, prints only the usage text.
[[noreturn]] void Usage(const std::string& problem)
{
    if (!problem.empty())
        std::fprintf(stderr, "analyser-sim: %s\n", problem.c_str());
    std::fputs(kUsage, stderr);
    std::exit(2);
}

// Accepts only text that strtod consumes entirely: "50" passes, while "" or "50Hz" (end stops at
// 'H') ends in Usage.
double Number(const char* option, const char* text)
{
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0')
        Usage(std::string("not a number for ") + option + ": " + text);
    return v;
}

// Base 10 with low and high inclusive; "0x10" stops at 'x' and fails, and a value strtol clamps
// for overflow then fails the range check.
long Whole(const char* option, const char* text, long low, long high)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high)
        Usage(std::string("bad value for ") + option + ": " + text);
    return v;
}

// Parses each comma-separated item as order:ratio with an optional :phase, so "3:0.05,5:0.02:90"
// gives orders 3 and 5, only the second with its phase set; an empty item, as in "3:0.1,,5:0.1",
// fails sscanf.
std::vector<sim::Harmonic> Harmonics(const char* option, const std::string& text)
{
    std::vector<sim::Harmonic> list;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        sim::Harmonic h;
        int consumed = 0;
        if (std::sscanf(item.c_str(), "%d:%lf%n", &h.order, &h.ratio, &consumed) != 2)
            Usage(std::string("bad harmonic for ") + option + ": " + item);
        // %n recorded where order:ratio ended, so the character there must be ':' (a phase
        // follows) or the end of the item; "3:0.05x" is rejected.
        if (item[consumed] == ':')
            h.phaseDeg = Number(option, item.c_str() + consumed + 1);
        else if (item[consumed] != '\0')
            Usage(std::string("bad harmonic for ") + option + ": " + item);
        if (h.order < 2 || h.order > 50)
            Usage(std::string("harmonic order must be 2 to 50: ") + item);
        list.push_back(h);
        // After the last item end equals text.size(), so start passes it and the loop ends; a
        // trailing comma is thus accepted.
        start = end + 1;
    }
    return list;
}

// Local time with milliseconds (epoch milliseconds modulo 1000), then each byte as two uppercase
// hex digits, so bytes 0x01 and 0xAB append " 01 AB"; entries not valid end with " (dropped)".
std::string LogLine(const sim::FrameLogEntry& e)
{
    const auto t = std::chrono::system_clock::to_time_t(e.wallTime);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(e.wallTime.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = stamp;
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(ms));
    line += buf;
    for (uint8_t b : e.bytes) {
        std::snprintf(buf, sizeof buf, " %02X", b);
        line += buf;
    }
    if (!e.valid)
        line += " (dropped)";
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    sim::SimOptions options;
    sim::Waveform wave;
    std::string logPath;
    bool haveCom = false;
    long faultSeconds = 0;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value and moves i past it so the loop never
        // reads it as an option; a trailing "--com" ends in "--com needs a value".
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Usage(arg + " needs a value");
            return argv[++i];
        };
        // Options may come in any order and a repeated one overrides the earlier value; a harmonic
        // list is replaced, not extended.
        if (arg == "--ports") options.portsDir = value();
        else if (arg == "--com") { options.com = static_cast<int>(Whole("--com", value(), 1, 255)); haveCom = true; }
        else if (arg == "--plain") options.usbPort = false;
        else if (arg == "--address") options.address = static_cast<uint8_t>(Whole("--address", value(), 1, 255));
        else if (arg == "--model") {
            const long m = Whole("--model", value(), 0, 255);
            if (m != 5 && m != 10 && m != 20 && m != 40)
                Usage("--model must be 5, 10, 20 or 40");
            options.model = static_cast<uint8_t>(m);
        }
        else if (arg == "--log") logPath = value();
        else if (arg == "--baud") {
            const long b = Whole("--baud", value(), 0, 1000000);
            if (b != 19200 && b != 115200)
                Usage("--baud must be 19200 or 115200");
            options.baud = b == 19200 ? sim::Baud::k19200 : sim::Baud::k115200;
        }
        else if (arg == "--check-speed") options.checkLineSpeed = true;
        else if (arg == "--pnp") options.pnpId = value();
        else if (arg == "--voltage") wave.voltageRms = Number("--voltage", value());
        else if (arg == "--current") wave.currentRms = Number("--current", value());
        else if (arg == "--phase") wave.phaseDeg = Number("--phase", value());
        else if (arg == "--frequency") wave.frequency = Number("--frequency", value());
        else if (arg == "--voltage-dc") wave.voltageDc = Number("--voltage-dc", value());
        else if (arg == "--current-dc") wave.currentDc = Number("--current-dc", value());
        else if (arg == "--voltage-harmonics") wave.voltageHarmonics = Harmonics("--voltage-harmonics", value());
        else if (arg == "--current-harmonics") wave.currentHarmonics = Harmonics("--current-harmonics", value());
        else if (arg == "--error-bits") wave.errorBits = static_cast<uint8_t>(Whole("--error-bits", value(), 0, 255));
        else if (arg == "--faults") faultSeconds = Whole("--faults", value(), 1, 86400);
        else if (arg == "--help" || arg == "-h") Usage("");
        else Usage("unknown option " + arg);
    }
    // Checked after the loop, so the two required options can appear anywhere in argv.
    if (options.portsDir.empty() || !haveCom)
        Usage("--ports and --com are required");

    // The log is opened, and truncated, before the simulator exists, so an unwritable path exits
    // with status 1 before anything is served.
    FILE* log = nullptr;
    if (!logPath.empty()) {
        log = std::fopen(logPath.c_str(), "w");
        if (!log) {
            std::fprintf(stderr, "analyser-sim: cannot write %s: %s\n", logPath.c_str(), std::strerror(errno));
            return 1;
        }
    }

    // Must come before the simulator is built and started, so the threads it starts inherit the
    // block and the stop signals reach only ServeUntilStopped.
    sim::BlockStopSignals();

    sim::AnalyserSim simulator(options);
    simulator.SetWaveform(wave);
    if (log)
        simulator.SetFrameObserver([log](const sim::FrameLogEntry& e) {
            std::fprintf(log, "%s\n", LogLine(e).c_str());
            std::fflush(log);
        });
    std::string error;
    if (!simulator.Start(&error)) {
        std::fprintf(stderr, "analyser-sim: %s\n", error.c_str());
        return 1;
    }
    // Printed only after Start succeeded, and flushed so a reader of stdout sees it at once even
    // when stdout is a pipe.
    std::printf("ready COM%d\n", options.com);
    std::fflush(stdout);

    // With --faults, the kinds a user's cable and instrument give now and
    // then, in turn, until a stop signal comes.
    const sim::FaultKind kinds[] = {sim::FaultKind::NoReply, sim::FaultKind::BadCrc, sim::FaultKind::Split,
                                    sim::FaultKind::Merged, sim::FaultKind::Garbage};
    // Without --faults faultSeconds stays 0 and this only waits for a stop signal; otherwise n
    // counts from 1, so (n - 1) % 5 runs NoReply, BadCrc, Split, Merged, Garbage and fault 6 is
    // NoReply again.
    sim::ServeUntilStopped(faultSeconds, [&](std::size_t n) {
        sim::Fault fault;
        fault.kind = kinds[(n - 1) % std::size(kinds)];
        simulator.InjectFault(fault);
    });
    // Stop precedes fclose because the frame observer writes to log.
    simulator.Stop();
    if (log)
        std::fclose(log);
    return 0;
}
