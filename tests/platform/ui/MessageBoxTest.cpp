// Strings by number, format filling, and message boxes driven as a user
// would answer them.
#include "platform/ui/MessageBox.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <climits>

#include "tests/support/DialogScript.h"

namespace {

// Checks text looked up by number, text filled from a format, and message boxes that wait for an
// answer. ui::MessageBox does not return until its box is closed, so each box test first gives a
// DialogScript the action that will read the box and press a button or key. Afterwards the return
// value is compared, and where title or text matter they are read from the script's record. Each
// case makes a fresh script, so that record holds just one box.
TEST(LoadString, GivesTheTableTextOrNothing)
{
    EXPECT_EQ(ui::LoadString(206), "Name is already in use. Enter a new name.");
    EXPECT_EQ(ui::LoadString(128), "Korvane");
    EXPECT_TRUE(ui::LoadString(0).isEmpty());
    EXPECT_TRUE(ui::LoadString(999999).isEmpty());
    EXPECT_EQ(ui::ApplicationTitle(), "Korvane");
}

TEST(FormatString, FillsConversionsInOrderAndNumberedPlaceholders)
{
    struct Case {
        const char* format;
        std::vector<ui::FormatArg> args;
        const char* expected;
    };
    // In the Ping case the arguments are taken in turn: %s gives host, %lu gives 12 and ends at
    // the u, so "ms" is plain text, and %d gives 64. In "100%% of %u" the %% uses up no argument,
    // so %u gets the first one, 2. Numbered placeholders pick by position instead, so "%2 before
    // %1" puts the second argument first.
    const std::vector<Case> cases = {
        {"Fatal Error %d - %s", {800, "cannot save"}, "Fatal Error 800 - cannot save"},
        {"%s not found. Create it?", {std::string("/tmp/a b.kvt")}, "/tmp/a b.kvt not found. Create it?"},
        {"Network I/F %1 not in use.", {QString("Office")}, "Network I/F Office not in use."},
        {"%2 before %1", {"one", "two"}, "two before one"},
        {"Ping: %s Round Trip %lums TTL: %d", {"host", 12ul, 64}, "Ping: host Round Trip 12ms TTL: 64"},
        {"100%% of %u", {-1 + 3}, "100% of 2"},
        {"%x", {255}, "ff"},
        {"%d", {LLONG_MIN}, "-9223372036854775808"},
        // Missing arguments leave the conversion as it stands.
        {"%s and %s", {"only"}, "only and %s"},
        {"%3 of %1", {"a"}, "%3 of a"},
        // Text where a number was expected is shown as text; unknown
        // conversions and a trailing % stay.
        {"%d items", {"many"}, "many items"},
        {"%f %", {}, "%f %"},
        {"%-5s|", {"x"}, "%-5s|"},
        {"", {"unused"}, ""},
    };
    // The format is printed on a failure, since all cases share this one check.
    for (const Case& c : cases)
        EXPECT_EQ(ui::FormatString(QString::fromUtf8(c.format), c.args).toStdString(), c.expected) << c.format;
}

TEST(MessageBox, ReturnsTheButtonPressed)
{
    struct Case {
        unsigned buttons;
        QMessageBox::StandardButton press;
        int expected;
    };
    const Case cases[] = {
        {ui::MB_OK, QMessageBox::Ok, ui::IDOK},
        {ui::MB_OKCANCEL, QMessageBox::Ok, ui::IDOK},
        {ui::MB_OKCANCEL, QMessageBox::Cancel, ui::IDCANCEL},
        {ui::MB_YESNO, QMessageBox::Yes, ui::IDYES},
        {ui::MB_YESNO, QMessageBox::No, ui::IDNO},
        {ui::MB_RETRYCANCEL, QMessageBox::Retry, ui::IDRETRY},
        {ui::MB_RETRYCANCEL, QMessageBox::Cancel, ui::IDCANCEL},
    };
    for (const Case& c : cases) {
        // Copied out by the action, because the box no longer exists once ui::MessageBox has
        // returned.
        QMessageBox::StandardButtons shown;
        DialogScript script;
        // Capturing by reference works because the action runs inside the ui::MessageBox call
        // below, while shown and c are still alive.
        script.ExpectBox([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // A failed assertion here leaves only the lambda, not the test.
            ASSERT_NE(box, nullptr);
            shown = box->standardButtons();
            modal::PressStandardButton(box, c.press);
        });
        EXPECT_EQ(ui::MessageBox("Question?", c.buttons), c.expected) << c.buttons << " " << c.press;
        EXPECT_TRUE(shown.testFlag(c.press));
        ASSERT_EQ(script.GetSeen().size(), 1u);
        EXPECT_EQ(script.GetSeen()[0].title, "Korvane");
        EXPECT_EQ(script.GetSeen()[0].text, "Question?");
    }
}

TEST(MessageBox, EnterAnswersTheFirstButtonEscapeTheLast)
{
    struct Case {
        unsigned buttons;
        int enter;
        int escape;
    };
    // With MB_OK there is a single button, which is both first and last, so Enter and Escape both
    // give IDOK.
    const Case cases[] = {
        {ui::MB_OK, ui::IDOK, ui::IDOK},
        {ui::MB_OKCANCEL, ui::IDOK, ui::IDCANCEL},
        {ui::MB_YESNO, ui::IDYES, ui::IDNO},
        {ui::MB_RETRYCANCEL, ui::IDRETRY, ui::IDCANCEL},
    };
    for (const Case& c : cases) {
        {
            // The inner scope ends the first script before the second one is set up for the next
            // box.
            DialogScript script;
            script.ExpectBox([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
            EXPECT_EQ(ui::MessageBox("Leave?", c.buttons), c.enter) << c.buttons;
        }
        DialogScript script;
        script.ExpectBox([](QWidget* box) { modal::PressEscape(box); });
        EXPECT_EQ(ui::MessageBox("Leave?", c.buttons), c.escape) << c.buttons;
    }
}

TEST(MessageBox, StringByNumberIsFilledAndShownWithItsIcon)
{
    struct Case {
        unsigned icon;
        QMessageBox::Icon shown;
    };
    const Case cases[] = {
        {ui::MB_ICONERROR, QMessageBox::Critical},
        {ui::MB_ICONWARNING, QMessageBox::Warning},
        {ui::MB_ICONINFORMATION, QMessageBox::Information},
        {ui::MB_ICONNONE, QMessageBox::NoIcon},
    };
    for (const Case& c : cases) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        DialogScript script;
        script.ExpectBox([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            // Found by its text, mnemonic ampersand included, where the other tests name the
            // standard button.
            modal::PressButton(box, "&Yes");
        });
        // Here the string is given by number and the icon as an argument of its own; the call
        // after the loop passes ready text and puts the icon into the button value.
        EXPECT_EQ(ui::MessageBox(206, ui::MB_YESNO, c.icon), ui::IDYES);
        EXPECT_EQ(icon, c.shown);
        ASSERT_EQ(script.GetSeen().size(), 1u);
        EXPECT_EQ(script.GetSeen()[0].text, "Name is already in use. Enter a new name.");
    }

    // An icon or-ed into the button set counts too; arguments fill the text.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    DialogScript script;
    script.ExpectBox([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        modal::PressStandardButton(box, QMessageBox::Ok);
    });
    // The number 801 fills %d and "store" fills %s before the box is made, so the box gets
    // finished text.
    EXPECT_EQ(ui::MessageBox(ui::FormatString("Fatal Error %d - %s", {801, "store"}), ui::MB_OK | ui::MB_ICONERROR),
        ui::IDOK);
    EXPECT_EQ(icon, QMessageBox::Critical);
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text, "Fatal Error 801 - store");
}

// Texts carry names from the configuration and the network; one that looks
// like markup is shown as it stands.
TEST(MessageBox, ShowsTextThatLooksLikeMarkupAsItStands)
{
    // Starts as AutoText, the setting under which Qt would take such text for rich text, so the
    // PlainText expected below can come only from the box.
    Qt::TextFormat format = Qt::AutoText;
    DialogScript script;
    script.ExpectBox([&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr);
        format = box->textFormat();
        modal::PressStandardButton(box, QMessageBox::Ok);
    });
    // The last argument fills the placeholder in string 276, so the markup arrives through an
    // argument and not through the table text.
    EXPECT_EQ(ui::MessageBox(276, ui::MB_OK, ui::MB_ICONNONE, "<b>lab</b>"), ui::IDOK);
    EXPECT_EQ(format, Qt::PlainText);
    ASSERT_EQ(script.GetSeen().size(), 1u);
    EXPECT_EQ(script.GetSeen()[0].text, "Cannot resove IP address for <b>lab</b>.");
}

} // namespace
