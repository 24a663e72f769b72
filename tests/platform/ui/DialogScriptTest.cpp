// The test helper that answers modal windows: it fills and presses what it
// is told, in order; a window that never comes, or a wrong one, fails the
// test instead of hanging it; and a window opened by an action (a box that
// a button asks) is driven too.
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/ui/MessageBox.h"
#include "tests/support/DialogScript.h"

namespace {

// A name dialog: one line edit, "OK" and "Cancel", and an "Ask" button
// that asks a question in a message box and keeps the answer.
class NameDialog : public QDialog {
public:
    NameDialog()
    {
        setWindowTitle("Name");
        auto* layout = new QVBoxLayout(this);
        m_Edit = new QLineEdit(this);
        m_Edit->setObjectName("name");
        layout->addWidget(m_Edit);
        auto* ask = new QPushButton("Ask", this);
        ask->setAutoDefault(false);
        layout->addWidget(ask);
        connect(ask, &QPushButton::clicked, this, [this] { m_Answer = ui::MessageBox("Sure?", ui::MB_YESNO); });
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    QLineEdit* m_Edit;
    int m_Answer = 0;
};

TEST(DialogScript, FillsAndPressesTheDialogItWaitsFor)
{
    struct Case {
        const char* how;
        std::function<void(QWidget*)> action;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"button text",
            [](QWidget* dialog) {
                modal::FillLineEdit(dialog, "name", "Office");
                modal::PressButton(dialog, "&OK");
            },
            QDialog::Accepted, "Office"},
        {"standard button",
            [](QWidget* dialog) {
                modal::FillLineEdit(dialog, "", "Lab", 0);
                modal::PressStandardButton(dialog, QMessageBox::Cancel);
            },
            QDialog::Rejected, "Lab"},
        {"escape", [](QWidget* dialog) { modal::PressEscape(dialog); }, QDialog::Rejected, ""},
    };
    for (const Case& c : cases) {
        NameDialog dialog;
        DialogScript script;
        script.Expect("Name", c.action);
        EXPECT_EQ(dialog.exec(), c.result) << c.how;
        EXPECT_EQ(dialog.m_Edit->text(), c.text) << c.how;
        EXPECT_TRUE(script.Done());
        ASSERT_EQ(script.GetSeen().size(), 1u);
        EXPECT_EQ(script.GetSeen()[0].title, "Name");
    }
}

// The action presses a button that opens a message box of its own; the
// next step answers that box, and the step after it finds the dialog again.
TEST(DialogScript, DrivesTheBoxAnActionOpens)
{
    NameDialog dialog;
    DialogScript script;
    script.Expect("Name", [](QWidget* widget) { modal::PressButton(widget, "Ask"); })
        .ExpectBox([](QWidget* box) { modal::PressStandardButton(box, QMessageBox::No); })
        .ExpectAgain("Name", [](QWidget* widget) { modal::PressButton(widget, "OK"); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_Answer, ui::IDNO);
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(script.GetSeen().size(), 3u);
    EXPECT_EQ(script.GetSeen()[1].text, "Sure?");
}

TEST(DialogScript, FailsWhenNoDialogAppears)
{
    EXPECT_NONFATAL_FAILURE(
        {
            DialogScript script;
            script.Expect("Never", [](QWidget*) {});
        },
        "the modal window \"Never\" (step 1) never appeared");
}

TEST(DialogScript, FailsOnAWrongDialogAndClosesIt)
{
    NameDialog dialog;
    int result = -1;
    EXPECT_NONFATAL_FAILURE(
        {
            DialogScript script;
            script.Expect("Address", [](QWidget* widget) { modal::PressButton(widget, "OK"); });
            result = dialog.exec();
            script.DontCheckAtEnd();
        },
        "unexpected modal window \"Name\"");
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST(DialogScript, FailsOnAMissingButton)
{
    EXPECT_NONFATAL_FAILURE(
        {
            NameDialog dialog;
            DialogScript script;
            script.Expect("Name", [](QWidget* widget) {
                modal::PressButton(widget, "Apply");
                modal::PressEscape(widget);
            });
            dialog.exec();
        },
        "no button \"Apply\"");
}

} // namespace
