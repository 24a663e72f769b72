// Configuration access in the main window: a configuration protected by its
// password starts locked at every start, the configure commands greyed
// until the password dialog is given the password; the configure-device and
// configure-class dialogs and the automatic discovery open from their
// commands.
#include <QApplication>
#include <QPointer>

#include <optional>
#include <utility>

#include "config/CCfgWardline.h"
#include "editors/CDlg_AutoDiscover.h"
#include "platform/ui/CommandTarget.h"
#include "shell/CMainFrame.h"
#include "tests/shell/MonitorControlSupport.h"

namespace shelltest {
namespace config_access_test {

constexpr unsigned kModifyDevice = 32952;
constexpr unsigned kModifyClass = 32951;
constexpr unsigned kSystemSettings = 32855;
constexpr unsigned kPassword = 32925;
constexpr unsigned kAutoDiscovery = 1254;

class ConfigAccessTest : public MonitorControlTest {
protected:
    // The protection and the password are written into the database before an application opens
    // it. The ASSERT inside the lambda leaves only the lambda, so after a failure there the
    // database is still made and the path returned.
    std::string ProtectedDatabase()
    {
        return MakeConfiguredDatabase({}, [](CCfgWardline& settings) {
            settings.SetPasswordProtected(true);
            ASSERT_TRUE(settings.SetConfigPassword("Abc"));
        });
    }
    // Asks the command's target for its state, as a menu would before showing it. EXPECT is used
    // because ASSERT needs a function returning void, so a command without a target is reported
    // and its untouched state is returned.
    ui::CmdUI Update(unsigned id)
    {
        ui::CmdUI state(id);
        EXPECT_TRUE(ui::RouteUpdate(state)) << "no target answers for " << id;
        return state;
    }
    // Whether each configure command is enabled, and the password mark.
    void ExpectAccessShown(bool access)
    {
        // The expected value is a filled optional, so a target that sets no enabled state matches
        // neither true nor false.
        for (const unsigned id : {kModifyDevice, kModifyClass, kSystemSettings})
            EXPECT_EQ(Update(id).Enabled(), std::optional<bool>(access)) << id;
        const ui::CmdUI password = Update(kPassword);
        // The password command stays enabled in both states, since it is the way to gain access;
        // its check mark is 1 with access and 0 without.
        EXPECT_EQ(password.Enabled(), std::optional<bool>(true));
        EXPECT_EQ(password.Check(), std::optional<int>(access ? 1 : 0));
    }
    // Types the text and presses OK, whether or not the password is right; callers check the
    // outcome through IsConfigAccessGranted. The script must be ready before the command is
    // routed, because it has to act while the dialog is open.
    void GivePassword(const std::string& typed)
    {
        DialogScript script;
        script.Expect("Configuration Password", [typed](QWidget* root) {
            modal::FillLineEdit(root, "1158", QString::fromStdString(typed));
            PressOk(root);
        });
        ASSERT_TRUE(ui::RouteCommand(kPassword));
        EXPECT_TRUE(script.Done());
    }
    // Ends one application fully before the next starts on the same database, so only what the
    // database stores can carry over. ExitInstance needs the object and therefore comes before the
    // reset.
    void Restart(const std::string& database)
    {
        m_App->ExitInstance();
        m_App.reset();
        StartApp(database);
    }
};

TEST_F(ConfigAccessTest, AProtectedConfigurationStartsLockedEveryTimeUntilThePasswordIsGiven)
{
    const std::string database = ProtectedDatabase();
    StartApp(database);
    EXPECT_FALSE(m_App->IsConfigAccessGranted());
    ExpectAccessShown(false);
    // Without access the configure command opens nothing.
    ASSERT_TRUE(ui::RouteCommand(kModifyDevice));

    // The password is compared with regard to case: "abc" leaves the configuration locked, and the
    // failed try does not prevent "Abc" from unlocking it afterwards.
    GivePassword("abc");
    EXPECT_FALSE(m_App->IsConfigAccessGranted());
    GivePassword("Abc");
    EXPECT_TRUE(m_App->IsConfigAccessGranted());
    ExpectAccessShown(true);

    // Access was granted a moment ago, so a grant that got saved with the configuration would show
    // up here.
    Restart(database);
    EXPECT_FALSE(m_App->IsConfigAccessGranted());
    ExpectAccessShown(false);
}

TEST_F(ConfigAccessTest, AnUnprotectedConfigurationStartsWithAccess)
{
    StartApp();
    EXPECT_TRUE(m_App->IsConfigAccessGranted());
    ExpectAccessShown(true);
}

TEST_F(ConfigAccessTest, TheConfigureCommandsOpenTheirSelectionDialogs)
{
    StartApp();
    for (const auto& [id, title] : {std::pair{kModifyDevice, "Configure Device"}, {kModifyClass, "Configure Class"}}) {
        // A new script for each command, so that Done speaks for this title alone. Pressing Cancel
        // ends the dialog and lets the routed command return.
        DialogScript script;
        script.Expect(title, [](QWidget* root) { modal::PressButton(root, "Cancel"); });
        ASSERT_TRUE(ui::RouteCommand(id));
        EXPECT_TRUE(script.Done()) << title;
    }
}

// The discovery window opens modeless; the command again replaces it.
TEST_F(ConfigAccessTest, AutoDiscoveryOpensOneModelessWindowAtATime)
{
    StartApp();
    EXPECT_EQ(Update(kAutoDiscovery).Enabled(), std::optional<bool>(true));
    ASSERT_TRUE(ui::RouteCommand(kAutoDiscovery));
    // A QPointer turns null when its object is deleted, which is how the test sees the first
    // window go without touching freed memory.
    QPointer<CDlg_AutoDiscover> first = m_App->GetMainFrame()->findChild<CDlg_AutoDiscover*>();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    ASSERT_TRUE(ui::RouteCommand(kAutoDiscovery));
    // No events are processed in between, so the old window must be destroyed by the time the
    // command returns, not merely hidden or marked for later deletion.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(m_App->GetMainFrame()->findChildren<CDlg_AutoDiscover*>().size(), 1);
}

} // namespace config_access_test
} // namespace shelltest
