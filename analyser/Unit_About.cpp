#include "analyser/Unit_About.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

namespace ovindra {

using namespace platform;

namespace {

constexpr int kArtWidth = 460;
constexpr int kArtHeight = 130;

// ---------------------------------------------------------------------------
// A minimal PNG writer: 8-bit RGBA, filter 0, zlib stream of stored blocks.

uint32_t Crc32(const uint8_t* data, size_t length, uint32_t crc = 0)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::string& png, const char type[4], const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> chunk;
    PutBE32(chunk, static_cast<uint32_t>(data.size()));
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    PutBE32(chunk, Crc32(chunk.data() + 4, chunk.size() - 4));
    png.append(chunk.begin(), chunk.end());
}

// rgba: width * height pixels, 4 bytes each, not premultiplied.
std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 4 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = rgba.begin() + static_cast<ptrdiff_t>(y) * width * 4;
        raw.insert(raw.end(), row, row + width * 4);
    }

    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n & 0xFF));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n & 0xFF));
        z.push_back(static_cast<uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + n));
        at += n;
        if (last) break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(z, (b << 16) | a);

    std::vector<uint8_t> header;
    PutBE32(header, static_cast<uint32_t>(width));
    PutBE32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});

    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", {});
    return png;
}

// ---------------------------------------------------------------------------
// The artwork: a measured sine wave running through the program's name, a
// spectrum of bars at its right and the instrument's name below.

void DrawArtwork(TCanvas& c, TColor background)
{
    c.Brush().SetColor(background);
    c.FillRect(Rect(0, 0, kArtWidth, kArtHeight));

    // Spectrum bars, fading to the right.
    const int barHeights[] = {58, 22, 40, 14, 27, 9, 18, 6};
    for (int i = 0; i < 8; ++i) {
        const int x = 352 + i * 13;
        const int shade = 60 + i * 18;
        c.Brush().SetColor(RGB(shade, 150 + i * 10, 230));
        c.FillRect(Rect(x, 86 - barHeights[i], x + 9, 86));
    }

    // The waveform behind the letters.
    c.Pen().SetColor(RGB(0, 168, 150));
    c.Pen().SetWidth(3);
    for (int x = 4; x <= 340; ++x) {
        const double phase = (x - 4) / 336.0 * 2.0 * 3.14159265358979 * 1.5;
        const int y = 52 - static_cast<int>(std::lround(30 * std::sin(phase) + 6 * std::sin(3 * phase)));
        if (x == 4)
            c.MoveTo(x, y);
        else
            c.LineTo(x, y);
    }

    // The name, with a soft shadow.
    c.SetBackgroundMode(bkTransparent);
    c.Font().SetName("DejaVu Sans");
    c.Font().SetStyle({fsBold, fsItalic});
    c.Font().SetHeight(-62);
    c.Font().SetColor(RGB(150, 170, 200));
    c.TextOut(15, 9, "Ovindra");
    c.Font().SetColor(RGB(18, 52, 112));
    c.TextOut(12, 6, "Ovindra");

    // A rule and the instrument below.
    c.Brush().SetColor(RGB(0, 168, 150));
    c.FillRect(Rect(12, 92, 448, 95));
    c.SetBackgroundMode(bkTransparent);
    c.Font().SetStyle({});
    c.Font().SetHeight(-16);
    c.Font().SetColor(RGB(70, 80, 96));
    c.TextOut(14, 101, "Power analysis for the TLM7402 Zenta");
}

// Drawn once on black and once on white: where the two differ the picture is
// partly transparent, which gives each pixel's opacity and colour (4 bytes a
// pixel, not premultiplied).
std::vector<uint8_t> ArtworkPixels()
{
    TBitmap onBlack(kArtWidth, kArtHeight);
    TBitmap onWhite(kArtWidth, kArtHeight);
    DrawArtwork(onBlack.Canvas(), clBlack);
    DrawArtwork(onWhite.Canvas(), clWhite);

    std::vector<uint8_t> rgba(static_cast<size_t>(kArtWidth) * kArtHeight * 4);
    size_t i = 0;
    for (int y = 0; y < kArtHeight; ++y) {
        for (int x = 0; x < kArtWidth; ++x) {
            const TColor b = onBlack.Canvas().Pixel(x, y);
            const TColor w = onWhite.Canvas().Pixel(x, y);
            const int channels[3][2] = {{GetRValue(b), GetRValue(w)}, {GetGValue(b), GetGValue(w)},
                                        {GetBValue(b), GetBValue(w)}};
            int spread = 0;
            for (const auto& ch : channels) spread += ch[1] - ch[0];
            const int alpha = std::clamp(255 - spread / 3, 0, 255);
            for (const auto& ch : channels)
                rgba[i++] = alpha == 0 ? 0 : static_cast<uint8_t>(std::clamp(ch[0] * 255 / alpha, 0, 255));
            rgba[i++] = static_cast<uint8_t>(alpha);
        }
    }
    return rgba;
}

}  // namespace

std::string OvindraArtworkPng() { return EncodePng(kArtWidth, kArtHeight, ArtworkPixels()); }

// ---------------------------------------------------------------------------

TFrame_About::TFrame_About(TComponent* AOwner) : TFrame(AOwner)
{
    SetName("Frame_About1");
    SetBounds(0, 0, 1021, 621);

    Image2 = CreateControl<TImage>(this, this, 40, 40, kArtWidth, kArtHeight);
    Image2->SetName("Image2");
    Image2->SetTransparent(true);

    sLabel1 = CreateControl<TLabel>(this, this, 48, 200, 400, 80);
    sLabel1->SetName("sLabel1");
    sLabel1->Font().SetHeight(-15);
    sLabel1->SetCaption(
        "Version Title : TLM7402 Applications\r\n\r\n"
        "Date of publication: 2017_12_08\r\n\r\n"
        "Version Number : Ovindra_V3.0");

    sLabel2 = CreateControl<TLabel>(this, this, 48, 320, 400, 20);
    sLabel2->SetName("sLabel2");
    sLabel2->Font().SetHeight(-15);
    sLabel2->Font().SetColor(clBlue);
    sLabel2->Font().SetStyle({fsUnderline});
    sLabel2->SetCursor(crHandPoint);
    sLabel2->SetCaption(kHomePage);
    sLabel2->OnClick = [this](TObject* Sender) { sLabel2Click(Sender); };
}

void TFrame_About::SetVisible(bool value)
{
    // Most starts never show this page: its picture is drawn when it is. The
    // pixels go to the picture as they are (a PNG made only to be read back
    // would cost more than the rest of the page).
    if (value && Image2->Picture().Empty()) {
        TPngImage picture;
        picture.SetPixels(kArtWidth, kArtHeight, ArtworkPixels().data());
        Image2->Picture().Assign(picture);
    }
    TFrame::SetVisible(value);
}

void TFrame_About::sLabel2Click(TObject*)
{
    // A desktop without a browser says so instead of doing nothing.
    OpenDocumentOrSayWhy(kHomePage);
}

}  // namespace ovindra
