// The about page: its fixed texts, the home-page address that a click opens
// in the desktop's browser, and the name's artwork with its transparency.
#include <gtest/gtest.h>

#include <memory>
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
    EXPECT_EQ(std::string(ovindra::kHomePage).rfind("https://", 0), 0u);
    EXPECT_EQ(page->sLabel2->Cursor(), platform::crHandPoint);
}

TEST_F(AboutPage, ClickingTheAddressOpensItInTheBrowser)
{
    testsupport::ShowForm(*form);
    testsupport::UserClick(*page->sLabel2);
    EXPECT_EQ(opened, std::vector<std::string>{ovindra::kHomePage});

    EXPECT_TRUE(responder.Shown.empty());

    // A desktop without a browser: a plain message names the address and why.
    platform::SetDocumentOpener([this](const std::string& url) {
        opened.push_back(url);
        return false;
    });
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
    ASSERT_FALSE(page->Image2->Picture().Empty());
    EXPECT_TRUE(page->Image2->Transparent());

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
    EXPECT_GT(clear, w * h / 2);
    EXPECT_GT(solid, w * h / 50) << "the name is drawn solid";
    EXPECT_GT(partly, 0) << "smoothed edges are partly transparent";
}
