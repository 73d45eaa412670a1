// The skin list and what choosing a skin does to the windows' colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/Controls.h"
#include "platform/ExtCtrls.h"
#include "platform/Skins.h"
#include "platform/Snapshot.h"
#include "tests/support/UserInput.h"

using namespace platform;
namespace fs = std::filesystem;

TEST(Skins, FixedBuiltInListThenTheFolderAndChoosingRestylesAtOnce)
{
    const fs::path dir = fs::temp_directory_path() / ("skins-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "Zebra.qss") << "QWidget { background: #102030; }";
    std::ofstream(dir / "Aqua Glass.qss") << "QWidget { background: #00FFFF; }";
    std::ofstream(dir / "notes.txt") << "not a skin";

    TSkinManager skins(nullptr);
    skins.SetSkinDirectory(dir.string());
    const std::vector<std::string> builtIn = TSkinManager::BuiltInSkins();
    ASSERT_GE(builtIn.size(), 20u);
    EXPECT_EQ(builtIn[19], "WLM (internal)");
    EXPECT_EQ(std::set<std::string>(builtIn.begin(), builtIn.end()).size(), builtIn.size());
    std::vector<std::string> names = skins.SkinNames();
    ASSERT_EQ(names.size(), builtIn.size() + 2);
    EXPECT_TRUE(std::equal(builtIn.begin(), builtIn.end(), names.begin()));
    EXPECT_EQ(names[builtIn.size()], "Aqua Glass");
    EXPECT_EQ(names[builtIn.size() + 1], "Zebra");

    // A shown window follows the skin at once, system colours included.
    TForm form(nullptr);
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    TPanel* panel = CreateControl<TPanel>(&form, &form, 0, 0, 200, 100);
    panel->SetBevelOuter(bvNone);
    testsupport::ShowForm(form);

    skins.SetSkinName("WLM (internal)");
    EXPECT_EQ(skins.SkinName(), "WLM (internal)");
    const TColor wlmFace = ColorToRGB(clBtnFace);
    TBitmap shot;
    Snapshot(*panel, shot);
    EXPECT_EQ(shot.Canvas().Pixel(100, 50), wlmFace);

    skins.SetSkinName("Fusion Dark (internal)");
    const TColor darkFace = ColorToRGB(clBtnFace);
    EXPECT_NE(darkFace, wlmFace);
    Snapshot(*panel, shot);
    EXPECT_EQ(shot.Canvas().Pixel(100, 50), darkFace);
    EXPECT_LT(GetRValue(ColorToRGB(clBtnFace)), 100);
    EXPECT_GT(GetRValue(ColorToRGB(clWindowText)), 200);

    // A name the manager does not offer changes nothing.
    skins.SetSkinName("No Such Skin");
    EXPECT_EQ(skins.SkinName(), "Fusion Dark (internal)");
    EXPECT_EQ(ColorToRGB(clBtnFace), darkFace);

    // Folder skins are style sheets.
    skins.SetSkinName("Zebra");
    EXPECT_EQ(skins.SkinName(), "Zebra");

    skins.SetActive(false);
    fs::remove_all(dir);
}

// Radio items whose text is in the window-text colour take the new skin's
// text colour, whether they were made before or after the skin was chosen.
TEST(Skins, RadioItemsFollowTheSkinsTextColour)
{
    TSkinManager skins(nullptr);
    skins.SetSkinName("WLM (internal)");
    TForm form(nullptr);
    form.SetClientWidth(300);
    form.SetClientHeight(120);
    TRadioGroup* group = CreateControl<TRadioGroup>(&form, &form, 0, 0, 300, 120);
    group->Items().Add("COM2         USB Serial Port");
    testsupport::ShowForm(form);

    // The brightest and the darkest pixel of the item's row.
    auto extremes = [&] {
        TBitmap shot;
        Snapshot(*group, shot);
        int light = 0, dark = 255;
        for (int x = 20; x < 290; ++x)
            for (int y = 15; y < 110; ++y) {
                const TColor c = shot.Canvas().Pixel(x, y);
                const int level = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
                light = std::max(light, level);
                dark = std::min(dark, level);
            }
        return std::pair<int, int>{light, dark};
    };
    skins.SetSkinName("Fusion Dark (internal)");
    EXPECT_GT(extremes().first, 180) << "no light text on the dark skin";
    group->Items().Add("COM3    ");
    skins.SetSkinName("Midnight (internal)");
    EXPECT_GT(extremes().first, 180) << "no light text on the dark skin";
    skins.SetSkinName("WLM (internal)");
    EXPECT_LT(extremes().second, 110) << "no dark text on the light skin";
    skins.SetActive(false);
}
