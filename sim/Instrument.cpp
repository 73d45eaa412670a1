/*
 * Models the instrument's registers. Handle checks a frame's address and shape and routes it to
 * Read, Write or Record, which build a reply frame with its CRC or an exception reply. The
 * measurement is recomputed from the waveform and settings whenever either changes. Advance runs
 * before each such change, so charge and energy for the elapsed time are credited under the old
 * values. A recording holds a sampler whose packets DuePackets hands out once their time, derived
 * from the sample rate, has passed; it ends after the planned count.
 */
#include "sim/Instrument.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/Crc.h"

namespace sim {

namespace {

uint16_t BigEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t BigEndian32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
// Data written by the PC is little-endian, unlike the big-endian register and count in the frame
// header.
uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

template <typename T>
std::vector<uint8_t> ReplyOf(uint8_t addr, const T& image)
{
    // The image's bytes go out in their in-memory order.
    return ReadReply(addr, reinterpret_cast<const uint8_t*>(&image), sizeof image);
}

bool ValidSettings(const SettingsRegisters& s)
{
    // Model and FtSlopeSwitch are not checked here, because Write keeps the stored values for
    // them.
    return s.Trigger <= 4 && s.ThdArithmetic <= 1 && s.FT <= 39 && s.LockRangeSwitch <= 1 &&
           s.LockRangeVolBand < kVoltageRangeCount && s.LockRangeAmpBand < kCurrentRangeCount;
}

}  // namespace

void AppendCrc(std::vector<uint8_t>& frame)
{
    const uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
}

std::vector<uint8_t> ReadReply(uint8_t addr, const uint8_t* data, std::size_t length)
{
    std::vector<uint8_t> f;
    f.reserve(length + 5);
    f.push_back(addr);
    f.push_back(0x03);
    f.push_back(static_cast<uint8_t>(length & 0xFF));  // byte count; only its low byte fits
    f.insert(f.end(), data, data + length);
    AppendCrc(f);
    return f;
}

std::vector<uint8_t> Acknowledge(uint8_t addr, int reg)
{
    // Acknowledgements use function 0x09 and give the register low byte first, so register 0x1234
    // is sent as 0x34, 0x12.
    std::vector<uint8_t> f{addr, 0x09, 0x00, static_cast<uint8_t>(reg & 0xFF), static_cast<uint8_t>((reg >> 8) & 0xFF)};
    AppendCrc(f);
    return f;
}

std::vector<uint8_t> ExceptionReply(uint8_t addr, uint8_t function, uint8_t code)
{
    // The top bit marks an exception: a refused 0x10 write is answered with 0x90 and the code.
    std::vector<uint8_t> f{addr, static_cast<uint8_t>(function | 0x80), code};
    AppendCrc(f);
    return f;
}

Instrument::Instrument(uint8_t address, uint8_t model, Baud baud)
    : address_(address), baud_(baud), settings_(FactorySettings(model))
{
    Remeasure();
}

void Instrument::Remeasure()
{
    last_ = Measure(waveform_, settings_, integration_);
}

void Instrument::Advance(Clock::time_point now)
{
    // Time accrues only while integrating, but advancedAt_ always moves on, so a later start does
    // not count the idle time before it.
    if (integrating_) {
        double dt = std::chrono::duration<double>(now - advancedAt_).count();
        // A now earlier than the last advance adds nothing rather than subtracting.
        if (dt < 0)
            dt = 0;
        // With a stop time set, dt is cut so the total lands on it exactly. With StopTime 10, 9.5
        // s done and dt 2, only 0.5 s is added and integrating ends.
        if (settings_.StopTime > 0 && integration_.seconds + dt >= settings_.StopTime) {
            dt = std::max(0.0, settings_.StopTime - integration_.seconds);
            integrating_ = false;
        }
        integration_.seconds += dt;
        // Dividing by 3600 turns seconds into hours; the measurement used is the one in force
        // before any pending change.
        integration_.ah += last_.I_rms * dt / 3600.0;
        integration_.wh += last_.ActivePower * dt / 3600.0;
    }
    advancedAt_ = now;
}

void Instrument::SetWaveform(const Waveform& w, Clock::time_point now)
{
    Advance(now);
    waveform_ = w;
    Remeasure();
}

void Instrument::SetSettings(const SettingsRegisters& s, Clock::time_point now)
{
    Advance(now);
    settings_ = s;
    Remeasure();
}

SamplingRegisters Instrument::Measurement(Clock::time_point now)
{
    Advance(now);
    SamplingRegisters r = last_;
    // last_ holds no integration totals; the current ones are merged into a copy on each call.
    ApplyIntegration(r, integration_);
    return r;
}

InstrumentStatus Instrument::Status(Clock::time_point now)
{
    Advance(now);
    InstrumentStatus s;
    s.address = address_;
    s.baud = baud_;
    s.paused = paused_;
    s.responseSpeed = responseSpeed_;
    s.keepAlives = keepAlives_;
    s.integrating = integrating_;
    s.integration = integration_;
    s.calibrationLocked = locked_;
    s.voltageReference = voltageReference_;
    s.currentReference = currentReference_;
    s.phaseCorrection = phaseCorrection_;
    s.rangeDelay = rangeDelay_;
    s.recording = sampler_.has_value();
    s.packetsSent = packetsSent_;
    s.packetsPlanned = packetsPlanned_;
    s.samplesPerCycle = samplesPerCycle_;
    s.settings = settings_;
    return s;
}

std::optional<Reply> Instrument::Handle(const uint8_t* frame, std::size_t length, Clock::time_point now)
{
    if (length < 4)
        return std::nullopt;
    const uint8_t addr = frame[0];
    const uint8_t function = frame[1];
    // Address 0 is a broadcast. It is served only for kRegLink, and any other broadcast gets no
    // reply, not even an exception.
    const bool broadcast = addr == 0;
    if (!broadcast && addr != address_)
        return std::nullopt;
    const int reg = BigEndian16(frame + 2);

    std::optional<Reply> reply;
    if (function == 0x03 && length == 8) {
        if (broadcast && reg != kRegLink)
            return std::nullopt;
        reply = Read(addr, reg, BigEndian16(frame + 4), now);
    } else if (function == 0x03 && length == 14 && reg == kRegRecording) {
        if (broadcast)
            return std::nullopt;
        reply = Record(frame, now);
    } else if (function == 0x10 && length >= 9 && length == 9u + frame[6]) {
        if (broadcast && reg != kRegLink)
            return std::nullopt;
        reply = Write(addr, reg, frame + 7, frame[6], now);
    } else {
        if (broadcast)
            return std::nullopt;
        // Any other function or frame shape is refused with a bad-register exception.
        reply = Reply{ExceptionReply(addr, function, kExBadRegister)};
    }
    // Every reply carries the request's register, exception replies included.
    if (reply)
        reply->reg = reg;
    return reply;
}

std::optional<Reply> Instrument::Read(uint8_t addr, int reg, int count, Clock::time_point now)
{
    auto fail = [&](uint8_t code) { return Reply{ExceptionReply(addr, 0x03, code)}; };
    // A block must start at or after first and end inside it: with first 0 and 10 registers, reg 8
    // with count 2 passes, but reg 9 with count 2 fails.
    auto within = [&](int first, int registers) { return reg >= first && count >= 1 && reg + count <= first + registers; };

    if (within(kRegMeasurement, kMeasurementRegisters)) {
        const SamplingRegisters image = Measurement(now);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&image);
        // Each register is two bytes of the image, so the offset in bytes is twice the register
        // offset.
        return Reply{ReadReply(addr, bytes + 2 * (reg - kRegMeasurement), 2 * count)};
    }
    if (within(kRegSettings, kSettingsRegisters)) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&settings_);
        return Reply{ReadReply(addr, bytes + 2 * (reg - kRegSettings), 2 * count)};
    }
    if (reg == kRegPhaseCorrection && count == 2)
        return Reply{ReplyOf(addr, phaseCorrection_)};
    if (reg == kRegLink && count == 1) {
        // The link read returns the address and a baud flag: 1 for 115200, 0 otherwise.
        const uint8_t data[2] = {address_, static_cast<uint8_t>(baud_ == Baud::k115200 ? 1 : 0)};
        return Reply{ReadReply(addr, data, 2)};
    }
    // Reading the pause or resume register sets or clears paused_ as a side effect; all three
    // registers answer with the response speed.
    if ((reg == kRegResponseSpeed || reg == kRegPause || reg == kRegResume) && count == 1) {
        if (reg == kRegPause)
            paused_ = true;
        else if (reg == kRegResume)
            paused_ = false;
        return Reply{ReplyOf(addr, responseSpeed_)};
    }
    // A two-register read of the resume register counts as a keep-alive and is answered with four
    // zero bytes.
    if (reg == kRegResume && count == 2) {
        ++keepAlives_;
        const uint32_t alive = 0;
        return Reply{ReplyOf(addr, alive)};
    }
    return fail(kExBadRegister);
}

std::optional<Reply> Instrument::Write(uint8_t addr, int reg, const uint8_t* data, int length, Clock::time_point now)
{
    auto fail = [&](uint8_t code) { return Reply{ExceptionReply(addr, 0x10, code)}; };
    auto ack = [&] { return Reply{Acknowledge(addr, reg)}; };

    switch (reg) {
    case kRegIntegration:
    case kRegIntegrationNow: {
        if (length != 2)
            return fail(kExBadValue);
        const uint16_t command = Little16(data);
        // 1 starts integrating, 2 stops it and 3 zeroes the totals; any other value is refused.
        if (command < 1 || command > 3)
            return fail(kExBadValue);
        // Advancing first credits the time up to now under the old state before integrating_
        // changes.
        Advance(now);
        if (command == 1) {
            integrating_ = true;
        } else if (command == 2) {
            integrating_ = false;
        } else {
            integration_ = Integration{};
        }
        return ack();
    }
    case kRegSettings: {
        if (length != static_cast<int>(sizeof(SettingsRegisters)))
            return fail(kExBadValue);
        SettingsRegisters s;
        std::memcpy(&s, data, sizeof s);
        if (!ValidSettings(s))
            return fail(kExBadValue);
        // Model and FtSlopeSwitch cannot be written; the stored values replace whatever the PC
        // sent.
        s.Model = settings_.Model;
        s.FtSlopeSwitch = settings_.FtSlopeSwitch;
        SetSettings(s, now);
        return ack();
    }
    case kRegVoltageReference:
    case kRegCurrentReference:
    case kRegPhaseCorrection: {
        if (length != 4)
            return fail(kExBadValue);
        // The length is checked before the lock, so a wrong length gets bad-value even while
        // locked.
        if (locked_)
            return fail(kExWrongState);
        float value;
        std::memcpy(&value, data, 4);
        (reg == kRegVoltageReference ? voltageReference_ : reg == kRegCurrentReference ? currentReference_ : phaseCorrection_) = value;
        return ack();
    }
    case kRegCalibrationLock:
        if (length != 2)
            return fail(kExBadValue);
        // Any value other than kCalibrationUnlockCode locks, so writing that code is the only way
        // to unlock.
        locked_ = Little16(data) != kCalibrationUnlockCode;
        return ack();
    case kRegRangeDelay: {
        if (length != 2)
            return fail(kExBadValue);
        if (locked_)
            return fail(kExWrongState);
        const uint16_t value = Little16(data);
        if (value > 1)
            return fail(kExBadValue);
        rangeDelay_ = value;
        return ack();
    }
    case kRegLink: {
        if (length != 2 || data[0] == 0)
            return fail(kExBadValue);
        Reply r = ack();  // goes out at the old address and baud
        address_ = data[0];
        // Any nonzero second byte selects 115200; zero selects 19200.
        baud_ = data[1] != 0 ? Baud::k115200 : Baud::k19200;
        return r;
    }
    case kRegResponseSpeed: {
        if (length != 2)
            return fail(kExBadValue);
        const uint16_t value = Little16(data);
        if (value > 2)
            return fail(kExBadValue);
        responseSpeed_ = value;
        return ack();
    }
    default:
        return fail(kExBadRegister);
    }
}

std::optional<Reply> Instrument::Record(const uint8_t* frame, Clock::time_point now)
{
    // Bytes 4 and 5 give the samples per cycle, bytes 6 to 9 the point count, and bytes 10 and 11
    // the voltage and current ranges.
    const int c = BigEndian16(frame + 4);
    const uint32_t points = BigEndian32(frame + 6);
    const int uRange = frame[10];
    const int iRange = frame[11];
    if (c == 0) {  // stop request: no answer
        StopRecording();
        return std::nullopt;
    }
    // The point count must fill whole packets: three packets' worth of samples plans three
    // packets.
    if ((c != 16 && c != 32 && c != 64 && c != 128) || points == 0 || points % kPacketSamples != 0 ||
        uRange >= kVoltageRangeCount || iRange >= kCurrentRangeCount)
        return Reply{ExceptionReply(frame[0], 0x03, kExBadValue)};
    // A new recording replaces any running one and restarts the packet count and schedule from
    // now.
    sampler_.emplace(waveform_, settings_, c, uRange, iRange);
    recordStart_ = now;
    packetsSent_ = 0;
    packetsPlanned_ = points / kPacketSamples;
    samplesPerCycle_ = c;
    return Reply{ReplyOf(frame[0], sampler_->Header())};
}

void Instrument::StopRecording()
{
    sampler_.reset();
}

std::optional<Clock::time_point> Instrument::NextPacketDue() const
{
    if (!sampler_)
        return std::nullopt;
    // Packet n is due once n+1 packets' worth of samples could have been taken. At 1000 samples
    // per second and 100-sample packets, packet 0 is due 0.1 s after the start and packet 1 at 0.2
    // s.
    const double seconds = (packetsSent_ + 1.0) * kPacketSamples / sampler_->SampleRate();
    return recordStart_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::vector<Reply> Instrument::DuePackets(Clock::time_point now)
{
    std::vector<Reply> out;
    // Looping lets a late call catch up, sending every packet already due, in order.
    while (sampler_) {
        const auto due = NextPacketDue();
        if (!due || *due > now)
            break;
        Reply r{ReplyOf(address_, sampler_->Packet(packetsSent_))};
        // Each packet reply carries its index, counted from 0.
        r.packet = static_cast<int>(packetsSent_);
        out.push_back(std::move(r));
        // Once the planned count is sent, the sampler is dropped, which ends both the loop and the
        // recording.
        if (++packetsSent_ >= packetsPlanned_)
            StopRecording();
    }
    return out;
}

}  // namespace sim
