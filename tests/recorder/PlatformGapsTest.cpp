// Desktop-layer behaviour the recorder relies on: an empty progress range,
// a message box without an owner, an editable list's own text, and dates
// built from values that are no dates.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <cmath>
#include <limits>

#include "platform/Controls.h"
#include "platform/Dialogs.h"
#include "platform/SysUtils.h"

using namespace platform;

TEST(PlatformGaps, AnEmptyProgressRangeIsNeverABusyIndicator)
{
    TForm form(nullptr);
    auto* bar = CreateControl<TProgressBar>(&form, &form, 0, 0, 100, 14);
    // The maximum goes 0, 3 and back to 0, so a range that empties again after holding values must
    // still leave the native minimum below its maximum, while Position reads back the value that
    // was set.
    for (int max : {0, 3, 0}) {
        bar->SetMax(max);
        bar->SetPosition(max);
        auto* widget = static_cast<QProgressBar*>(bar->NativeHandle());
        ASSERT_NE(widget, nullptr);
        EXPECT_LT(widget->minimum(), widget->maximum()) << "max " << max;
        EXPECT_EQ(bar->Position(), max);
    }
}

TEST(PlatformGaps, AMessageBoxWithoutOwnerLeavesTheOtherWindowsUsable)
{
    TForm form(nullptr);
    form.Show();
    // This starts as a non-null value, so the final check passes only if the poll actually ran
    // while the box was open and found no modal widget.
    QWidget* modalWhileOpen = reinterpret_cast<QWidget*>(1);
    bool seen = false;
    QTimer poll;
    // MessageBox blocks, so this timer fires inside the box's own event loop; clicking Ok is what
    // lets the call return IDOK.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            seen = true;
            modalWhileOpen = QApplication::activeModalWidget();
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(20);
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", MB_OK), IDOK);
    EXPECT_TRUE(seen);
    EXPECT_EQ(modalWhileOpen, nullptr);
}

TEST(PlatformGaps, AnEditableListCanShowAnItemsTextWithoutSelectingIt)
{
    TForm form(nullptr);
    auto* box = CreateControl<TComboBox>(&form, &form, 0, 0, 100, 21);
    box->Items().Assign(std::vector<std::string>{" 0.25S", " 1 S", " 2 S"});
    // Setting the edit text alone leaves ItemIndex at -1 even though the text matches an item;
    // SetText with an item's text selects it, index 2 here.
    box->SetEditText(" 1 S");
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(box->Text(), " 1 S");
    box->SetText(" 2 S");
    EXPECT_EQ(box->ItemIndex(), 2);
}

TEST(PlatformGaps, DatesFromValuesThatAreNoDatesGiveEmptyTexts)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double t : {std::nan(""), inf, -inf, 1e300, -1e300, 2958466.0, -693595.0}) {
        EXPECT_EQ(DateTimeToStr(t), "") << t;
        EXPECT_EQ(DateToStr(t), "") << t;
        EXPECT_EQ(YearOf(t), 0) << t;
        // Every output starts at 1, so a sum of 0 shows that the call zeroed each one rather than
        // leaving it untouched.
        int y = 1, mo = 1, d = 1, h = 1, mi = 1, s = 1, ms = 1;
        DecodeDateTime(t, y, mo, d, h, mi, s, ms);
        EXPECT_EQ(y + mo + d + h + mi + s + ms, 0) << t;
    }
    // Both ends of the accepted year range still decode to their year.
    EXPECT_EQ(YearOf(EncodeDateTime(9999, 12, 31, 23, 59, 59)), 9999);
    EXPECT_EQ(YearOf(EncodeDateTime(1, 1, 1)), 1);
}
