#pragma once
// The calibration window: writes the instrument's calibration registers
// (voltage and current reference, phase correction, range delay, calibration
// lock), reads the phase correction back, and offers shortcuts to the
// instrument's default settings and to the measurement buttons. Created at
// start right after the main window; shown without blocking the main window,
// and closing it only hides it. Its texts are fixed; none comes from the
// language files.
#include <array>
#include <cstdint>
#include <string>

#include "platform/Controls.h"

namespace ovindra {

// Calibration registers, written as memory images, low byte first.
constexpr uint16_t kRegVoltageReference = 2100;  // 32-bit float
constexpr uint16_t kRegCurrentReference = 2108;  // 32-bit float
constexpr uint16_t kRegPhaseCorrection = 2116;   // 32-bit float: degrees / 360 * 0.02
constexpr uint16_t kRegCalibrationLock = 2120;   // 16-bit: the unlock word, or 0 to lock
constexpr uint16_t kRegRangeDelay = 2122;        // 16-bit: 1 calibrate, 0 clear

// The word the instrument takes on register 2120 to unlock its calibration.
// SysSet.ini may name another: [Calibration] UnlockWord= (decimal, or hex
// written "$5A3C" or "0x5A3C").
constexpr uint16_t kDefaultCalibrationUnlockWord = 0x5A3C;
inline constexpr const char* kCalibrationSection = "Calibration";
inline constexpr const char* kCalibrationUnlockKey = "UnlockWord";
// The unlock word in use: SysSet.ini's, else the default. A value that is not
// a whole number from 0 to 65535 raises EConvertError.
uint16_t CalibrationUnlockWord();

class TForm2 : public platform::TForm {
public:
    explicit TForm2(platform::TComponent* AOwner);
    ~TForm2() override;

    platform::TGroupBox* GroupBox1 = nullptr;  // voltage
    platform::TGroupBox* GroupBox2 = nullptr;  // current
    platform::TGroupBox* GroupBox3 = nullptr;  // phase
    platform::TEdit* Edit1 = nullptr;          // voltage reference
    platform::TEdit* Edit2 = nullptr;          // current reference
    platform::TEdit* Edit3 = nullptr;          // phase in degrees (or the value read back)

    // Button[n] is ButtonN (index 0 unused).
    std::array<platform::TButton*, 33> Button{};
    platform::TButton*& Button1 = Button[1];    // voltage: calibrate
    platform::TButton*& Button2 = Button[2];    // current: calibrate
    platform::TButton*& Button3 = Button[3];    // phase: calibrate
    platform::TButton*& Button4 = Button[4];    // unlock
    platform::TButton*& Button5 = Button[5];    // instrument defaults
    platform::TButton*& Button6 = Button[6];    // single measurement
    platform::TButton*& Button7 = Button[7];    // continuous measurement
    platform::TButton*& Button8 = Button[8];    // stop measuring
    platform::TButton*& Button9 = Button[9];    // phase: read back
    platform::TButton*& Button10 = Button[10];  // phase: zero
    platform::TButton*& Button11 = Button[11];  // phase: from the last measurement
    platform::TButton*& Button12 = Button[12];  // voltage presets
    platform::TButton*& Button13 = Button[13];
    platform::TButton*& Button14 = Button[14];
    platform::TButton*& Button15 = Button[15];
    platform::TButton*& Button16 = Button[16];
    platform::TButton*& Button17 = Button[17];  // current presets
    platform::TButton*& Button18 = Button[18];
    platform::TButton*& Button19 = Button[19];
    platform::TButton*& Button20 = Button[20];  // hidden current presets 20 to 26
    platform::TButton*& Button21 = Button[21];
    platform::TButton*& Button22 = Button[22];
    platform::TButton*& Button23 = Button[23];
    platform::TButton*& Button24 = Button[24];
    platform::TButton*& Button25 = Button[25];
    platform::TButton*& Button26 = Button[26];
    platform::TButton*& Button27 = Button[27];  // lock
    platform::TButton*& Button28 = Button[28];  // phase - 0.01
    platform::TButton*& Button29 = Button[29];  // phase + 0.01
    platform::TButton*& Button30 = Button[30];  // current preset
    platform::TButton*& Button31 = Button[31];  // range delay: clear
    platform::TButton*& Button32 = Button[32];  // range delay: calibrate

    // Calibration writes.
    void Button1Click(platform::TObject* Sender);
    void Button2Click(platform::TObject* Sender);
    void Button3Click(platform::TObject* Sender);
    // Voltage presets.
    void Button12Click(platform::TObject* Sender);
    void Button13Click(platform::TObject* Sender);
    void Button14Click(platform::TObject* Sender);
    void Button15Click(platform::TObject* Sender);
    void Button16Click(platform::TObject* Sender);
    // Current presets (Button17 to 26 and 30): the button's caption.
    void CurrentPresetClick(platform::TObject* Sender);
    // Phase helpers and read-back.
    void Button9Click(platform::TObject* Sender);
    void Button10Click(platform::TObject* Sender);
    void Button11Click(platform::TObject* Sender);
    void Button28Click(platform::TObject* Sender);
    void Button29Click(platform::TObject* Sender);
    // Lock and range delay.
    void Button4Click(platform::TObject* Sender);
    void Button27Click(platform::TObject* Sender);
    void Button31Click(platform::TObject* Sender);
    void Button32Click(platform::TObject* Sender);
    // Shortcuts.
    void Button5Click(platform::TObject* Sender);
    void Button6Click(platform::TObject* Sender);
    void Button7Click(platform::TObject* Sender);
    void Button8Click(platform::TObject* Sender);

private:
    void CreateControls();
};

extern TForm2* Form2;

}  // namespace ovindra
