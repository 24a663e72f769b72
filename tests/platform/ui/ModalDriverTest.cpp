// The test helper that answers modal dialogs: it fills and presses what it
// is told, and a dialog that never comes fails the test.
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/ModalDriver.h"

namespace {

// A name dialog: one line edit, "OK" and "Cancel".
class NameDialog : public QDialog {
public:
    NameDialog()
    {
        setWindowTitle("Name");
        auto* layout = new QVBoxLayout(this);
        m_Edit = new QLineEdit(this);
        // The object name is what the first case hands to FillLineEdit to pick this field.
        m_Edit->setObjectName("name");
        layout->addWidget(m_Edit);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons);
        // These two connections turn the buttons into the results of exec: Accepted for OK,
        // Rejected for Cancel.
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }

    // Owned by the dialog as its child; public so that a test can read the text after exec has
    // returned.
    QLineEdit* m_Edit;
};

TEST(ModalDriver, FillsAndPressesTheDialogItWaitsFor)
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
                // The text stays in the field after Cancel, so this case expects both Rejected and
                // "Lab".
                modal::FillLineEdit(dialog, "", "Lab", 0);
                modal::PressStandardButton(dialog, QMessageBox::Cancel);
            },
            QDialog::Rejected, "Lab"},
        {"escape", [](QWidget* dialog) { modal::PressEscape(dialog); }, QDialog::Rejected, ""},
    };
    for (const Case& c : cases) {
        NameDialog dialog;
        // Made before exec, which blocks until the dialog closes; the driver has to be waiting by
        // then.
        auto driver = ModalDriver::ForTitle("Name", c.action);
        EXPECT_EQ(dialog.exec(), c.result) << c.how;
        EXPECT_EQ(dialog.m_Edit->text(), c.text) << c.how;
        EXPECT_TRUE(driver.Seen());
    }

    NameDialog typed;
    // Matches by widget type instead of title and closes the dialog directly, without a button.
    auto driver = ModalDriver::ForType<QDialog>([](QDialog* dialog) { dialog->accept(); });
    EXPECT_EQ(typed.exec(), QDialog::Accepted);
}

TEST(ModalDriver, FailsWhenNoDialogAppears)
{
    // The inner braces end the driver's life inside the macro, so the failure it reports is caught
    // there.
    EXPECT_NONFATAL_FAILURE(
        { auto driver = ModalDriver::ForTitle("Never", [](QWidget*) {}); }, "no modal window titled \"Never\" appeared");
}

TEST(ModalDriver, FailsOnAMissingButton)
{
    EXPECT_NONFATAL_FAILURE(
        {
            NameDialog dialog;
            auto driver = ModalDriver::ForTitle("Name", [](QWidget* widget) {
                modal::PressButton(widget, "Apply");
                // Closes the dialog after the failed press; without it exec would not return. The
                // macro accepts exactly one failure, so the driver must add none of its own.
                modal::PressEscape(widget);
            });
            dialog.exec();
        },
        "no button \"Apply\"");
}

} // namespace
