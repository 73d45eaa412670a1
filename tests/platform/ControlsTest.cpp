// The controls' event rules: what a change made by code fires, what a user's
// action fires, alignment, forms, and the mouse and keyboard paths.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QMenuBar>
#include <QRadioButton>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/Exceptions.h"
#include "platform/Forms.h"
#include "platform/Snapshot.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UserInput.h"

using namespace platform;
using testsupport::PumpFor;
using testsupport::PumpUntil;
using testsupport::ScriptedResponder;

namespace {

// Handlers that write what fired into one list.
struct Events {
    // Names are appended in the order the handlers ran, and tests compare the whole vector, so an
    // extra, missing or reordered event fails the check.
    std::vector<std::string> list;
    // The returned handler captures this, so it stays valid only while this Events object lives;
    // World declares ev before form, so ev is destroyed after the form that holds the handlers.
    TNotifyEvent Note(const std::string& name)
    {
        return [this, name](TObject*) { list.push_back(name); };
    }
};

// A form with one control of each kind whose changes fire events.
struct World {
    Events ev;
    // The raw control pointers below point into controls created on this form and are used only
    // while the World, and so the form, is alive.
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TEdit* edit;
    TRadioGroup* radio;
    TComboBox* combo;
    TScrollBar* scroll;
    TTrackBar* track;
    TProgressBar* progress;
    TButton* button;
    TCheckBox* check;
    TPageControl* pages;
    // Three sheets, indices 0 to 2; the tests show sheet 0 becomes the shown page when the form
    // first shows.
    TTabSheet* sheets[3];

    // Initial values are set before each handler is attached, so building the World puts nothing
    // into ev.list; only ShowForm later fires sheet0.OnShow.
    World()
    {
        TForm* f = form.get();
        f->SetClientWidth(500);
        f->SetClientHeight(400);
        // CreateControl takes the owner, the parent, then left, top, width and height, as the
        // alignment test's rectangles show; the edit starts at "1", which the equal-text case and
        // the typed "15" rely on.
        edit = CreateControl<TEdit>(f, f, 8, 8, 100, 21);
        edit->SetText("1");
        edit->OnChange = ev.Note("edit.OnChange");
        radio = CreateControl<TRadioGroup>(f, f, 8, 40, 150, 90);
        // The group gets three items and no selection of its own, so setting index 1 in a case is
        // a real change.
        for (const char* s : {"A", "B", "C"}) radio->Items().Add(s);
        radio->OnClick = ev.Note("radio.OnClick");
        combo = CreateControl<TComboBox>(f, f, 8, 140, 120, 21);
        for (const char* s : {"one", "two", "three"}) combo->Items().Add(s);
        // The combo starts on item 1, "two", which is why typing gives "twox" and why deleting
        // item 0 moves the selection to 0.
        combo->SetItemIndex(1);
        combo->OnChange = ev.Note("combo.OnChange");
        combo->OnClick = ev.Note("combo.OnClick");
        scroll = CreateControl<TScrollBar>(f, f, 8, 170, 200, 17);
        // Position 5, min 0, max 10, as scrollState renders "5/10"; the case that passes min 10
        // with max 5 expects a throw and this state unchanged.
        scroll->SetParams(5, 0, 10);
        scroll->OnChange = ev.Note("scroll.OnChange");
        track = CreateControl<TTrackBar>(f, f, 8, 190, 200, 30);
        // Max is raised before the position is set, since positions are clamped to max, as the
        // track case clamping 30 to 10 shows.
        track->SetMax(10);
        track->SetPosition(5);
        track->OnChange = ev.Note("track.OnChange");
        progress = CreateControl<TProgressBar>(f, f, 8, 225, 100, 14);
        button = CreateControl<TButton>(f, f, 220, 8, 75, 25);
        button->OnClick = ev.Note("button.OnClick");
        check = CreateControl<TCheckBox>(f, f, 220, 40, 100, 17);
        check->OnClick = ev.Note("check.OnClick");
        pages = CreateControl<TPageControl>(f, f, 220, 70, 260, 150);
        for (int i = 0; i < 3; ++i) {
            // Each sheet is owned by the form but placed into the page control by SetPageControl;
            // its OnShow name carries its index.
            sheets[i] = new TTabSheet(f);
            sheets[i]->SetCaption("Page " + std::to_string(i));
            sheets[i]->SetPageControl(pages);
            sheets[i]->OnShow = ev.Note("sheet" + std::to_string(i) + ".OnShow");
        }
        // The index is read when the handler runs, so OnChange reports the page already switched
        // to, while OnChanging reports the one being left.
        pages->OnChange = [this](TObject*) { ev.list.push_back("pages.OnChange@" + std::to_string(pages->ActivePageIndex())); };
        // allow is left as passed in, so this handler never refuses a change; the tab test
        // replaces it with one that does.
        pages->OnChanging = [this](TObject*, bool&) {
            ev.list.push_back("pages.OnChanging@" + std::to_string(pages->ActivePageIndex()));
        };
        pages->OnClick = ev.Note("pages.OnClick");
    }
};

using Strings = std::vector<std::string>;

}  // namespace

// Changes made by code fire exactly the framework's events.
TEST(ControlEvents, ChangesMadeByCode)
{
    // prepare runs before the log is cleared, so its events are not checked; only act's events are
    // compared, then state renders the result compared to expected.
    struct Case {
        const char* name;
        std::function<void(World&)> prepare;
        std::function<void(World&)> act;
        Strings events;
        std::function<std::string(World&)> state;
        std::string expected;
    };
    auto none = [](World&) {};
    auto editText = [](World& w) { return w.edit->Text(); };
    auto radioIndex = [](World& w) { return std::to_string(w.radio->ItemIndex()); };
    // Rendered as index:text, so "-1:" means no selection and an empty text, and "-1:2.5" a text
    // with no matching item.
    auto comboState = [](World& w) { return std::to_string(w.combo->ItemIndex()) + ":" + w.combo->Text(); };
    // Rendered as position/max, so both a clamped position and a changed max show up in one
    // string.
    auto scrollState = [](World& w) { return std::to_string(w.scroll->Position()) + "/" + std::to_string(w.scroll->Max()); };
    // The table's rules: setting an equal value fires nothing; the radio group clamps 5 to its
    // last index 2 and fires; the combo never fires for changes made by code, and any out-of-range
    // index leaves it at -1; the scroll bar clamps to both ends and fires only if the position
    // moves; the progress bar clamps 500 to 100 without an event; Click() from code runs OnClick
    // even on a disabled button.
    const Case cases[] = {
        {"edit text equal", none, [](World& w) { w.edit->SetText("1"); }, {}, editText, "1"},
        {"edit text different", none, [](World& w) { w.edit->SetText("2"); }, {"edit.OnChange"}, editText, "2"},
        {"edit text different then equal", none,
         [](World& w) {
             // The second equal SetText is silent, so exactly one OnChange is expected, not two.
             w.edit->SetText("25");
             w.edit->SetText("25");
         },
         {"edit.OnChange"}, editText, "25"},
        {"radio index 1", none, [](World& w) { w.radio->SetItemIndex(1); }, {"radio.OnClick"}, radioIndex, "1"},
        {"radio index 1 again", [](World& w) { w.radio->SetItemIndex(1); }, [](World& w) { w.radio->SetItemIndex(1); }, {},
         radioIndex, "1"},
        {"radio index 5 clamps to the last item", none, [](World& w) { w.radio->SetItemIndex(5); }, {"radio.OnClick"},
         radioIndex, "2"},
        {"radio index 5 when already last", [](World& w) { w.radio->SetItemIndex(2); },
         [](World& w) { w.radio->SetItemIndex(5); }, {}, radioIndex, "2"},
        {"radio index -1", [](World& w) { w.radio->SetItemIndex(1); }, [](World& w) { w.radio->SetItemIndex(-1); },
         {"radio.OnClick"}, radioIndex, "-1"},
        {"radio item replaced in place keeps the selection", [](World& w) { w.radio->SetItemIndex(1); },
         [](World& w) { w.radio->Items().SetStrings(1, "B2"); }, {},
         [](World& w) { return std::to_string(w.radio->ItemIndex()) + ":" + w.radio->Items()[1]; }, "1:B2"},
        {"radio clear and add fire nothing", [](World& w) { w.radio->SetItemIndex(1); },
         [](World& w) {
             // Clear drops the selection to -1 without OnClick, and Add selects nothing, so the
             // index stays -1.
             w.radio->Items().Clear();
             w.radio->Items().Add("X");
         },
         {}, radioIndex, "-1"},
        {"combo index in range", none, [](World& w) { w.combo->SetItemIndex(2); }, {}, comboState, "2:three"},
        {"combo index beyond the list", none, [](World& w) { w.combo->SetItemIndex(7); }, {}, comboState, "-1:"},
        {"combo index below the list", none, [](World& w) { w.combo->SetItemIndex(-5); }, {}, comboState, "-1:"},
        {"combo add keeps the selection", none, [](World& w) { w.combo->Items().Add("four"); }, {}, comboState, "1:two"},
        {"combo replacing the selected item drops it", none, [](World& w) { w.combo->Items().SetStrings(1, "2"); }, {},
         comboState, "-1:"},
        {"combo replacing another item keeps it", none, [](World& w) { w.combo->Items().SetStrings(0, "1"); }, {},
         comboState, "1:two"},
        {"combo deleting an earlier item moves it", none, [](World& w) { w.combo->Items().Delete(0); }, {}, comboState,
         "0:two"},
        {"combo assign drops the selection", none,
         [](World& w) {
             // The assigned strings equal the current ones, yet the selection is still dropped:
             // Assign does not compare content.
             TStringList other{"one", "two", "three"};
             w.combo->Items().Assign(other);
         },
         {}, comboState, "-1:"},
        {"combo clear drops the selection", none, [](World& w) { w.combo->Items().Clear(); }, {}, comboState, "-1:"},
        // An editable box gets its text field when first shown or given a
        // text: before, after and across the show it behaves alike.
        {"combo text of its own before it is shown", none,
         [](World& w) {
             // Text set before the form is shown survives the showing; the only event is the
             // page's OnShow fired by ShowForm, not combo.OnChange.
             w.combo->SetEditText("2.5");
             testsupport::ShowForm(*w.form);
         },
         {"sheet0.OnShow"}, comboState, "-1:2.5"},
        {"combo typed into once shown", [](World& w) { testsupport::ShowForm(*w.form); },
         [](World& w) { testsupport::UserTypeInto(*w.combo, "x"); }, {"combo.OnChange"}, comboState, "-1:twox"},
        {"combo made a list takes no typing", [](World& w) {
             // Turned into a list before showing, so typed characters are ignored, no OnChange
             // fires and "1:two" stays.
             w.combo->SetStyle(csDropDownList);
             testsupport::ShowForm(*w.form);
         },
         [](World& w) { testsupport::UserTypeInto(*w.combo, "x"); }, {},
         comboState, "1:two"},
        {"scroll position beyond max", none, [](World& w) { w.scroll->SetPosition(50); }, {"scroll.OnChange"},
         scrollState, "10/10"},
        {"scroll position beyond max when at max", [](World& w) { w.scroll->SetPosition(10); },
         [](World& w) { w.scroll->SetPosition(99); }, {}, scrollState, "10/10"},
        {"scroll position below min", none, [](World& w) { w.scroll->SetPosition(-3); }, {"scroll.OnChange"},
         scrollState, "0/10"},
        {"scroll max lowered below the position", [](World& w) { w.scroll->SetPosition(8); },
         [](World& w) { w.scroll->SetMax(5); }, {"scroll.OnChange"}, scrollState, "5/5"},
        {"scroll max raised", none, [](World& w) { w.scroll->SetMax(20); }, {}, scrollState, "5/20"},
        {"scroll max below min raises", none,
         [](World& w) { EXPECT_THROW(w.scroll->SetParams(0, 10, 5), EInvalidOperation); }, {}, scrollState, "5/10"},
        {"track position beyond max", none, [](World& w) { w.track->SetPosition(30); }, {"track.OnChange"},
         [](World& w) { return std::to_string(w.track->Position()); }, "10"},
        {"progress clamps silently", none, [](World& w) { w.progress->SetPosition(500); }, {},
         [](World& w) { return std::to_string(w.progress->Position()); }, "100"},
        {"click on a disabled button", [](World& w) { w.button->SetEnabled(false); }, [](World& w) { w.button->Click(); },
         {"button.OnClick"}, [](World& w) { return std::to_string(w.button->Enabled()); }, "0"},
        {"check box checked, then checked again", none,
         [](World& w) {
             // OnClick fires for the change to checked; the second, equal SetChecked fires
             // nothing.
             w.check->SetChecked(true);
             w.check->SetChecked(true);
         },
         {"check.OnClick"}, [](World& w) { return std::to_string(w.check->Checked()); }, "1"},
        {"page selected from code on a shown form", [](World& w) { testsupport::ShowForm(*w.form); },
         [](World& w) { w.pages->SetActivePageIndex(2); }, {"sheet2.OnShow"},
         [](World& w) { return std::to_string(w.pages->ActivePageIndex()); }, "2"},
        {"captions, visibility and geometry fire nothing", none,
         [](World& w) {
             // None of these setters fires an event; the button's caption is read back only to
             // prove the calls took effect.
             w.button->SetCaption("Go");
             w.edit->SetVisible(false);
             w.combo->SetEnabled(false);
             w.scroll->SetBounds(1, 2, 30, 17);
         },
         {}, [](World& w) { return w.button->Caption(); }, "Go"},
    };
    // Each case builds a fresh World, so state and handlers from one case cannot leak into the
    // next.
    for (const Case& k : cases) {
        World w;
        k.prepare(w);
        w.ev.list.clear();
        k.act(w);
        // The case name is streamed into the failure message to tell which row failed.
        EXPECT_EQ(w.ev.list, k.events) << k.name;
        EXPECT_EQ(k.state(w), k.expected) << k.name;
    }
}

TEST(ControlEvents, SheetShownBeforeTheFormFiresOnShowWhenTheFormShows)
{
    World w;
    // A page chosen from code before the form shows fires neither the page control's events nor
    // OnShow yet.
    w.pages->SetActivePageIndex(1);
    EXPECT_EQ(w.ev.list, Strings{});
    testsupport::ShowForm(*w.form);
    // Only the chosen sheet's OnShow fires on showing; sheet 0 never becomes the shown page, so
    // its OnShow does not run.
    EXPECT_EQ(w.ev.list, Strings{"sheet1.OnShow"});
}

TEST(ControlEvents, UserTabChangeFiresChangingShowChangeInThatOrder)
{
    World w;
    testsupport::ShowForm(*w.form);
    w.ev.list.clear();
    // A user's tab choice fires OnChanging while the old index 0 is still active, then the new
    // sheet's OnShow, then OnChange at index 2, and OnClick last.
    testsupport::UserSelectTab(*w.pages, 2);
    EXPECT_EQ(w.ev.list, (Strings{"pages.OnChanging@0", "sheet2.OnShow", "pages.OnChange@2", "pages.OnClick"}));
    EXPECT_EQ(w.pages->ActivePageIndex(), 2);

    // A refused change keeps the page.
    w.pages->OnChanging = [&](TObject*, bool& allow) {
        w.ev.list.push_back("refused");
        // Setting allow to false refuses the change; the expected log holds only "refused", so a
        // refused change fires no OnShow, OnChange or OnClick either.
        allow = false;
    };
    w.ev.list.clear();
    testsupport::UserSelectTab(*w.pages, 0);
    EXPECT_EQ(w.ev.list, Strings{"refused"});
    EXPECT_EQ(w.pages->ActivePageIndex(), 2);

    // A click on the tab already shown is a click, and nothing else.
    w.ev.list.clear();
    // Choosing the tab already shown fires no OnChanging, because there is no change to allow.
    testsupport::UserSelectTab(*w.pages, 2);
    EXPECT_EQ(w.ev.list, Strings{"pages.OnClick"});
    EXPECT_EQ(w.pages->ActivePageIndex(), 2);
}

TEST(ControlEvents, UserActionsFireWhatTheUsersActionFires)
{
    World w;
    testsupport::ShowForm(*w.form);
    w.ev.list.clear();

    // A user choice fires OnClick before OnChange, unlike the silent SetItemIndex in the table.
    testsupport::UserChooseItem(*w.combo, 2);
    EXPECT_EQ(w.ev.list, (Strings{"combo.OnClick", "combo.OnChange"}));
    EXPECT_EQ(w.combo->ItemIndex(), 2);

    w.ev.list.clear();
    // The typed character is appended to "three", the text of the item just chosen, and since
    // "threex" matches no item the index drops to -1.
    testsupport::UserTypeInto(*w.combo, "x");
    EXPECT_EQ(w.ev.list, Strings{"combo.OnChange"});
    EXPECT_EQ(w.combo->ItemIndex(), -1);
    EXPECT_EQ(w.combo->Text(), "threex");

    w.ev.list.clear();
    // Coordinates 6,8 are relative to the check box and land on its box, which toggles it.
    testsupport::UserClick(*w.check, 6, 8);  // on the box
    EXPECT_EQ(w.ev.list, Strings{"check.OnClick"});
    EXPECT_TRUE(w.check->Checked());

    w.ev.list.clear();
    testsupport::UserScrollTo(*w.scroll, 7);
    EXPECT_EQ(w.ev.list, Strings{"scroll.OnChange"});
    EXPECT_EQ(w.scroll->Position(), 7);

    w.ev.list.clear();
    testsupport::UserClick(*w.button);
    EXPECT_EQ(w.ev.list, Strings{"button.OnClick"});
    // After disabling, a user click fires nothing, while Click() from code still fires OnClick, as
    // the table's disabled-button case shows.
    w.button->SetEnabled(false);
    w.ev.list.clear();
    testsupport::UserClick(*w.button);
    EXPECT_EQ(w.ev.list, Strings{});  // a disabled control ignores the user

    w.ev.list.clear();
    // The typed "5" goes after the existing "1", giving "15".
    testsupport::UserType(*w.edit, "5");
    EXPECT_EQ(w.ev.list, Strings{"edit.OnChange"});
    EXPECT_EQ(w.edit->Text(), "15");

    // Radio items stand one under the other; choosing another one clicks,
    // choosing the chosen one again does not.
    w.ev.list.clear();
    // With the group's height of 90, itemHeight is (90 - 20) / 3 = 23 by integer division.
    const int itemHeight = (w.radio->Height() - 20) / 3;
    // y = 90 - 11 - 4 = 75 lands on the third item, index 2, so this is a change and fires
    // OnClick.
    testsupport::UserClick(*w.radio, 14, w.radio->Height() - itemHeight / 2 - 4);
    EXPECT_EQ(w.ev.list, Strings{"radio.OnClick"});
    EXPECT_EQ(w.radio->ItemIndex(), 2);
    // The log is not cleared, so still holding one entry proves a click on the chosen item fires
    // no second OnClick.
    testsupport::UserClick(*w.radio, 14, w.radio->Height() - itemHeight / 2 - 4);
    EXPECT_EQ(w.ev.list, Strings{"radio.OnClick"});
}

TEST(ControlEvents, ListsMemosColourSelectorsAndLabels)
{
    auto form = std::make_unique<TForm>(nullptr);
    TMemo* memo = CreateControl<TMemo>(form.get(), form.get(), 10, 10, 100, 60);
    // The memo is hidden, but its Lines still hold the strings copied into the combo below.
    memo->SetVisible(false);
    memo->Lines().Add("800SPS");
    memo->Lines().Add("1600SPS");
    TComboBox* rates = CreateControl<TComboBox>(form.get(), form.get(), 10, 80, 100, 21);
    rates->SetStyle(csDropDownList);
    // Assign copies both lines into the list-style combo, which starts with no selection.
    rates->Items().Assign(memo->Lines());
    EXPECT_EQ(rates->Items().Count(), 2);
    EXPECT_EQ(rates->ItemIndex(), -1);
    rates->SetItemIndex(1);
    EXPECT_EQ(rates->Text(), "1600SPS");

    TListBox* units = CreateControl<TListBox>(form.get(), form.get(), 120, 10, 100, 60);
    units->Items().Add("V");
    units->Items().Add("Hz");
    // A list box, unlike the radio group, does not clamp: index 5 past the two items leaves -1.
    units->SetItemIndex(5);
    EXPECT_EQ(units->ItemIndex(), -1);
    EXPECT_EQ(units->Items()[1], "Hz");

    TColorSelect* colour = CreateControl<TColorSelect>(form.get(), form.get(), 10, 110, 100, 25);
    // The colour is set before OnChange is attached, so changes counts only the user's picks.
    colour->SetColorValue(0x010200);
    int changes = 0;
    colour->OnChange = [&](TObject*) { ++changes; };
    // The chooser is a class-wide hook: it gets the current colour by reference, may replace it,
    // and returns true to accept.
    TColorSelect::SetChooser([](TColor& c) {
        EXPECT_EQ(c, 0x010200);
        c = clRed;
        return true;
    });
    testsupport::ShowForm(*form);
    testsupport::UserClick(*colour);
    EXPECT_EQ(colour->ColorValue(), clRed);
    EXPECT_EQ(changes, 1);
    // A chooser returning false leaves the colour unchanged and fires no OnChange, so changes
    // stays 1.
    TColorSelect::SetChooser([](TColor&) { return false; });  // cancelled
    testsupport::UserClick(*colour);
    EXPECT_EQ(colour->ColorValue(), clRed);
    EXPECT_EQ(changes, 1);
    // The chooser is shared by every colour selector, so it is cleared here to keep this lambda
    // out of later tests.
    TColorSelect::SetChooser(nullptr);

    // A label keeps the colour it was given, system colours included; it is
    // as large as its caption.
    TLabel* name = new TLabel(form.get());
    name->SetParent(form.get());
    EXPECT_EQ(name->Color(), clBtnFace);  // its parent's
    name->SetColor(clHighlight);
    EXPECT_EQ(name->Color(), clHighlight);
    name->SetCaption("Channel L");
    // One line's height is measured after the caption is set, since the label sizes itself to its
    // caption.
    const int oneLine = name->Height();
    EXPECT_GT(name->Width(), 30);
    // Three lines separated by \r\n make the label exactly three one-line heights tall.
    name->SetCaption("Ovindra\r\nVersion\r\n2024");
    EXPECT_EQ(name->Height(), 3 * oneLine);
}

TEST(ControlEvents, KeyFilterSeesKeysBeforeTheyApplyAndCanDropThem)
{
    auto form = std::make_unique<TForm>(nullptr);
    TEdit* edit = CreateControl<TEdit>(form.get(), form.get(), 10, 10, 120, 21);
    edit->SetText("1");
    std::vector<std::string> log;
    // OnKeyDown gets virtual key codes: '2' is 50 and the A key is 65, while OnKeyPress gets the
    // character, 97 for 'a'.
    edit->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { log.push_back("down " + std::to_string(key)); };
    // Digits and Backspace pass; everything else is dropped.
    edit->OnKeyPress = [&](TObject*, char& key) {
        // The text is logged as it is when the key arrives, so "press 50 on '1'" shows the filter
        // runs before the character is inserted.
        log.push_back("press " + std::to_string(static_cast<unsigned char>(key)) + " on '" + edit->Text() + "'");
        // Setting key to 0 drops the character; 8 is Backspace, let through so deleting still
        // works.
        if (!(key >= '0' && key <= '9') && key != 8) key = 0;
    };
    testsupport::ShowForm(*form);

    // '2' passes and 'a' is dropped, so "1" becomes "12".
    testsupport::UserType(*edit, "2a");
    EXPECT_EQ(edit->Text(), "12");
    EXPECT_EQ(log, (Strings{"down 50", "press 50 on '1'", "down 65", "press 97 on '12'"}));

    log.clear();
    // Backspace reaches both handlers, passes the filter, and removes the '2'.
    testsupport::UserKey(*edit, VK_BACK);
    EXPECT_EQ(edit->Text(), "1");
    EXPECT_EQ(log, (Strings{"down 8", "press 8 on '12'"}));

    // Delete never reaches the filter and deletes.
    log.clear();
    // Home puts the caret before the '1' and Delete removes it; Delete produces only a key-down,
    // never a key-press.
    testsupport::UserKey(*edit, VK_HOME);
    testsupport::UserKey(*edit, VK_DELETE);
    EXPECT_EQ(edit->Text(), "");
    EXPECT_EQ(log, (Strings{"down 36", "down 46"}));

    // Ctrl+V arrives as #22; dropped, nothing is pasted.
    log.clear();
    // Ctrl+V comes as key-down 86 ('V') and key-press 22; the filter drops 22, so nothing is
    // pasted.
    testsupport::UserPaste(*edit, "3x4");
    EXPECT_EQ(log, (Strings{"down 86", "press 22 on ''"}));
    EXPECT_EQ(edit->Text(), "");

    // Let Ctrl+V through: the pasted text goes through the filter character by
    // character.
    edit->OnKeyPress = [&](TObject*, char& key) {
        if (!(key >= '0' && key <= '9') && key != 8 && key != 22) key = 0;
    };
    testsupport::UserPaste(*edit, "3x4");
    EXPECT_EQ(edit->Text(), "34");

    // A key changed by the filter is typed as changed.
    edit->OnKeyPress = [&](TObject*, char& key) {
        // The replaced character is what gets inserted, so typing 'a' appends 'b'.
        if (key == 'a') key = 'b';
    };
    testsupport::UserType(*edit, "a");
    EXPECT_EQ(edit->Text(), "34b");

    // OnKeyDown setting Key to 0 stops keys that make no character.
    edit->OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) {
        if (key == VK_DELETE) key = 0;
    };
    testsupport::UserKey(*edit, VK_HOME);
    testsupport::UserKey(*edit, VK_DELETE);
    EXPECT_EQ(edit->Text(), "34b");
}

TEST(ControlEvents, DoubleClickGivesOneClick)
{
    auto form = std::make_unique<TForm>(nullptr);
    TButton* button = CreateControl<TButton>(form.get(), form.get(), 10, 10, 80, 25);
    TSpeedButton* speed = CreateControl<TSpeedButton>(form.get(), form.get(), 100, 10, 30, 30);
    TPaintBox* box = CreateControl<TPaintBox>(form.get(), form.get(), 10, 60, 100, 60);
    std::vector<std::string> log;
    button->OnClick = [&](TObject*) { log.push_back("button click"); };
    speed->OnClick = [&](TObject*) { log.push_back("speed click"); };
    box->OnClick = [&](TObject*) { log.push_back("box click"); };
    box->OnDblClick = [&](TObject*) { log.push_back("box dblclick"); };
    box->OnMouseDown = [&](TObject*, TMouseButton, TShiftState s, int, int) {
        log.push_back(s.Contains(ssDouble) ? "box down double" : "box down");
    };
    box->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { log.push_back("box up"); };
    testsupport::ShowForm(*form);

    // A double click on a button or a speed button gives exactly one OnClick each.
    testsupport::UserDoubleClick(*button);
    testsupport::UserDoubleClick(*speed);
    EXPECT_EQ(log, (Strings{"button click", "speed click"}));

    log.clear();
    testsupport::UserDoubleClick(*box, 20, 20);
    // A paint box sees the first press as a click, then a second press carrying ssDouble that
    // fires OnDblClick and no second click.
    EXPECT_EQ(log, (Strings{"box down", "box click", "box up", "box dblclick", "box down double", "box up"}));
}

TEST(ControlEvents, APressHoldsTheMouseUntilItsRelease)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(300);
    form->SetClientHeight(200);
    TPaintBox* box = CreateControl<TPaintBox>(form.get(), form.get(), 50, 50, 100, 60);
    std::vector<std::string> log;
    // Formats entries as "name x,y" so the log shows the coordinates each handler received.
    auto at = [](const char* what, int x, int y) { return std::string(what) + " " + std::to_string(x) + "," + std::to_string(y); };
    box->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int x, int y) { log.push_back(at(b == mbLeft ? "down" : "down right", x, y)); };
    box->OnMouseMove = [&](TObject*, TShiftState s, int x, int y) { log.push_back(at(s.Contains(ssLeft) ? "drag" : "move", x, y)); };
    box->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) { log.push_back(at("up", x, y)); };
    box->OnClick = [&](TObject*) { log.push_back("click"); };
    testsupport::ShowForm(*form);

    // Dragged out to the left and above: the box keeps the mouse, with
    // negative coordinates, and no click.
    testsupport::UserPress(*box, 10, 10);
    testsupport::UserMove(*box, -15, 5, true);
    testsupport::UserRelease(*box, -20, -3);
    EXPECT_EQ(log, (Strings{"down 10,10", "drag -15,5", "up -20,-3"}));

    // A drag that ends inside clicks, before the release event.
    log.clear();
    testsupport::UserPress(*box, 10, 10);
    // 130 is past the box's width of 100, so the drag leaves it, and it comes back inside at 60,30
    // before the release.
    testsupport::UserMove(*box, 130, 10, true);
    testsupport::UserMove(*box, 60, 30, true);
    // Releasing inside fires OnClick before OnMouseUp, as the expected log orders them.
    testsupport::UserRelease(*box, 60, 30);
    EXPECT_EQ(log, (Strings{"down 10,10", "drag 130,10", "drag 60,30", "click", "up 60,30"}));

    // Moves without a button reach the box too, with enter and leave around
    // them; a right press does not click.
    box->OnMouseEnter = [&](TObject*) { log.push_back("enter"); };
    box->OnMouseLeave = [&](TObject*) { log.push_back("leave"); };
    // Moving over the form first puts the pointer outside the box, so the next move into the box
    // fires enter; the log is cleared after it.
    testsupport::UserMove(*form, 10, 10);
    log.clear();
    testsupport::UserMove(*box, 5, 6);
    // A right press is logged as "down right"; its release fires OnMouseUp but no OnClick.
    testsupport::UserPress(*box, 5, 6, mbRight);
    testsupport::UserRelease(*box, 5, 6, mbRight);
    // The box spans 50 to 150 and 50 to 110 on the form, so 250,150 is outside and fires leave.
    testsupport::UserMove(*form, 250, 150);
    EXPECT_EQ(log, (Strings{"enter", "move 5,6", "down right 5,6", "up 5,6", "leave"}));
}

TEST(ControlEvents, APanelHearsMovesOnlyOverItsOwnArea)
{
    auto form = std::make_unique<TForm>(nullptr);
    TPanel* panel = CreateControl<TPanel>(form.get(), form.get(), 10, 10, 200, 60);
    TLabel* label = new TLabel(form.get());
    label->SetParent(panel);
    label->SetAutoSize(false);
    // The label covers x 100 to 150 within the panel, so the panel's x 20 and 180 fall outside it.
    label->SetBounds(100, 10, 50, 20);
    label->SetCaption("value");
    std::vector<std::string> log;
    panel->OnMouseMove = [&](TObject*, TShiftState, int x, int y) { log.push_back("panel " + std::to_string(x)); };
    label->OnMouseMove = [&](TObject*, TShiftState, int x, int y) { log.push_back("label " + std::to_string(x)); };
    testsupport::ShowForm(*form);
    testsupport::UserMove(*panel, 20, 20);
    // Moves over the label reach only the label, in its own coordinates, and not the panel
    // beneath.
    testsupport::UserMove(*label, 5, 5);
    testsupport::UserMove(*panel, 180, 20);
    EXPECT_EQ(log, (Strings{"panel 20", "label 5", "panel 180"}));
}

TEST(ControlEvents, UserHandlerExceptionsGoToTheErrorBoxCodePathsRaise)
{
    // The responder records each message box shown while it lives, so the tests can read what the
    // error box said.
    ScriptedResponder responder;
    Application->SetTitle("Test");
    World w;
    w.button->OnClick = [](TObject*) { throw EConvertError("'x' is not a valid integer value"); };
    w.edit->OnChange = [](TObject*) { throw EInOutError("Cannot open file"); };
    testsupport::ShowForm(*w.form);

    // The exception thrown by a handler run from a user's click is shown in the error box, not
    // raised to the caller.
    testsupport::UserClick(*w.button);
    ASSERT_EQ(responder.Shown.size(), 1u);
    // The shown text ends with a period the exception's message does not have.
    EXPECT_EQ(responder.Shown[0].Text, "'x' is not a valid integer value.");

    // A change made by code hands the exception to the code that made it.
    EXPECT_THROW(w.edit->SetText("9"), EInOutError);
    EXPECT_THROW(w.button->Click(), EConvertError);
    EXPECT_EQ(responder.Shown.size(), 1u);
}

TEST(Alignment, AlignedControlsShareTheClientAreaAndFollowSizeChanges)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(600);
    form->SetClientHeight(400);
    TPanel* top = CreateControl<TPanel>(form.get(), form.get(), 0, 0, 100, 30);
    top->SetAlign(alTop);
    TStatusBar* status = CreateControl<TStatusBar>(form.get(), form.get(), 0, 0, 100, 25);
    TPanel* view = CreateControl<TPanel>(form.get(), form.get(), 0, 0, 100, 100);
    view->SetAlign(alClient);
    TPaintBox* scale = CreateControl<TPaintBox>(form.get(), view, 0, 0, 50, 10);
    scale->SetAlign(alRight);
    TPaintBox* traces = CreateControl<TPaintBox>(form.get(), view, 0, 0, 10, 10);
    traces->SetAlign(alClient);
    TScrollBar* bar = CreateControl<TScrollBar>(form.get(), view, 0, 0, 10, 17);
    bar->SetAlign(alBottom);

    // The top panel takes the full 600 width; the status bar is bottom-aligned without SetAlign
    // and takes 375 to 400, and the client panel fills 30 to 375 between them.
    EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 600, 30));
    EXPECT_EQ(status->BoundsRect(), Rect(0, 375, 600, 400));
    EXPECT_EQ(view->BoundsRect(), Rect(0, 30, 600, 375));
    // Inside the raised bevel of one pixel.
    EXPECT_EQ(bar->BoundsRect(), Rect(1, 327, 599, 344));
    // The right strip takes only the height left above the bottom bar, 599 - 50 = 549 to 599, and
    // the client box fills 1 to 549.
    EXPECT_EQ(scale->BoundsRect(), Rect(549, 1, 599, 327));
    EXPECT_EQ(traces->BoundsRect(), Rect(1, 1, 549, 327));

    // Widening the right-aligned strip narrows its neighbour at once.
    scale->SetWidth(250);
    // 599 - 250 gives the new left 349, leaving traces 349 - 1 = 348 wide.
    EXPECT_EQ(scale->BoundsRect(), Rect(349, 1, 599, 327));
    EXPECT_EQ(traces->Width(), 348);
    // Hiding it gives the room back.
    scale->SetVisible(false);
    // With the strip hidden, traces spans the whole inner width, 599 - 1 = 598.
    EXPECT_EQ(traces->Width(), 598);
    // The form's size change re-aligns everything.
    form->SetClientWidth(800);
    // A client width of 800 gives the view's inner width 798, and the status bar follows to 800.
    EXPECT_EQ(traces->Width(), 798);
    EXPECT_EQ(status->Width(), 800);
}

TEST(Forms, SizesCentringResizeAndClose)
{
    std::vector<std::string> log;
    auto form = std::make_unique<TForm>(nullptr);
    form->OnResize = [&](TObject*) { log.push_back("resize " + std::to_string(form->ClientWidth())); };
    form->OnShow = [&](TObject*) { log.push_back("show"); };
    form->SetPosition(poScreenCenter);
    form->SetWidth(1024);
    form->SetHeight(768);
    // Outer 1024 by 768 gives a client area 16 narrower and 39 lower, 1008 by 729.
    EXPECT_EQ(form->ClientWidth(), 1008);
    EXPECT_EQ(form->ClientHeight(), 729);
    EXPECT_EQ(log, Strings{});  // not before its first showing
    testsupport::ShowForm(*form);
    // Showing fires one OnResize with the current client width, then OnShow.
    EXPECT_EQ(log, (Strings{"resize 1008", "show"}));
    // The test expects a 1920 by 1080 screen: centring gives Left 448 and Top 156.
    EXPECT_EQ(form->Left(), (1920 - 1024) / 2);
    EXPECT_EQ(form->Top(), (1080 - 768) / 2);

    log.clear();
    form->SetWidth(500);
    // The second, equal width fires nothing, so one resize, 500 - 16 = 484.
    form->SetWidth(500);
    EXPECT_EQ(log, Strings{"resize 484"});
    log.clear();
    // A user resize sets the client size to 700, so the outer width is 700 + 16 = 716.
    testsupport::UserResizeWindow(*form, 700, 500);
    EXPECT_EQ(log, Strings{"resize 700"});
    EXPECT_EQ(form->Width(), 716);

    // What OnResize throws is shown; the code that resized goes on.
    {
        // The block scopes the responder, so only this resize's box is recorded.
        ScriptedResponder responder;
        form->OnResize = [](TObject*) { throw EInOutError("Cannot open file \"PenData/green.dat\""); };
        // OnResize throws, yet the width is applied and the error goes to the box rather than to
        // this caller.
        form->SetWidth(600);
        EXPECT_EQ(form->Width(), 600);
        ASSERT_EQ(responder.Shown.size(), 1u);
        EXPECT_EQ(responder.Shown[0].Text, "Cannot open file \"PenData/green.dat\"");
        // Cleared while the responder still lives, so later resizes cannot throw into an
        // unrecorded box.
        form->OnResize = nullptr;
    }

    // A form that is not the main form only hides.
    bool asked = false;
    // The handler leaves can as passed in, so the close goes ahead.
    form->OnCloseQuery = [&](TObject*, bool& can) { asked = true; };
    form->Close();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(form->Visible());
    // Closing a form that is not the main form only hides it; the application keeps running.
    EXPECT_FALSE(Application->Terminated());

    // Without a border the client area is the whole window.
    auto bare = std::make_unique<TForm>(nullptr);
    // With no border, the outer size equals the client size, 546 by 319.
    bare->SetBorderStyle(bsNone);
    bare->SetClientWidth(546);
    bare->SetClientHeight(319);
    EXPECT_EQ(bare->Width(), 546);
    EXPECT_EQ(bare->Height(), 319);
}

TEST(Forms, ClosingTheMainFormEndsTheProgramUnlessRefused)
{
    TForm* main = nullptr;
    // The form is created through Application, and the test expects it to be the main form whose
    // closing ends the program.
    Application->CreateForm(main);
    bool allow = false;
    int asked = 0;
    main->OnCloseQuery = [&](TObject*, bool& can) {
        ++asked;
        can = allow;
    };
    testsupport::ShowForm(*main);
    // The user's close asks OnCloseQuery, which refuses, so the form stays shown and the program
    // runs on.
    testsupport::UserCloseWindow(*main);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(main->Visible());
    EXPECT_FALSE(Application->Terminated());
    allow = true;
    // Close() from code asks the same question; allowed this time, it ends the program.
    main->Close();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(Application->Terminated());
}

TEST(Forms, MenusAndPopupMenus)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(400);
    form->SetClientHeight(300);
    auto* menu = new TMainMenu(form.get());
    auto* file = new TMenuItem(form.get());
    file->SetCaption("File");
    auto* open = new TMenuItem(form.get());
    open->SetCaption("Open");
    auto* line = new TMenuItem(form.get());
    // A "-" caption makes the item a separator line, as IsLine confirms.
    line->SetCaption("-");
    auto* exit = new TMenuItem(form.get());
    exit->SetCaption("exit");
    file->Add(open);
    file->Add(line);
    file->Add(exit);
    menu->Items()->Add(file);
    auto* about = new TMenuItem(form.get());
    about->SetCaption("About");
    menu->Items()->Add(about);
    // Measured before the menu is set, to compare with the client height after it.
    const int clientBefore = form->ClientHeight();
    form->SetMenu(menu);
    // The bar takes room from the client area; the window keeps its size.
    EXPECT_GT(form->MenuHeight(), 0);
    // The menu bar's height comes out of the client area rather than adding to the window.
    EXPECT_EQ(form->ClientHeight(), clientBefore - form->MenuHeight());
    EXPECT_TRUE(line->IsLine());

    std::vector<std::string> log;
    open->OnClick = [&](TObject*) { log.push_back("open"); };
    about->OnClick = [&](TObject*) { log.push_back("about"); };
    testsupport::ShowForm(*form);
    testsupport::UserChooseMenu(*open);
    testsupport::UserChooseMenu(*about);
    open->SetEnabled(false);
    // Click() runs OnClick on a disabled item; the user's choice on the next line does nothing, so
    // the log ends with a single second "open".
    open->Click();  // code runs the handler, enabled or not
    testsupport::UserChooseMenu(*open);
    EXPECT_EQ(log, (Strings{"open", "about", "open"}));

    // A menu that goes away leaves the form without one.
    delete menu;
    EXPECT_EQ(form->Menu(), nullptr);
    EXPECT_EQ(form->MenuHeight(), 0);
}

namespace {
// Finds the menu bar that holds this entry by walking the widgets associated with its native
// action; nullptr if none is a QMenuBar.
QMenuBar* BarOf(TMenuItem* entry)
{
    for (QObject* o : static_cast<QAction*>(entry->NativeAction())->associatedObjects())
        if (auto* bar = qobject_cast<QMenuBar*>(o)) return bar;
    return nullptr;
}
}  // namespace

TEST(Forms, MenuBarLaysItselfOutAgainWhenCaptionsChangeAndLinesShowNoText)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(400);
    form->SetClientHeight(300);
    auto* menu = new TMainMenu(form.get());
    std::vector<TMenuItem*> entries;
    for (const char* caption : {"File", "Options", "Run", "About"}) {
        auto* m = new TMenuItem(form.get());
        m->SetCaption(caption);
        menu->Items()->Add(m);
        entries.push_back(m);
    }
    auto* line = new TMenuItem(form.get());
    line->SetCaption("-");
    // The line goes into the File entry's submenu; the four captions are top-level bar entries.
    entries[0]->Add(line);
    form->SetMenu(menu);
    auto* panel = CreateControl<TPanel>(form.get(), form.get(), 0, 0, 10, 10);
    // A client-aligned panel fills the client area, so its height tracks what the bar leaves.
    panel->SetAlign(alClient);
    int resized = 0;
    form->OnResize = [&](TObject*) { ++resized; };
    testsupport::ShowForm(*form);
    // Looked up after showing, so the File entry's action sits on the bar.
    QMenuBar* bar = BarOf(entries[0]);
    ASSERT_NE(bar, nullptr);

    // A line is a separator without text (a style would draw its text).
    auto* lineAction = static_cast<QAction*>(line->NativeAction());
    EXPECT_TRUE(lineAction->isSeparator());
    EXPECT_TRUE(lineAction->text().isEmpty());
    EXPECT_TRUE(line->IsLine());

    // Captions in another script while the window is shown: every entry
    // stays on the bar, none behind the overflow button, and the client
    // area is what the bar leaves.
    const char* chinese[] = {"文件", "选项", "运行", "关于"};
    // The height before the caption change, so the resize check can tell whether the bar's height
    // changed.
    const int heightBefore = form->MenuHeight();
    resized = 0;
    for (size_t i = 0; i < entries.size(); ++i) entries[i]->SetCaption(chinese[i]);
    for (TMenuItem* m : entries) {
        // A non-empty geometry inside the bar's rectangle means the entry is laid out on the bar
        // itself.
        const QRect r = bar->actionGeometry(static_cast<QAction*>(m->NativeAction()));
        EXPECT_FALSE(r.isEmpty()) << m->Caption();
        EXPECT_TRUE(bar->rect().contains(r)) << m->Caption();
    }
    // The bar's tool buttons, its overflow button among them, must all be hidden once the bar lays
    // itself out again.
    for (QToolButton* b : bar->findChildren<QToolButton*>()) EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(bar->height(), form->MenuHeight());
    EXPECT_EQ(panel->Height(), form->ClientHeight());
    // OnResize must fire when, and only when, the change altered the bar's height.
    EXPECT_EQ(resized > 0, form->MenuHeight() != heightBefore);
}

TEST(ControlEvents, AClickOnTheChosenRadioItemKeepsIt)
{
    // One item (the toolkit's radio button has no sibling then) and three.
    for (int count : {1, 3}) {
        auto form = std::make_unique<TForm>(nullptr);
        auto* radio = CreateControl<TRadioGroup>(form.get(), form.get(), 8, 8, 150, 90);
        for (int i = 0; i < count; ++i) radio->Items().Add("COM" + std::to_string(i + 1));
        radio->SetItemIndex(0);
        int clicks = 0;
        radio->OnClick = [&](TObject*) { ++clicks; };
        testsupport::ShowForm(*form);
        // The group's native widget holds one QRadioButton per item, as the size check asserts.
        auto buttons = static_cast<QWidget*>(radio->NativeHandle())->findChildren<QRadioButton*>();
        ASSERT_EQ(static_cast<int>(buttons.size()), count);
        // Clicking the button already checked keeps it checked and index 0, and fires no OnClick.
        buttons[0]->click();
        EXPECT_EQ(radio->ItemIndex(), 0) << count;
        EXPECT_TRUE(buttons[0]->isChecked()) << count;
        EXPECT_EQ(clicks, 0) << count;
        // With one item there is no other button to click.
        if (count == 1) continue;
        // Clicking the third button selects index 2, unchecks the first, and fires OnClick once.
        buttons[2]->click();
        EXPECT_EQ(radio->ItemIndex(), 2);
        EXPECT_FALSE(buttons[0]->isChecked());
        EXPECT_EQ(clicks, 1);
    }
}

TEST(StatusBar, PanelsTextsAndAControlOverAPanel)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(900);
    form->SetClientHeight(300);
    TStatusBar* bar = CreateControl<TStatusBar>(form.get(), form.get(), 0, 0, 0, 25);
    // Five panels, 100, 120, 220, 250 and 100 wide, indices 0 to 4.
    for (int w : {100, 120, 220, 250, 100}) bar->Panels().Add().SetWidth(w);
    bar->Panels()[3].SetText("Requesting");
    EXPECT_EQ(bar->Panels()[3].Text(), "Requesting");
    // Index 5 is past the last panel, so the write throws EListError.
    EXPECT_THROW(bar->Panels()[5].SetText("x"), EListError);
    // Panel 1 starts where panel 0 ends, at 100.
    EXPECT_EQ(bar->PanelRect(1).Left, 100);
    // The last panel stretches to 900 - 2 = 898 whatever width it was given.
    EXPECT_EQ(bar->PanelRect(4).Right, 900 - 2);  // the last panel takes the rest
    // Placed at 102 inside panel 1, which runs from 100 to 220, so the progress bar covers that
    // panel.
    TProgressBar* progress = CreateControl<TProgressBar>(form.get(), bar, 102, 5, 108, 14);
    progress->SetMax(5);
    progress->SetPosition(5);
    EXPECT_EQ(progress->Parent(), bar);
    EXPECT_EQ(bar->Align(), alBottom);
    // The bar is bottom-aligned without SetAlign, so its top is 300 - 25 = 275.
    EXPECT_EQ(bar->Top(), 275);
}

TEST(PaintBox, CopiesOutsidePaintShowAtOnceAndPaintOnlyCopies)
{
    ScriptedResponder responder;
    auto form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(300);
    form->SetClientHeight(200);
    TPaintBox* box = CreateControl<TPaintBox>(form.get(), form.get(), 10, 10, 120, 80);
    TBitmap picture(1920, 1080);
    picture.Canvas().Brush().SetColor(clYellow);
    picture.Canvas().FillRect(Rect(0, 0, 1920, 1080));
    int paints = 0;
    box->OnPaint = [&](TObject*) {
        ++paints;
        // Copies the whole 1920 by 1080 picture; the 120 by 80 box shows its top-left part, all
        // yellow.
        box->Canvas().CopyRect(Rect(0, 0, 1920, 1080), picture.Canvas(), Rect(0, 0, 1920, 1080));
    };
    testsupport::ShowForm(*form);
    // Painting comes through the event loop, so the test pumps until the first OnPaint runs.
    ASSERT_TRUE(PumpUntil([&] { return paints > 0; }));
    TBitmap shot;
    Snapshot(*box, shot);
    EXPECT_EQ(shot.Canvas().Pixel(60, 40), clYellow);

    // A cursor line copied in from outside a paint event is shown at once.
    TBitmap line(1, 80);
    line.Canvas().Brush().SetColor(clRed);
    line.Canvas().FillRect(Rect(0, 0, 1, 80));
    const int before = paints;
    // A one-pixel column is copied to x 30 outside any paint event; 31 stays yellow and OnPaint
    // does not run.
    box->Canvas().CopyRect(Rect(30, 0, 31, 80), line.Canvas(), Rect(0, 0, 1, 80));
    Snapshot(*box, shot);
    EXPECT_EQ(shot.Canvas().Pixel(30, 40), clRed);
    EXPECT_EQ(shot.Canvas().Pixel(31, 40), clYellow);
    EXPECT_EQ(paints, before);  // shown without running OnPaint

    // An exception in OnPaint goes to the error box.
    box->OnPaint = [](TObject*) { throw Exception("paint failed"); };
    // Invalidate makes the box repaint, so the throwing handler runs from the event loop and its
    // error reaches the box.
    box->Invalidate();
    ASSERT_TRUE(PumpUntil([&] { return !responder.Shown.empty(); }));
    EXPECT_EQ(responder.Shown[0].Text, "paint failed.");
}

TEST(ComboBox, TheDropDownListTakesTheBoxFontBeforeAndAfterItIsFirstOpened)
{
    auto form = std::make_unique<TForm>(nullptr);
    TComboBox* box = CreateControl<TComboBox>(form.get(), form.get(), 10, 10, 120, 21);
    box->SetStyle(csDropDownList);
    for (const char* s : {"800SPS", "1600SPS"}) box->Items().Add(s);
    // A negative height sets the font's pixel size, 20 here, as the expected "20 bold" shows.
    box->Font().SetHeight(-20);
    box->Font().SetStyle({fsBold});
    testsupport::ShowForm(*form);
    auto* combo = static_cast<QComboBox*>(box->NativeHandle());
    auto listFont = [&] {
        // Opening and closing the popup gives the font its list view actually uses; the first call
        // is its first opening.
        combo->showPopup();
        const QFont f = combo->view()->font();
        combo->hidePopup();
        return std::to_string(f.pixelSize()) + (f.bold() ? " bold" : "");
    };
    EXPECT_EQ(listFont(), "20 bold");
    // Changed after the list has been opened once, so the second check covers the list after its
    // first opening.
    box->Font().SetHeight(-14);
    box->Font().SetStyle({});
    EXPECT_EQ(listFont(), "14");
}

TEST(PaintBox, WhatWasDrawnStaysAndNewPixelsTakeTheBoxColourAcrossResizes)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(400);
    form->SetClientHeight(300);
    TPaintBox* plain = CreateControl<TPaintBox>(form.get(), form.get(), 200, 10, 100, 60);
    // The plain box is never drawn on, so its pixel gives the face colour the drawn box is
    // compared to.
    TPaintBox* box = CreateControl<TPaintBox>(form.get(), form.get(), 10, 10, 100, 60);
    box->Canvas().Brush().SetColor(clBlue);
    // Drawn on before the form is shown: blue over 0 to 20 by 0 to 10 and a red pixel at 5,50.
    box->Canvas().FillRect(Rect(0, 0, 20, 10));
    box->Canvas().SetPixel(5, 50, clRed);
    // Larger in another colour, before it was ever shown: the old area keeps
    // the colour it had.
    box->SetColor(clYellow);
    box->SetBounds(10, 10, 150, 90);
    testsupport::ShowForm(*form);
    TBitmap shot;
    Snapshot(*plain, shot);
    const TColor face = shot.Canvas().Pixel(50, 30);
    Snapshot(*box, shot);
    EXPECT_EQ(shot.Canvas().Pixel(10, 5), clBlue);
    EXPECT_EQ(shot.Canvas().Pixel(5, 50), clRed);
    EXPECT_EQ(shot.Canvas().Pixel(50, 30), face);
    EXPECT_EQ(shot.Canvas().Pixel(99, 59), face);
    EXPECT_EQ(shot.Canvas().Pixel(120, 30), clYellow);
    // 120,30 and 50,80 lie outside the old 100 by 60 area, so they are yellow; points inside it
    // keep the face colour.
    EXPECT_EQ(shot.Canvas().Pixel(50, 80), clYellow);

    // What a smaller size cut off comes back in the box's colour.
    box->SetBounds(10, 10, 40, 20);
    box->SetBounds(10, 10, 100, 60);
    Snapshot(*box, shot);
    EXPECT_EQ(shot.Canvas().Pixel(10, 5), clBlue);
    EXPECT_EQ(shot.Canvas().Pixel(5, 50), clYellow);
    EXPECT_EQ(shot.Canvas().Pixel(30, 15), face);
    EXPECT_EQ(shot.Canvas().Pixel(60, 15), clYellow);
}

namespace {

// The launcher's window: every point that is not on a button behaves like a
// title bar.
class CaptionEverywhere : public TForm {
public:
    using TForm::TForm;
    // Points the inherited test reports as client area are reported as caption, so a press there
    // moves the window; every other result passes through.
    int HitTest(int X, int Y) override
    {
        const int inherited = TForm::HitTest(X, Y);
        return inherited == HTCLIENT ? HTCAPTION : inherited;
    }
};

}  // namespace

TEST(Forms, APressOutsideTheButtonsDragsACaptionlessWindow)
{
    CaptionEverywhere form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetClientWidth(546);
    form.SetClientHeight(319);
    TImage* splash = CreateControl<TImage>(&form, &form, 0, 0, 546, 319);
    TBitmap art(546, 319);
    splash->Picture().Assign(art);
    TButton* close = CreateControl<TButton>(&form, &form, 440, 256, 81, 25);
    int clicks = 0;
    close->OnClick = [&](TObject*) { ++clicks; };
    int imageDowns = 0;
    splash->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++imageDowns; };
    testsupport::ShowForm(form);
    const int left = form.Left();
    const int top = form.Top();

    testsupport::UserPress(*splash, 10, 10);
    // The drag from 10,10 to 40,30 moves the window by 30 and 20, as the checks below add to its
    // old position.
    testsupport::UserMove(*splash, 40, 30, true);
    testsupport::UserRelease(*splash, 40, 30);
    EXPECT_EQ(form.Left(), left + 30);
    EXPECT_EQ(form.Top(), top + 20);
    // The press went to the window as a caption press, so the image's OnMouseDown never ran.
    EXPECT_EQ(imageDowns, 0);  // the window took the press

    // A double click there does nothing; a button still clicks.
    testsupport::UserDoubleClick(*splash, 100, 100);
    EXPECT_EQ(form.Left(), left + 30);
    // The button is not reported as client area, so it still gets its click and the window does
    // not move.
    testsupport::UserClick(*close);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(form.Left(), left + 30);
}

TEST(Bars, ToolBarsLineUpTheirButtonsAndTheControlBarFitsThem)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetClientWidth(800);
    form->SetClientHeight(500);
    TControlBar* bar = CreateControl<TControlBar>(form.get(), form.get(), 0, 0, 800, 10);
    bar->SetAlign(alTop);
    auto* pictures = new TImageList(form.get());
    pictures->SetSize(41, 41);
    TBitmap glyph(41, 41);
    glyph.Canvas().Brush().SetColor(clLime);
    glyph.Canvas().FillRect(Rect(5, 5, 36, 36));
    // The image list is 41 by 41, matching the glyph; the first Add returns index 0.
    EXPECT_EQ(pictures->Add(glyph, clBlack), 0);
    EXPECT_EQ(pictures->Count(), 1);

    TToolBar* first = CreateControl<TToolBar>(form.get(), bar, 0, 2, 10, 10);
    std::vector<TSpeedButton*> buttons;
    auto button = [&](TToolBar* tb) {
        TSpeedButton* b = CreateControl<TSpeedButton>(form.get(), tb, 0, 0, 41, 41);
        b->SetImages(pictures);
        b->SetImageIndex(0);
        buttons.push_back(b);
        return b;
    };
    button(first);
    // An 8-wide bevel between the two buttons takes room in the toolbar's row.
    TBevel* divider = CreateControl<TBevel>(form.get(), first, 0, 0, 8, 41);
    divider->SetShape(bsLeftLine);
    TSpeedButton* second = button(first);
    // The second button starts after 41 + 8 = 49.
    EXPECT_EQ(second->Left(), 49);
    // The toolbar fits its row, 41 + 8 + 41 = 90, and its height of 41.
    EXPECT_EQ(first->Width(), 90);
    EXPECT_EQ(first->Height(), 41);
    // The control bar grows to fit its toolbar, 45, four more than the toolbar's 41.
    EXPECT_EQ(bar->Height(), 45);

    TToolBar* other = CreateControl<TToolBar>(form.get(), bar, 0, 2, 10, 10);
    button(other);
    button(other);
    other->SetLeft(first->Left() + first->Width() + 4);
    // Two 41-wide buttons make the second toolbar 82 wide.
    EXPECT_EQ(other->Width(), 82);
    second->SetVisible(false);
    // Hiding the second button shrinks the row to 41 + 8 = 49; the divider still counts.
    EXPECT_EQ(first->Width(), 49);

    // Pages with their tabs at the bottom: the pages start at the top.
    TPageControl* pages = CreateControl<TPageControl>(form.get(), form.get(), 0, 0, 10, 10);
    // Client-aligned under the 45-high control bar, so its top is 45.
    pages->SetAlign(alClient);
    pages->SetTabPosition(tpBottom);
    for (const char* caption : {"    Panel    ", "    Record    ", "    Open Record    "}) {
        auto* sheet = new TTabSheet(form.get());
        sheet->SetCaption(caption);
        sheet->SetPageControl(pages);
    }
    pages->SetActivePageIndex(2);
    EXPECT_EQ(pages->Top(), 45);
    // With tabs at the bottom the page starts at the top of the control, above the tabs, so it is
    // shorter than the control.
    EXPECT_EQ(pages->Pages(2)->Top(), 0);
    EXPECT_GT(pages->Pages(2)->Height(), 350);
    EXPECT_LT(pages->Pages(2)->Height(), pages->Height());
    testsupport::ShowForm(*form);
    TBitmap shot;
    Snapshot(*buttons[0], shot);
    // 20,20 lies inside the lime square, 5 to 36, so the image list's picture is drawn on the
    // button.
    EXPECT_EQ(shot.Canvas().Pixel(20, 20), clLime);  // the picture is on the button
}

// A tool button under the pointer is drawn raised; a modal box takes the
// pointer away without a leave event, and once it is closed the button is
// drawn flat again, like one the pointer never touched.
TEST(SpeedButton, NoLongerDrawnUnderThePointerAfterAModalBox)
{
    ScriptedResponder responder;
    TForm form(nullptr);
    form.SetClientWidth(200);
    form.SetClientHeight(100);
    TSpeedButton* button = CreateControl<TSpeedButton>(&form, &form, 60, 20, 64, 52);
    button->SetCaption("Single");
    testsupport::ShowForm(form);
    // Snapshots the button and returns all its pixels, so two looks compare every pixel.
    auto look = [&] {
        TBitmap shot;
        Snapshot(*button, shot);
        std::vector<TColor> pixels;
        for (int y = 0; y < shot.Height(); ++y)
            for (int x = 0; x < shot.Width(); ++x) pixels.push_back(shot.Canvas().Pixel(x, y));
        return pixels;
    };
    // Taken before the pointer ever touched the button.
    const auto flat = look();
    testsupport::UserMove(*button, 30, 20);
    PumpFor(50);
    // The move and the pump must make the button look different, or the final check would prove
    // nothing.
    ASSERT_NE(look(), flat) << "the pointer over the button changes nothing";
    // The responder handles the message box, so this call returns and the modal box has taken the
    // pointer away.
    ShowMessage("Saved");
    PumpFor(50);
    // After the box, the button must look exactly as it did before the pointer came.
    EXPECT_EQ(look(), flat);
}
