// The real message boxes as a user answers them: every button by Space, by
// Return and by a click, in boxes with and without an owner window, and the
// main window's close question answered each way.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UserInput.h"

using namespace platform;

namespace {

enum class Press { Space, Return, Click };
void PrintTo(Press how, std::ostream* os)
{
    *os << (how == Press::Space ? "Space" : how == Press::Return ? "Return" : "Click");
}

QMessageBox* OpenBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

// The user presses the button at position index of the open box: the focus
// goes to it (as the arrow keys move it), then the key goes to it, or the
// mouse clicks it.
void Answer(QMessageBox* box, int index, Press how)
{
    // The buttons as they stand on screen, from left to right.
    QList<QAbstractButton*> row = box->buttons();
    std::sort(row.begin(), row.end(), [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
    QAbstractButton* button = row.value(index);
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    if (how == Press::Click) {
        const QPointF at(button->width() / 2.0, button->height() / 2.0);
        QMouseEvent down(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(button, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QCoreApplication::sendEvent(button, &up);
        return;
    }
    const int key = how == Press::Space ? Qt::Key_Space : Qt::Key_Return;
    const QString text = how == Press::Space ? QStringLiteral(" ") : QStringLiteral("\r");
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(button, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(button, &up);
}

// Runs fn while a watcher answers each box that opens with answer(n), n
// counting the boxes from 1.
void WithBoxesAnswered(const std::function<void(int n, QMessageBox*)>& answer, const std::function<void()>& fn)
{
    int seen = 0;
    QMessageBox* last = nullptr;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QMessageBox* box = OpenBox();
        if (!box || box == last) return;
        last = box;
        QObject::connect(box, &QObject::destroyed, [&last] { last = nullptr; });
        answer(++seen, box);
    });
    watcher.start();
    fn();
}

}  // namespace

TEST(MessageBoxKeys, SpaceOnAnyButtonAnswersAsReturnAndAClickDo)
{
    TForm owner(nullptr);
    testsupport::ShowForm(owner);
    struct Case {
        unsigned flags;
        int button;
        int answer;
    };
    const Case cases[] = {
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 0, IDYES},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 1, IDNO},
        {MB_YESNOCANCEL, 0, IDYES},
        {MB_YESNOCANCEL, 1, IDNO},
        {MB_YESNOCANCEL, 2, IDCANCEL},
        {MB_OKCANCEL, 0, IDOK},
        {MB_OKCANCEL, 1, IDCANCEL},
        {MB_OK, 0, IDOK},
    };
    for (const Case& c : cases)
        for (Press how : {Press::Space, Press::Return, Press::Click})
            for (const TComponent* o : {static_cast<const TComponent*>(&owner), static_cast<const TComponent*>(nullptr)}) {
                int got = 0;
                WithBoxesAnswered([&](int, QMessageBox* box) { Answer(box, c.button, how); },
                                  [&] { got = MessageBox(o, "Question", "Caption", c.flags); });
                EXPECT_EQ(got, c.answer) << "flags " << c.flags << " button " << c.button << " press "
                                         << static_cast<int>(how) << (o ? " owned" : " without owner");
            }
}

// File > Exit with a close question: Yes, by Space, Return or a click, ends
// the program after one question.
class CloseQuestion : public ::testing::TestWithParam<Press> {};

TEST_P(CloseQuestion, YesEndsTheProgramAfterOneQuestion)
{
    TForm* main = nullptr;
    Application->CreateForm(main);
    int asked = 0;
    main->OnCloseQuery = [&](TObject*, bool& can) {
        ++asked;
        can = MessageBox(main, "Close anyway?", "Close", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
    };
    QTimer::singleShot(0, [main] { main->Close(); });
    // A program that stays open ends here, for the checks below to say so.
    bool stayedOpen = false;
    QTimer::singleShot(20000, [&stayedOpen] {
        stayedOpen = true;
        QCoreApplication::exit(1);
    });
    WithBoxesAnswered([this](int n, QMessageBox* box) { Answer(box, n == 1 ? 0 : 1, GetParam()); },
                      [] { Application->Run(); });
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(stayedOpen);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(main->Visible());
}

INSTANTIATE_TEST_SUITE_P(Presses, CloseQuestion, ::testing::Values(Press::Space, Press::Return, Press::Click),
                         [](const ::testing::TestParamInfo<Press>& info) { return ::testing::PrintToString(info.param); });
