// A device class's display document on a started application: opened by
// name, the summary of exactly the devices of its class, what closing and
// saving its window keep, and the edit copy of the class configuration view
// (cancelled, committed, refused by the store).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "config/CCfgClass.h"
#include "config/CCfgEvent.h"
#include "config/CConfig.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "displays/ClassDoc.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorControlMessage.h"
#include "monitor/MonitorSummary.h"
#include "tests/shell/MonitorControlSupport.h"
#include "tests/support/ButtonPress.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/RefusingTrigger.h"

namespace {

using namespace shelltest;

class ClassDocTest : public MonitorControlTest {
protected:
    // "Web" (Front and Cache, one class event), "web" (Back), "Empty" (no
    // devices); the monitor runs.
    void SetUp() override
    {
        // "Web" and "web" differ in case alone, so a lookup or a rename that ignores case would
        // mix up their devices and show in the tests.
        m_File = MakeConfiguredDatabase({}, {},
                                        {{"Front", "10.1.1.2", false, "Web"},
                                         {"Cache", "10.1.1.3", false, "Web"},
                                         {"Back", "10.1.1.4", false, "web"}});
        {
            // The inner scope ends this store before the application starts on the same file.
            // "Empty" has to be saved here because the list above creates classes through their
            // devices.
            CConfig store;
            ASSERT_TRUE(store.Open(std::filesystem::path(m_File)));
            CCfgClass empty;
            empty.SetName("Empty");
            ASSERT_TRUE(store.SaveClass(empty)) << store.GetErrorText();
            CCfgClassEvent event;
            event.SetOwnerName("Web");
            // Kind 3 marks the event that was stored from the start. The edit tests add one of
            // kind 5, so the two can be told apart in the tables.
            event.SetKind(3);
            ASSERT_TRUE(store.SaveClassEvent(event)) << store.GetErrorText();
        }
        StartApp(m_File);
        Deliver(std::make_unique<MonitorControlStartMessage>(false, true));
        ASSERT_EQ(m_App->GetMonitorState(), 1);
        ASSERT_NE(Class("web"), nullptr);
        ASSERT_NE(Class("Web"), Class("web"));
        // Drops what starting the monitor posted, so that a test counts its own messages alone.
        m_App->m_Posted.clear();
    }
    // The document works on m_App, so it is freed while the application still exists.
    void TearDown() override { m_Doc.reset(); }

    // Matches the name exactly, including case, and gives null when there is none. It uses find
    // because operator[] would add an empty entry to the application's own map.
    ExplorerInfo* Class(const std::string& name)
    {
        auto& map = m_App->GetClassMap();
        const auto found = map.find(name);
        return found != map.end() ? found->second : nullptr;
    }
    // A second call frees the document opened before, so references to that one dangle. The check
    // is an EXPECT because ASSERT can't be used in a function that returns a value.
    ClassDoc& Open(const std::string& name)
    {
        m_Doc = std::make_unique<ClassDoc>(m_App.get());
        EXPECT_TRUE(m_Doc->OnOpenDocument("Class\\" + name));
        return *m_Doc;
    }
    // Reads the database file itself and not the application's records, so a change that was made
    // in memory but not stored shows up as a difference.
    std::string Rows(const std::string& select)
    {
        const CommandResult result = Sqlite(m_File, select);
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }
    // In SQL, joining with NULL gives NULL, so a row such as "Empty|" also proves that the
    // description is stored as an empty text.
    std::string ClassRows() { return Rows("SELECT CLASSNAME || '|' || Description FROM CFGCLASS ORDER BY CLASSNAME;"); }
    std::string DeviceRows() { return Rows("SELECT DEVName || '|' || ClassName FROM CFGDEVICE ORDER BY DEVName;"); }
    std::string ClassEventRows() { return Rows("SELECT CLASSNAME || '|' || Kind FROM CFGCLASSEVENT ORDER BY Kind;"); }

    std::string m_File;
    std::unique_ptr<ClassDoc> m_Doc;
};

TEST_F(ClassDocTest, AnUnknownNameSaysDeviceNotFoundAndDoesNotOpen)
{
    // "WEB" is the telling case: two classes match it when case is ignored, yet it must be refused
    // like a name that doesn't exist.
    for (const char* path : {"Class\\Nobody", "Class\\WEB"}) {
        SCOPED_TRACE(path);
        DialogScript script;
        script.ExpectBox(PressOk);
        // On the stack, because a failed open leaves the document alive for its caller, and the
        // checks below still read it. Closing or saving, by contrast, deletes it.
        ClassDoc doc(m_App.get());
        EXPECT_FALSE(doc.OnOpenDocument(path));
        ASSERT_EQ(script.GetSeen().size(), 1u);
        EXPECT_EQ(script.GetSeen()[0].text.toStdString(), "Device not found");
        EXPECT_FALSE(doc.IsObjectOpen());
        EXPECT_EQ(doc.GetClassRecord(), nullptr);
        EXPECT_EQ(doc.GetExplorerItem(), nullptr);
    }
}

TEST_F(ClassDocTest, AKnownNameBindsTheClassAfterTheLastSeparator)
{
    // A bare name, a backslash and a slash must all lead to the same class, and the path name kept
    // is the part after the separator.
    for (const char* path : {"Web", "Class\\Web", "folder/Web"}) {
        SCOPED_TRACE(path);
        ClassDoc doc(m_App.get());
        ASSERT_TRUE(doc.OnOpenDocument(path));
        EXPECT_TRUE(doc.IsObjectOpen());
        EXPECT_EQ(doc.GetPathName(), "Web");
        EXPECT_EQ(doc.GetExplorerItem(), Class("Web"));
        // Outside an edit the document hands out the application's own record and not a copy, so
        // the pointers are equal.
        EXPECT_EQ(doc.GetClassRecord(), Class("Web")->GetClass());
        std::string filter;
        doc.GetFilterClassName(filter);
        EXPECT_EQ(filter, "Web");
        // The class keys with their defaults; the layout holds the class's
        // two devices.
        EXPECT_EQ(doc.GetTrendSettings()->m_ByteScale, 1000);
        EXPECT_EQ(doc.GetTrendSettings()->m_PacketScale, 30);
        EXPECT_EQ(doc.GetTrendSettings()->m_UpdateRate, 0);
        EXPECT_EQ(doc.GetLayoutElements().size(), 2u);
    }
}

struct SummaryCase {
    const char* m_Name;
    const char* m_Class;
    // Each device of the class as source and as destination.
    std::size_t m_Selections;
};

// GoogleTest calls this to print the parameter and would otherwise dump its bytes. It is found
// through the type's namespace, so it has to stay in the same one as SummaryCase.
void PrintTo(const SummaryCase& c, std::ostream* out)
{
    *out << c.m_Name;
}

class ClassSummaryTest : public ClassDocTest, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(ClassSummaryTest, TheSummarySelectsTheDevicesWhoseClassIsExactlyTheName)
{
    const SummaryCase& c = GetParam();
    ClassDoc& doc = Open(c.m_Class);
    doc.RequestSummary(false, true);
    const auto requests = m_App->Posted<MonitorSummaryRequestMessage>();
    // A class without devices posts no request and leaves no id in the registry, so there is
    // nothing to withdraw later.
    if (c.m_Selections == 0) {
        EXPECT_TRUE(requests.empty());
        EXPECT_FALSE(doc.m_SummaryPosted);
        EXPECT_EQ(m_App->GetRequestRegistry().IdsOf(doc).size(), 0u);
        return;
    }
    ASSERT_EQ(requests.size(), 1u);
    const auto* summary = dynamic_cast<const MonitorSummary*>(requests[0]->GetAction());
    ASSERT_NE(summary, nullptr);
    // Two devices, each as source and as destination, give 4 for "Web", and the single device of
    // "web" gives 2. Matching without regard to case would give 6 for both.
    EXPECT_EQ(summary->GetSubActionCount(), c.m_Selections);
}

INSTANTIATE_TEST_SUITE_P(Classes, ClassSummaryTest,
                         ::testing::Values(SummaryCase{"TwoDevicesOfTheClass", "Web", 4},
                                           SummaryCase{"TheClassThatDiffersInCase", "web", 2},
                                           SummaryCase{"AClassWithoutDevicesPostsNothing", "Empty", 0}),
                         [](const auto& info) { return std::string(info.param.m_Name); });

// Closing the window leaves the view settings as they were; "Save" writes
// them and closes. Either way the summary is withdrawn and its id forgotten.
class ClassCloseTest : public ClassDocTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ClassCloseTest, TheRequestsGoAndOnlySaveWritesTheSettings)
{
    const bool save = GetParam();
    // A plain pointer, because both ways of ending below delete the document; an owning pointer
    // would delete it a second time.
    auto* doc = new ClassDoc(m_App.get());
    ASSERT_TRUE(doc->OnOpenDocument("Web"));
    doc->RequestSummary(false, true);
    // The id is copied now since the document is gone by the time the registry is searched for it.
    const std::uint64_t summary = doc->m_SummaryKey.m_Id;
    ASSERT_NE(summary, 0u);
    // Differs from the default of 1000, so the value read back can come from this document alone.
    doc->GetTrendSettings()->m_ByteScale = 5000;
    m_App->m_Posted.clear();

    if (save)
        EXPECT_TRUE(doc->OnSaveDocument("Web")); // deletes the document
    else
        doc->OnCloseDocument(); // deletes the document
    EXPECT_EQ(m_App->Posted<MonitorSummaryCancelMessage>().size(), 1u);
    EXPECT_EQ(m_App->GetRequestRegistry().Find(summary), nullptr);
    // The -1 is the fallback passed to the lookup, so getting it back means that closing wrote no
    // such value.
    EXPECT_EQ(m_App->GetProfileValue("Class\\Web", "Trend Byte Scale", -1), save ? 5000 : -1);
}

INSTANTIATE_TEST_SUITE_P(Ends, ClassCloseTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Saved" : "Closed"); });

TEST_F(ClassDocTest, AnEditNeedsAClass)
{
    // Never opened, so it has no class to copy: the edit is refused and no edit item is left
    // behind.
    ClassDoc doc(m_App.get());
    EXPECT_FALSE(doc.BeginClassEdit());
    EXPECT_EQ(doc.GetEditItem(), nullptr);
}

TEST_F(ClassDocTest, ACancelledEditFreesOnlyTheCopy)
{
    ClassDoc& doc = Open("Web");
    ExplorerInfo* item = Class("Web");
    // The edit works on a second record. This pointer to the stored one lets the test prove that
    // it is neither replaced nor changed.
    CCfgClass* stored = item->GetClass();
    ASSERT_TRUE(doc.BeginClassEdit());
    ExplorerInfo* copy = doc.GetEditItem();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, item);
    // The copy has to own its records so that dropping it frees them without touching those of the
    // stored item.
    EXPECT_TRUE(copy->OwnsRecords());
    EXPECT_NE(copy->GetClass(), stored);
    // While an edit is open, GetClassRecord gives the copy's record, so views that ask the
    // document show the unsaved values.
    EXPECT_EQ(doc.GetClassRecord(), copy->GetClass());
    copy->GetClass()->SetDescription("edited");
    // An event added in the editor: its record is the system document's
    // from the start.
    ASSERT_NE(m_App->GetSystemDoc().CreateClassEvent(doc, 5), nullptr);
    // The new event joins the copy, which came with the stored one: 1 + 1 = 2. The application's
    // item keeps its single event, as checked after the cancel.
    ASSERT_EQ(copy->GetEventCount(), 2);

    EXPECT_TRUE(doc.CancelEdit());
    EXPECT_EQ(doc.GetEditItem(), nullptr);
    EXPECT_EQ(doc.GetClassRecord(), stored);
    EXPECT_EQ(stored->GetDescription(), "");
    ASSERT_EQ(item->GetEventCount(), 1);
    EXPECT_EQ(item->GetEvent(0)->GetEventRecord()->GetKind(), 3);
    // Every event record of the system document is still there to read.
    for (const auto& record : m_App->GetSystemDoc().GetClassEvents())
        EXPECT_GT(record->GetKind(), 0);
    // The kind 5 event was known to the system document but must not have reached the table.
    EXPECT_EQ(ClassEventRows(), "Web|3\n");
}

TEST_F(ClassDocTest, ACommittedEditIsStoredAndTheDocumentShowsTheStoredClassAgain)
{
    ClassDoc& doc = Open("Web");
    ExplorerInfo* item = Class("Web");
    CCfgClass* stored = item->GetClass();
    ASSERT_TRUE(doc.BeginClassEdit());
    ExplorerInfo* copy = doc.GetEditItem();
    copy->GetClass()->SetName("Sites");
    copy->GetClass()->SetDescription("edited");
    // The name is held twice, in the class record and in the explorer item, and the edit has to
    // change both.
    copy->SetName("Sites");
    ASSERT_NE(m_App->GetSystemDoc().CreateClassEvent(doc, 5), nullptr);

    EXPECT_TRUE(doc.CommitEdit());
    EXPECT_EQ(doc.GetEditItem(), nullptr);
    // A commit carries the values over into the existing record instead of swapping in the copy,
    // so pointers held elsewhere remain good.
    EXPECT_EQ(doc.GetClassRecord(), stored);
    EXPECT_EQ(stored->GetName(), "Sites");
    EXPECT_EQ(stored->GetDescription(), "edited");
    // The same item is now found under the new name and the old key is gone, so code that looks up
    // by name must ask again after a rename.
    EXPECT_EQ(Class("Sites"), item);
    EXPECT_EQ(Class("Web"), nullptr);
    ASSERT_EQ(item->GetEventCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(std::get<CCfgClass*>(item->GetEvent(i)->GetConfigObject()), stored);
    EXPECT_EQ(ClassRows(), "Empty|\nSites|edited\nweb|\n");
    // The rename reaches the devices, which refer to their class by name. "Back" keeps "web", so
    // the old name was matched with its case.
    EXPECT_EQ(DeviceRows(), "Back|web\nCache|Sites\nFront|Sites\n");
    EXPECT_EQ(ClassEventRows(), "Sites|3\nSites|5\n");

    // The summary follows the class under its new name.
    std::string filter;
    doc.GetFilterClassName(filter);
    EXPECT_EQ(filter, "Sites");
    doc.RequestSummary(true, true);
    const auto requests = m_App->Posted<MonitorSummaryRequestMessage>();
    ASSERT_EQ(requests.size(), 1u);
    // Still 4: both devices followed the rename. Had they kept the old name, no device would match
    // "Sites" and nothing would be posted.
    EXPECT_EQ(dynamic_cast<const MonitorSummary*>(requests[0]->GetAction())->GetSubActionCount(), 4u);
}

TEST_F(ClassDocTest, ARefusedCommitKeepsTheCopyForAnotherTry)
{
    ClassDoc& doc = Open("Web");
    ExplorerInfo* item = Class("Web");
    CCfgClass* stored = item->GetClass();
    ASSERT_TRUE(doc.BeginClassEdit());
    ExplorerInfo* copy = doc.GetEditItem();
    copy->GetClass()->SetName("Sites");
    copy->SetName("Sites");
    // Taken before the refusal so that both tables can be compared as a whole afterwards, devices
    // included, as a rename would change those too.
    const std::string classes = ClassRows();
    const std::string devices = DeviceRows();
    ASSERT_EQ(Sqlite(m_File, RefusingEveryChange("CFGCLASS")).status, 0);

    {
        // The script covers the refused commit alone. Its scope ends before the retry, which is
        // expected to show no box.
        DialogScript script;
        script.ExpectBox(PressOk);
        EXPECT_FALSE(doc.CommitEdit());
        ASSERT_EQ(script.GetSeen().size(), 1u);
        EXPECT_EQ(script.GetSeen()[0].text.toStdString(),
                  "Database access error. ModifyClass(1)  : refused by the test");
    }
    // The very same copy must survive with its edits, since the retry commits it without another
    // BeginClassEdit.
    EXPECT_EQ(doc.GetEditItem(), copy);
    EXPECT_EQ(doc.GetClassRecord(), copy->GetClass());
    // The record and the class map change only once the store has accepted the edit; otherwise the
    // application would show a name that the file doesn't have.
    EXPECT_EQ(stored->GetName(), "Web");
    EXPECT_EQ(Class("Web"), item);
    EXPECT_EQ(Class("Sites"), nullptr);
    EXPECT_EQ(ClassRows(), classes);
    EXPECT_EQ(DeviceRows(), devices);

    // Retried once the store takes it.
    ASSERT_EQ(Sqlite(m_File, "DROP TRIGGER " + RefusingTriggerName("INSERT", "CFGCLASS") + "; DROP TRIGGER " +
                                 RefusingTriggerName("UPDATE", "CFGCLASS") + "; DROP TRIGGER " +
                                 RefusingTriggerName("DELETE", "CFGCLASS") + ";")
                  .status,
              0);
    EXPECT_TRUE(doc.CommitEdit());
    EXPECT_EQ(doc.GetEditItem(), nullptr);
    EXPECT_EQ(Class("Sites"), item);
    EXPECT_EQ(doc.GetClassRecord(), stored);
}

} // namespace
