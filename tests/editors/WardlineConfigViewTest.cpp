// The system settings window: its tabs, OK saving every page into the
// stored record (and the program ending when another database was chosen),
// a page that refuses leaving everything as it was, and a record the store
// refuses ending the program with code 801.
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EditorsTestSupport.h"
#include "config/CCfgWardline.h"
#include "editors/WardlineConfigView.h"
#include "tests/editors/SettingsHostFake.h"
#include "tests/support/DialogScript.h"
#include "tests/support/RefusingTrigger.h"

namespace settings_window_test {

using editors_test::PressCancel;
using editors_test::PressOk;

// Runs the settings window on a fake host: a test sets controls, calls OnOK and then compares the
// stored record, the document's database path and name, and what the host was told. Open has to
// run first in each test, since it creates the m_Host and m_View that the rest relies on. Boxes
// that OK raises are answered by a DialogScript, which must exist before OnOK is called.
class WardlineConfigViewTest : public editors_test::EditorTest {
protected:
    // Returns void because ASSERT_TRUE leaves the function with a plain return. Load comes first,
    // so the host and the view are built only once it has succeeded.
    void Open()
    {
        ASSERT_TRUE(Load());
        m_Host = std::make_unique<editors_test::SettingsHostFake>(Doc(), App(), DatabaseFile());
        m_View = std::make_unique<WardlineConfigView>(*m_Host);
        m_View->OnInitialUpdate();
    }
    // Reads the record with ID 1 from the store, so a test sees what was saved and not what the
    // window holds. Several columns come back joined by a bar, as in "1|mail.example.org".
    std::string Row(const std::string& columns)
    {
        std::string row = Query("SELECT " + columns + " FROM CFGWARDLINE WHERE ID = 1");
        // back() needs at least one character, so an empty result is passed on as it is.
        if (!row.empty() && row.back() == '\n')
            row.pop_back();
        return row;
    }
    // Finds a control by its Qt object name, which for some controls is a number written as text.
    // The check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    template <typename Widget>
    Widget* Control(const char* name)
    {
        auto* widget = m_View->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Declared before m_View, which is built on a reference to it: members are destroyed in
    // reverse order, so the view goes first.
    std::unique_ptr<editors_test::SettingsHostFake> m_Host;
    std::unique_ptr<WardlineConfigView> m_View;
};

TEST_F(WardlineConfigViewTest, ShowsItsFourPagesWithTheConfigurationFirst)
{
    Open();
    QTabWidget* tabs = m_View->GetTabs();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    EXPECT_EQ(tabs->tabText(0), "Configuration");
    EXPECT_EQ(tabs->tabText(1), "Monitor");
    EXPECT_EQ(tabs->tabText(2), "Log");
    EXPECT_EQ(tabs->tabText(3), "Packet Capture");
    EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(WardlineConfigViewTest, OkStoresEveryPageAndLeavesTheProgramRunningOnTheSameDatabase)
{
    Open();
    Control<QCheckBox>("1224")->setChecked(true);   // Disable Active Testing
    Control<QCheckBox>("1201")->setChecked(true);   // Disable DNS Lookups
    Control<QLineEdit>("smtpServer")->setText("mail.example.org");
    // The database field was left alone, so no box is expected.
    DialogScript none;
    EXPECT_TRUE(m_View->OnOK());
    EXPECT_TRUE(none.Done());
    EXPECT_EQ(Row("ActiveTestingDisabled, SmtpServer"), "1|mail.example.org");
    EXPECT_TRUE(m_Host->m_DnsDisabled);
    EXPECT_EQ(m_Host->m_MainWindowCloses, 0);
    EXPECT_TRUE(m_Host->m_FatalErrors.empty());
}

TEST_F(WardlineConfigViewTest, APageThatRefusesLeavesTheRecordAndTheDatabaseChoiceAsTheyWere)
{
    Open();
    const std::string before = Row("ActiveTestingDisabled, SmtpSender");
    const std::string path = Doc().GetDatabasePath();
    const std::string name = Doc().GetDatabaseName();
    Control<QCheckBox>("1224")->setChecked(true);
    Control<QLineEdit>("1202")->setText(QString::fromStdString(path + "/other.kvt"));
    Control<QLineEdit>("smtpSender")->setText("no-at-sign");
    DialogScript script;
    // The order matters: the notice about the database comes up before the sender is refused, so
    // the choice has to be dropped again after it was already confirmed.
    script.ExpectBox(PressOk);  // 338: another database at the next start
    script.ExpectBox(PressOk);  // the sender is refused
    EXPECT_FALSE(m_View->OnOK());
    EXPECT_TRUE(script.Done());
    // The settings in memory must be unchanged too, not just the stored row.
    EXPECT_FALSE(m_Host->GetSettings().IsActiveTestingDisabled());
    EXPECT_EQ(Doc().GetDatabasePath(), path);
    EXPECT_EQ(Doc().GetDatabaseName(), name);
    EXPECT_EQ(Row("ActiveTestingDisabled, SmtpSender"), before);
    EXPECT_EQ(m_Host->m_MainWindowCloses, 0);
}

TEST_F(WardlineConfigViewTest, AnotherDatabaseChosenEndsTheProgramAfterSaving)
{
    Open();
    const std::string path = Doc().GetDatabasePath();
    Control<QLineEdit>("1202")->setText(QString::fromStdString(path + "/other.kvt"));
    DialogScript script;
    script.ExpectBox(PressOk);  // 338
    EXPECT_TRUE(m_View->OnOK());
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(Doc().GetDatabaseName(), "other.kvt");
    EXPECT_EQ(m_Host->m_MainWindowCloses, 1);
}

TEST_F(WardlineConfigViewTest, ARecordTheStoreRefusesIsAFatalErrorWithTheStoresText)
{
    Open();
    Sql(RefusingEveryChange("CFGWARDLINE", "settings are read-only here"));
    // Taken after the refusal is installed, so that anything it adds to the table's dump is in
    // both texts compared.
    const std::string dump = Query(".dump CFGWARDLINE");
    Control<QCheckBox>("1224")->setChecked(true);
    DialogScript none;
    EXPECT_FALSE(m_View->OnOK());
    // An ASSERT, because the next lines read element 0.
    ASSERT_EQ(m_Host->m_FatalErrors.size(), 1u);
    EXPECT_EQ(m_Host->m_FatalErrors[0].first, 801);
    EXPECT_NE(m_Host->m_FatalErrors[0].second.find("settings are read-only here"), std::string::npos)
        << m_Host->m_FatalErrors[0].second;
    EXPECT_EQ(Query(".dump CFGWARDLINE"), dump);
}

} // namespace settings_window_test
