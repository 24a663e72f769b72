// The capture interface dialog: every network interface with its capture
// switch, Toggle on the selected rows, OK saving the switches (read back
// with sqlite3), Cancel and a refused save changing nothing.
#include <QPushButton>

#include "EditorsTestSupport.h"
#include "editors/CDlg_AssignCapture.h"

namespace editors_test {
namespace {

const QString kTitle = QStringLiteral("Capture Interface ");

class AssignCaptureTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        LoadNetworks("('Office', '', 1), ('Lab', '', 0), ('DMZ', '', 1)");
    }
    static void Select(CDlg_AssignCapture& dialog, std::initializer_list<int> rows)
    {
        dialog.NetworkList()->clearSelection();
        for (int row : rows)
            dialog.NetworkList()->topLevelItem(row)->setSelected(true);
    }
    std::string Switches() { return Query("SELECT NETWORKNAME || '=' || CaptureEnabled FROM CFGNETWORK ORDER BY ID"); }
};

TEST_F(AssignCaptureTest, ListsEveryInterfaceWithItsSwitch)
{
    CDlg_AssignCapture dialog(Doc(), App());
    EXPECT_EQ(dialog.windowTitle(), kTitle);
    EXPECT_EQ(dialog.NetworkList()->headerItem()->text(0), "Network Interface:");
    EXPECT_EQ(dialog.NetworkList()->headerItem()->text(1), "Packet Capture");
    EXPECT_EQ(ListText(*dialog.NetworkList()), "DMZ|Enabled\nLab|Disabled\nOffice|Enabled\n");
}

// Toggle flips every selected row, three at once too; OK saves each
// interface's switch and Cancel none.
TEST_F(AssignCaptureTest, ToggleFlipsTheSelectedRowsAndOkSavesThem)
{
    struct Case {
        const char* name;
        std::initializer_list<int> rows;
        bool ok;
        const char* list;
        const char* stored;
    };
    const Case cases[] = {
        {"three rows", {0, 1, 2}, true, "DMZ|Disabled\nLab|Enabled\nOffice|Disabled\n", "Office=0\nLab=1\nDMZ=0\n"},
        {"one row", {2}, true, "DMZ|Disabled\nLab|Enabled\nOffice|Enabled\n", "Office=1\nLab=1\nDMZ=0\n"},
        {"cancelled", {1}, false, "DMZ|Disabled\nLab|Disabled\nOffice|Enabled\n", "Office=1\nLab=1\nDMZ=0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDlg_AssignCapture dialog(Doc(), App());
        DialogScript script;
        script.Expect(kTitle, [&](QWidget* widget) {
            Select(dialog, c.rows);
            modal::PressButton(widget, "Toggle");
            EXPECT_EQ(ListText(*dialog.NetworkList()), c.list);
            modal::PressStandardButton(widget, c.ok ? QMessageBox::Ok : QMessageBox::Cancel);
        });
        EXPECT_EQ(dialog.exec(), c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(Switches(), c.stored);
        EXPECT_EQ(Network("Lab")->IsCaptureEnabled(), true);
        EXPECT_EQ(Network("DMZ")->IsCaptureEnabled(), false);
    }
    // Toggling twice gives the switch back.
    CDlg_AssignCapture dialog(Doc(), App());
    Select(dialog, {0});
    dialog.OnToggle();
    dialog.OnToggle();
    EXPECT_EQ(ListText(*dialog.NetworkList()), "DMZ|Disabled\nLab|Enabled\nOffice|Enabled\n");
}

// A refused save: the database-error box, no switch changed in memory or
// in the store, and the dialog stays open.
TEST_F(AssignCaptureTest, RefusedSaveChangesNoSwitch)
{
    RefuseNetworkUpdates();
    CDlg_AssignCapture dialog(Doc(), App());
    DialogScript script;
    script.Expect(kTitle, [&](QWidget* widget) {
        Select(dialog, {0, 1, 2});
        dialog.OnToggle();
        modal::PressStandardButton(widget, QMessageBox::Ok);
        EXPECT_TRUE(widget->isVisible());
        modal::PressStandardButton(widget, QMessageBox::Cancel);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(Messages().m_DatabaseErrorTags, std::vector<std::string>({"SetCaptureEnabled"}));
    EXPECT_EQ(Switches(), "Office=1\nLab=0\nDMZ=1\n");
    EXPECT_TRUE(Network("Office")->IsCaptureEnabled());
    EXPECT_FALSE(Network("Lab")->IsCaptureEnabled());
}

} // namespace
} // namespace editors_test
