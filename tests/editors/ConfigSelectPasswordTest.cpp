// The configuration selection dialogs ("Configure Device", "Configure
// Class", "Configure Network I/F"): their sorted name lists, "Edit" on a
// known, an unknown and an empty name, "New" with a taken or empty name and
// a refused store (rows read back with sqlite3); and the configuration
// password dialog switching access on and off.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <functional>
#include <memory>

#include "ConfigSelectHostFake.h"
#include "EditorsTestSupport.h"
#include "editors/CDlgCfgPassword.h"
#include "editors/CDlg_CfgClassSelect.h"
#include "editors/CDlg_CfgDeviceSelect.h"
#include "editors/CDlg_CfgNetworkSelect.h"

namespace editors_test {
namespace config_select_password_test {

// Drives the name selection dialogs and the password dialog modally, with a script standing in for
// the user. The fixture seeds the tables, loads the document and puts a recording host over it.
// Each test then queues its DialogScript steps before exec(), because exec() returns only when a
// step ends the dialog. Afterwards it compares the dialog result, the names the host recorded and
// the rows read back. One table describes the kinds, so most tests run the same steps over several
// dialogs, while the password tests reuse the fixture and watch the host's access switch.
enum class Kind { Device, Class, Network };

// What the tests expect of one kind. The table and column go unquoted into the SQL text built by
// Rows, and boxId is compared as decimal text with the combo box's object name.
struct KindInfo {
    Kind kind;
    const char* name; // of the case
    QString title;
    int boxId;
    const char* table;
    const char* column;
};

// The order matters to the sorted-list test, which pairs its expected strings with these rows by
// position.
const KindInfo kKinds[] = {
    {Kind::Device, "device", QStringLiteral("Configure Device"), 1079, "CFGDEVICE", "DEVName"},
    {Kind::Class, "class", QStringLiteral("Configure Class"), 1107, "CFGCLASS", "CLASSNAME"},
    {Kind::Network, "network", QStringLiteral("Configure Network I/F"), 1156, "CFGNETWORK", "NETWORKNAME"},
};

const KindInfo& InfoOf(Kind kind)
{
    for (const KindInfo& info : kKinds)
        if (info.kind == kind)
            return info;
    // Reached only for a Kind without a row above, so a new enumerator needs its own row or it
    // would be tested with the device's title and table.
    return kKinds[0];
}

class ConfigSelectTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Every row goes in before the load below, since the document is filled from the database
        // at that point. The names are inserted out of sorted order, so that a list shown in row
        // order would fail the sorting test.
        Sql("INSERT INTO CFGCLASS (CLASSNAME) VALUES ('Servers'), ('Printers');"
            "INSERT INTO CFGDEVICE (DEVName, ClassName, Address) VALUES ('srv', 'Servers', '10.0.0.2'), "
            "('alpha', '', '10.0.0.3'), ('Mail', '', '10.0.0.4');");
        // Inserts the two networks and then loads the document, which also picks up the classes
        // and devices above.
        LoadNetworks("('WAN', '', 1), ('LAN', '', 0)");
        m_Host = std::make_unique<ConfigSelectHostFake>(Doc(), App());
    }

    // Returns the dialog through its base class so that loops can treat the kinds alike. The
    // dialog is built over the fixture's host, so SetUp must have run.
    std::unique_ptr<CfgSelectDialog> Make(Kind kind)
    {
        switch (kind) {
        case Kind::Device:
            return std::make_unique<CDlg_CfgDeviceSelect>(*m_Host);
        case Kind::Class:
            return std::make_unique<CDlg_CfgClassSelect>(*m_Host);
        case Kind::Network:
            return std::make_unique<CDlg_CfgNetworkSelect>(*m_Host);
        }
        return nullptr;
    }

    // The names of the kind's table, in row order.
    std::string Rows(Kind kind)
    {
        const KindInfo& info = InfoOf(kind);
        // For the device kind this runs "SELECT DEVName FROM CFGDEVICE ORDER BY ID" and gives
        // "srv\nalpha\nMail\n" after SetUp. A newly created record shows up as the last line.
        return Query(std::string("SELECT ") + info.column + " FROM " + info.table + " ORDER BY ID");
    }

    // An action that types `name` into the dialog's name box and presses
    // `button`.
    static DialogScript::Action TypeAndPress(const std::string& name, const QString& button)
    {
        // Captures by value because the action runs later, inside exec(), when the arguments of
        // this call are gone.
        return [name, button](QWidget* root) {
            auto* dialog = qobject_cast<CfgSelectDialog*>(root);
            // A failed assertion here leaves only the lambda, not the test, so the button is then
            // not pressed.
            ASSERT_NE(dialog, nullptr);
            dialog->NameBox()->setEditText(QString::fromStdString(name));
            modal::PressButton(root, button);
        };
    }

    // Made anew for each test, so a test starts with nothing opened and access granted. Loops
    // inside one test share it.
    std::unique_ptr<ConfigSelectHostFake> m_Host;
};

TEST_F(ConfigSelectTest, EachDialogListsItsKindsNamesSortedWithTheFirstChosen)
{
    // In the order of kKinds. "Mail" precedes "alpha" because the expected order puts upper-case
    // letters before lower-case ones.
    const char* expected[] = {"Mail alpha srv", "Printers Servers", "LAN WAN"};
    int index = 0;
    for (const KindInfo& info : kKinds) {
        SCOPED_TRACE(info.name);
        std::unique_ptr<CfgSelectDialog> dialog = Make(info.kind);
        EXPECT_EQ(dialog->windowTitle(), info.title);
        EXPECT_EQ(dialog->NameBox()->objectName(), QString::number(info.boxId));
        EXPECT_TRUE(dialog->NameBox()->isEditable());
        QStringList names;
        for (int row = 0; row < dialog->NameBox()->count(); ++row)
            names << dialog->NameBox()->itemText(row);
        EXPECT_EQ(names.join(' ').toStdString(), expected[index++]);
        EXPECT_EQ(dialog->NameBox()->currentIndex(), 0);
        EXPECT_EQ(dialog->NameBox()->lineEdit()->maxLength(), 32);
    }
}

TEST_F(ConfigSelectTest, EditOnAKnownNameOpensThatConfigurationAndEnds)
{
    const std::pair<Kind, const char*> cases[] = {
        {Kind::Device, "srv"}, {Kind::Class, "Servers"}, {Kind::Network, "WAN"}};
    const char* opened[] = {"device:srv", "class:Servers", "network:WAN"};
    int index = 0;
    for (const auto& [kind, name] : cases) {
        SCOPED_TRACE(name);
        // The host outlives each pass, so the record is emptied to let the check below demand
        // exactly one opening.
        m_Host->m_Opened.clear();
        const std::string rowsBefore = Rows(kind);
        std::unique_ptr<CfgSelectDialog> dialog = Make(kind);
        DialogScript script;
        script.Expect(InfoOf(kind).title, TypeAndPress(name, "Edit"));
        EXPECT_EQ(dialog->exec(), QDialog::Accepted);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(m_Host->m_Opened, std::vector<std::string>{opened[index++]});
        EXPECT_EQ(Rows(kind), rowsBefore);
    }
}

TEST_F(ConfigSelectTest, DeviceEditWithAnEmptyNameAsksForANameAndEnds)
{
    CDlg_CfgDeviceSelect dialog(*m_Host);
    DialogScript script;
    script.Expect("Configure Device", TypeAndPress("", "Edit")).ExpectBox(PressOk);
    // "Edit" ends the dialog as accepted even though nothing was opened, whereas "New" with an
    // empty name keeps it open.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // Must hold before GetSeen() is indexed: entry 0 is the dialog itself and entry 1 the message
    // box.
    ASSERT_TRUE(script.Done());
    EXPECT_EQ(script.GetSeen()[1].text, "Please enter or select a name");
    EXPECT_TRUE(m_Host->m_Opened.empty());
    EXPECT_EQ(Rows(Kind::Device), "srv\nalpha\nMail\n");
}

// "Edit" on a name the configuration does not know creates the record, and
// the class enters the explorer under its root.
TEST_F(ConfigSelectTest, EditOnAnUnknownNameCreatesTheRecordAndOpensIt)
{
    struct Case {
        Kind kind;
        const char* name;
        const char* rows;
        const char* opened;
    };
    // Each case writes to a different table, so the expected rows are the seeded ones plus that
    // case's name at the end.
    const Case cases[] = {
        {Kind::Device, "printer1", "srv\nalpha\nMail\nprinter1\n", "device:printer1"},
        {Kind::Class, "Routers", "Servers\nPrinters\nRouters\n", "class:Routers"},
        {Kind::Network, "Lab", "WAN\nLAN\nLab\n", "network:Lab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Host->m_Opened.clear();
        std::unique_ptr<CfgSelectDialog> dialog = Make(c.kind);
        DialogScript script;
        script.Expect(InfoOf(c.kind).title, TypeAndPress(c.name, "Edit"));
        EXPECT_EQ(dialog->exec(), QDialog::Accepted);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(Rows(c.kind), c.rows);
        EXPECT_EQ(m_Host->m_Opened, std::vector<std::string>{c.opened});
    }
    // In SQLite, joining with NULL gives NULL, so the output "|2" also shows that ClassName is an
    // empty string and not NULL.
    EXPECT_EQ(Query("SELECT ClassName || '|' || AddressType FROM CFGDEVICE WHERE DEVName = 'printer1'"), "|2\n");
    // The new class is in the class map and the explorer.
    ASSERT_NE(App().FindItem(ExplorerInfo::KIND_CLASS, "Routers"), nullptr);
    EXPECT_NE(Tree().Dump().find("Routers"), std::string::npos) << Tree().Dump();
}

TEST_F(ConfigSelectTest, NewWithATakenNameSaysSoAndTheDialogStays)
{
    const std::pair<Kind, const char*> cases[] = {
        {Kind::Device, "alpha"}, {Kind::Class, "Printers"}, {Kind::Network, "LAN"}};
    for (const auto& [kind, name] : cases) {
        SCOPED_TRACE(name);
        const std::string rowsBefore = Rows(kind);
        std::unique_ptr<CfgSelectDialog> dialog = Make(kind);
        DialogScript script;
        // Three steps: press "New", dismiss the box, then cancel the dialog that is still open.
        // Without the last step exec() would not return.
        script.Expect(InfoOf(kind).title, TypeAndPress(name, "New"))
            .ExpectBox(PressOk)
            .ExpectAgain(InfoOf(kind).title, [](QWidget* root) { modal::PressButton(root, "Cancel"); });
        EXPECT_EQ(dialog->exec(), QDialog::Rejected);
        ASSERT_TRUE(script.Done());
        EXPECT_EQ(script.GetSeen()[1].text.toStdString(), std::string("Name ") + name + " is already in use.");
        EXPECT_EQ(Rows(kind), rowsBefore);
        // The host is not cleared between kinds, so this covers the earlier passes too.
        EXPECT_TRUE(m_Host->m_Opened.empty());
    }
}

TEST_F(ConfigSelectTest, NewWithAnEmptyNameAsksForANameAndTheDialogStays)
{
    for (const KindInfo& info : kKinds) {
        SCOPED_TRACE(info.name);
        std::unique_ptr<CfgSelectDialog> dialog = Make(info.kind);
        DialogScript script;
        script.Expect(info.title, TypeAndPress("", "New"))
            .ExpectBox(PressOk)
            .ExpectAgain(info.title, [](QWidget* root) { modal::PressButton(root, "Cancel"); });
        EXPECT_EQ(dialog->exec(), QDialog::Rejected);
        ASSERT_TRUE(script.Done());
        EXPECT_EQ(script.GetSeen()[1].text, "Please enter or select a name");
    }
}

// A store that refuses the new row: its database-error box alone (the name
// is not in use), nothing opened, and "New" leaves the dialog open.
TEST_F(ConfigSelectTest, ARefusedStoreShowsOnlyTheDatabaseErrorAndCreatesNothing)
{
    Sql(RefusingTrigger("INSERT", "CFGDEVICE") + RefusingTrigger("INSERT", "CFGCLASS"));
    for (const Kind kind : {Kind::Device, Kind::Class}) {
        SCOPED_TRACE(InfoOf(kind).name);
        // Cleared for each kind so that the count of one below belongs to this pass alone.
        Messages().Clear();
        const std::string rowsBefore = Rows(kind);
        std::unique_ptr<CfgSelectDialog> dialog = Make(kind);
        DialogScript script;
        bool stayed = false;
        script.Expect(InfoOf(kind).title, [&](QWidget* root) {
            TypeAndPress("fresh", "New")(root);
            // Read between the two presses, since "Cancel" closes the dialog and would hide
            // whether "New" had left it open.
            stayed = root->isVisible();
            modal::PressButton(root, "Cancel");
        });
        EXPECT_EQ(dialog->exec(), QDialog::Rejected);
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(script.Done());
        // Exactly one text means that no "already in use" message followed the database error.
        EXPECT_EQ(Messages().m_Texts.size(), 1u);
        EXPECT_EQ(Rows(kind), rowsBefore);
        EXPECT_TRUE(m_Host->m_Opened.empty());
        EXPECT_EQ(App().FindItem(kind == Kind::Device ? ExplorerInfo::KIND_DEVICE : ExplorerInfo::KIND_CLASS, "fresh"),
                  nullptr);
    }
}

// ---- The configuration password -------------------------------------------------

class CfgPasswordDialogTest : public ConfigSelectTest {
protected:
    // Runs the dialog: the text typed, the switch set, then OK (or Cancel).
    void Run(const std::string& typed, bool disable, bool ok = true)
    {
        CDlgCfgPassword dialog(*m_Host);
        EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
        DialogScript script;
        script.Expect("Configuration Password", [&](QWidget* root) {
            modal::FillLineEdit(root, "1158", QString::fromStdString(typed));
            root->findChild<QCheckBox*>("1046")->setChecked(disable);
            modal::PressButton(root, ok ? "OK" : "Cancel");
        });
        EXPECT_EQ(dialog.exec(), ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_TRUE(script.Done());
    }
};

TEST_F(CfgPasswordDialogTest, AccessFollowsAnExactMatchOfTheStoredPassword)
{
    ASSERT_TRUE(Doc().SetConfigPassword("Abc"));
    // Only a hash is stored.
    EXPECT_EQ(Query("SELECT ConfigPassword LIKE '%Abc%' FROM CFGWARDLINE"), "0\n");
    struct Case {
        const char* typed;
        bool disable;
        bool before;
        bool after;
    };
    // Access afterwards is true only for an exact match with the box unchecked. "abc" and "Abc "
    // therefore revoke access that was granted, and the right password with the box checked still
    // ends in false.
    const Case cases[] = {
        {"Abc", false, false, true},  {"abc", false, true, false}, {"Abc ", false, true, false},
        {"", false, true, false},     {"Ab", false, true, false},  {"Abc", true, true, false},
        {"wrong", true, true, false}, {"Abc", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"" + (c.disable ? " disabling" : ""));
        m_Host->m_Access = c.before;
        Run(c.typed, c.disable);
        EXPECT_EQ(m_Host->m_Access, c.after);
    }
}

TEST_F(CfgPasswordDialogTest, WithNoPasswordStoredAnEmptyEntryGrantsAccess)
{
    m_Host->m_Access = false;
    Run("", false);
    EXPECT_TRUE(m_Host->m_Access);
    // Starts from the access granted by the run above, so the entry that does not match has
    // something to take away.
    Run("anything", false);
    EXPECT_FALSE(m_Host->m_Access);
}

TEST_F(CfgPasswordDialogTest, CancelChangesNothing)
{
    ASSERT_TRUE(Doc().SetConfigPassword("Abc"));
    // Both starting values are needed: with "Abc" an OK would grant access and with "wrong" it
    // would revoke it, so each run has a start from which a change would show.
    for (const bool before : {true, false}) {
        m_Host->m_Access = before;
        Run("Abc", false, false);
        EXPECT_EQ(m_Host->m_Access, before);
        Run("wrong", true, false);
        EXPECT_EQ(m_Host->m_Access, before);
    }
}

} // namespace config_select_password_test
} // namespace editors_test
