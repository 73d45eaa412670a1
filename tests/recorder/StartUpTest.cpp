// What the user meets when Rekvar starts: the three windows, the port search,
// the main window's layout, menus and languages.
#include <gtest/gtest.h>

#include "recorder/dialogs/Communication.h"
#include "recorder/dialogs/RecSet.h"
#include "recorder/link/ModbusLink.h"
#include "tests/recorder/RekvarFixture.h"

using namespace rekvar;
using namespace rekvartest;
using testsupport::PumpUntil;

TEST_F(Rekvar, StartsOnTheDefaultPortWithItsThreeWindows)
{
    StartSim();
    StartProgram();
    ASSERT_NE(CommForm, nullptr);
    ASSERT_NE(RecSetForm, nullptr);
    EXPECT_EQ(form->PanelText(0), "Port has been opened");
    EXPECT_TRUE(form->Comm1->PortOpen());
    EXPECT_TRUE(PortListReady);
    EXPECT_EQ(CommForm->RadioGroup1->Items()[CommForm->RadioGroup1->ItemIndex()], "COM2    ");
    EXPECT_EQ(form->SeSkinPageControl1->ActivePageIndex(), 2);
    EXPECT_TRUE(responder.Shown.empty());
}
