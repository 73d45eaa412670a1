// A form of a few controls renders to a PNG picture with its texts, Latin and
// Chinese, visible.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Controls.h"
#include "platform/Snapshot.h"
#include "tests/support/UserInput.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The pixels of a rectangle of the picture that differ from its corner pixel.
int Ink(TPngImage& p, const TRect& r)
{
    const TColor back = p.Pixel(r.Left, r.Top);
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (p.Pixel(x, y) != back) ++n;
    return n;
}

// The glyph's shape: the set of inked pixels, as text.
std::string Shape(TPngImage& p, const TRect& r)
{
    const TColor back = p.Pixel(r.Left, r.Top);
    std::string s;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) s += p.Pixel(x, y) != back ? '#' : '.';
    return s;
}

}  // namespace

TEST(Snapshot, AFormRendersWithItsLatinAndChineseTexts)
{
    TForm form(nullptr);
    form.SetName("SnapshotForm");
    form.SetCaption("Snapshot");
    form.SetClientWidth(320);
    form.SetClientHeight(160);
    form.Font().SetSize(12);
    auto label = [&](int top, const std::string& text) {
        TLabel* l = new TLabel(&form);
        l->SetParent(&form);
        l->SetLeft(10);
        l->SetTop(top);
        l->SetCaption(text);
        return l;
    };
    TLabel* latin = label(10, "Voltage 230 V");
    TLabel* zhong = label(40, "中");
    TLabel* wen = label(70, "文");
    TButton* ok = CreateControl<TButton>(&form, &form, 200, 120, 100, 28);
    ok->SetCaption("关闭 / Close");
    TEdit* edit = CreateControl<TEdit>(&form, &form, 200, 10, 100, 24);
    edit->SetText("230");
    testsupport::ShowForm(form);

    const fs::path dir = fs::temp_directory_path() / ("snapshot-test-" + std::to_string(::getpid()));
    const std::vector<std::string> files = SaveFormSnapshots(dir.string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0]).filename(), "SnapshotForm.png");
    TPngImage png;
    png.LoadFromFile(files[0]);
    EXPECT_EQ(png.Width(), 320);
    EXPECT_EQ(png.Height(), 160);

    EXPECT_GT(latin->Width(), 60);
    EXPECT_GT(Ink(png, latin->BoundsRect()), 60);
    EXPECT_GT(Ink(png, ok->BoundsRect()), 60);
    EXPECT_GT(Ink(png, edit->BoundsRect()), 30);
    // Two different Chinese characters draw two different shapes (a missing
    // font would draw the same empty box for both).
    const TRect a = Bounds(zhong->Left(), zhong->Top(), 16, 16);
    const TRect b = Bounds(wen->Left(), wen->Top(), 16, 16);
    EXPECT_GT(Ink(png, a), 20);
    EXPECT_GT(Ink(png, b), 20);
    EXPECT_NE(Shape(png, a), Shape(png, b));
    // Full-width characters: as wide as they are high.
    EXPECT_GE(zhong->Width(), 14);

    // A single control alone.
    const std::string one = (dir / "label.png").string();
    SaveSnapshot(*latin, one);
    TPngImage small;
    small.LoadFromFile(one);
    EXPECT_EQ(small.Width(), latin->Width());
    fs::remove_all(dir);
}
