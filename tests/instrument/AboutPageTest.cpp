// The about page: its fixed texts, the home-page address that a click opens
// in the desktop's browser, and the name's artwork with its transparency.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "analyser/Unit_About.h"
#include "platform/Controls.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"
#include "platform/Snapshot.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UserInput.h"

using ovindra::TFrame_About;

namespace {

// Each test gets a fresh 1040 by 680 form hosting one about frame. The document opener is swapped
// for one that records each address asked for and reports success. TearDown removes it again,
// because it captures this and would otherwise write into a destroyed fixture.
class AboutPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        form->SetBounds(0, 0, 1040, 680);
        page = new TFrame_About(form.get());
        page->SetParent(form.get());
        platform::SetDocumentOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override { platform::SetDocumentOpener(nullptr); }

    std::unique_ptr<platform::TForm> form = std::make_unique<platform::TForm>(nullptr);
    TFrame_About* page = nullptr;
    std::vector<std::string> opened;
    // Message boxes the page raises are read back from this responder's Shown list.
    testsupport::ScriptedResponder responder;
};

}  // namespace

TEST_F(AboutPage, ShowsTheVersionTexts)
{
    EXPECT_EQ(page->sLabel1->Caption(),
              "Version Title : TLM7402 Applications\r\n\r\n"
              "Date of publication: 2017_12_08\r\n\r\n"
              "Version Number : Ovindra_V3.0");
    EXPECT_EQ(page->sLabel2->Caption(), ovindra::kHomePage);
    // An rfind starting at position 0 can only match at 0, so this is a prefix check.
    EXPECT_EQ(std::string(ovindra::kHomePage).rfind("https://", 0), 0u);
    EXPECT_EQ(page->sLabel2->Cursor(), platform::crHandPoint);
}

namespace {

// The runs of rows of a picture that hold dark pixels (text), as [top, bottom)
// pairs.
std::vector<std::pair<int, int>> InkRows(platform::TBitmap& picture)
{
    // A row counts as ink when any pixel has R+G+B below 384, an average below 128. A dark row
    // directly below the current run extends it, and any other dark row starts a new run. For
    // example, dark rows 3, 4, 5 and 9 give {3,6} and {9,10}.
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < picture.Height(); ++y) {
        bool ink = false;
        // Scanning a row stops at its first dark pixel.
        for (int x = 0; x < picture.Width() && !ink; ++x) {
            const platform::TColor c = picture.Canvas().Pixel(x, y);
            ink = platform::GetRValue(c) + platform::GetGValue(c) + platform::GetBValue(c) < 3 * 128;
        }
        if (!ink) continue;
        if (!runs.empty() && runs.back().second == y)
            runs.back().second = y + 1;
        else
            runs.push_back({y, y + 1});
    }
    return runs;
}

}  // namespace

// The version texts are shown whole: each of the three lines as tall on the
// page as the same text drawn on its own, none cut at the label's edge.
TEST_F(AboutPage, TheVersionLinesAreShownWhole)
{
    testsupport::ShowForm(*form);
    platform::TBitmap shown;
    platform::Snapshot(*page->sLabel1, shown);
    const auto runs = InkRows(shown);
    // The blank lines between the caption's three lines leave gaps, so exactly one run per line is
    // expected.
    ASSERT_EQ(runs.size(), 3u);
    // A run ending at the bitmap's height would mean the last line is clipped at the bottom.
    EXPECT_LT(runs.back().second, shown.Height()) << "the last line reaches the label's edge";

    const char* lines[3] = {"Version Title : TLM7402 Applications", "Date of publication: 2017_12_08",
                            "Version Number : Ovindra_V3.0"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i]);
        // The reference is drawn black on white in the label's font, offset by 10 pixels so no
        // part of the glyphs is cut off.
        platform::TBitmap alone(500, 60);
        alone.Canvas().Brush().SetColor(platform::clWhite);
        alone.Canvas().FillRect(platform::Rect(0, 0, 500, 60));
        alone.Canvas().Font().Assign(page->sLabel1->Font());
        alone.Canvas().Font().SetColor(platform::clBlack);
        alone.Canvas().TextOut(10, 10, lines[i]);
        const auto own = InkRows(alone);
        ASSERT_EQ(own.size(), 1u);
        // Only the heights are compared, so a line cut at the label's edge shows up as a shorter
        // run.
        EXPECT_EQ(runs[i].second - runs[i].first, own[0].second - own[0].first);
    }
    // The address stays clear of the version texts.
    EXPECT_GE(page->sLabel2->Top(), page->sLabel1->Top() + page->sLabel1->Height());
}

TEST_F(AboutPage, ClickingTheAddressOpensItInTheBrowser)
{
    testsupport::ShowForm(*form);
    testsupport::UserClick(*page->sLabel2);
    EXPECT_EQ(opened, std::vector<std::string>{ovindra::kHomePage});

    // An opener that succeeds raises no message.
    EXPECT_TRUE(responder.Shown.empty());

    // A desktop without a browser: a plain message names the address and why.
    platform::SetDocumentOpener([this](const std::string& url) {
        opened.push_back(url);
        return false;
    });
    // The handler is called directly this time, after the opener has been swapped for one that
    // fails.
    page->sLabel2Click(page->sLabel2);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened.back(), ovindra::kHomePage);
    ASSERT_EQ(responder.Shown.size(), 1u);
    EXPECT_EQ(responder.Shown[0].Text,
              std::string("Cannot open \"") + ovindra::kHomePage + "\": no application on this desktop opens it.");
    EXPECT_EQ(responder.Shown[0].Flags, platform::MB_OK);
}

TEST_F(AboutPage, ArtworkIsTransparentAroundTheName)
{
    page->SetVisible(false);
    page->SetVisible(true);  // as the page tab shows it
    ASSERT_FALSE(page->Image2->Picture().Empty());
    EXPECT_TRUE(page->Image2->Transparent());

    // The embedded PNG is decoded on its own to read per-pixel alpha, and its size must match the
    // picture the page shows.
    const std::string png = ovindra::OvindraArtworkPng();
    platform::TPngImage art;
    art.LoadFromMemory(png.data(), png.size());
    EXPECT_EQ(art.Width(), page->Image2->Picture().Width());
    EXPECT_EQ(art.Height(), page->Image2->Picture().Height());
    const int w = art.Width();
    const int h = art.Height();
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 40);
    int clear = 0, solid = 0, partly = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int a = art.Alpha(x, y);
            (a == 0 ? clear : a == 255 ? solid : partly)++;
        }
    }
    EXPECT_EQ(art.Alpha(0, 0), 0) << "the corners let the page show through";
    EXPECT_EQ(art.Alpha(w - 1, h - 1), 0);
    // For a 200 by 50 artwork, more than 5000 pixels must be clear and more than 200 must be
    // solid.
    EXPECT_GT(clear, w * h / 2);
    EXPECT_GT(solid, w * h / 50) << "the name is drawn solid";
    EXPECT_GT(partly, 0) << "smoothed edges are partly transparent";
}
