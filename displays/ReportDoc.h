// ReportDoc: the scheduled reports. A report is a plain-text account of a
// set of devices and network interfaces: for each its identity and event
// status, its traffic over the last 5 minutes, 1 hour and 8 hours, the hosts
// it talked to and the protocols it carried. The document is a display
// document without views: it asks the monitor for one item's data at a
// time, writes a section of text from the replies, and at the end of a
// scheduled run stores the text in a file and mails it (a printed run
// prints each section as it is written).
//
// Two roles:
// - The runner: one instance, held by the application from the first
//   monitor start. A run works on a copy of its report taken when it was
//   asked for, so a report edited or deleted meanwhile changes nothing in
//   it. A request that comes during a run waits in a queue and starts when
//   the run ends. An item whose replies have not all come 60 seconds after
//   it was asked for (the monitor stopped, a request refused) ends with
//   what arrived; every run ends.
// - The edit document of a report configuration window: it loads a report
//   by name and edits a copy of it, with lists of its own of the items the
//   copy prints and skips; it saves the copy (the report's row and the
//   membership bits of its selection in one transaction, and only then the
//   report in memory), deletes the report and asks the runner to print it
//   now. Until the copy is saved the configuration stays as it was.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/CCfgReport.h"
#include "displays/CDisplayDoc.h"
#include "editors/ReportEditDocument.h"
#include "foundation/Timestamp.h"
#include "shell/AdministeredDocument.h"
#include "shell/ReportRunner.h"

class ApplicationState;
class CTextPrint;
class ReportHost;

class ReportDoc : public CDisplayDoc, public ReportRunner, public AdministeredDocument, public ReportEditDocument {
public:
    // How long an item's replies may take.
    static constexpr std::int64_t kItemTimeoutSeconds = 60;
    // Where the report files go, below the database's folder.
    static constexpr const char* kReportFolder = "Korvane Reports";

    // Without a host nothing is asked of the monitor, stored or delivered.
    explicit ReportDoc(DisplayHost* host);
    ~ReportDoc() override;

    // ---- Runner ------------------------------------------------------------------
    void PostDueReport() override;
    void OnReportRequest(int kind, std::uint64_t id) override;
    // Asks for a run of a copy of the report, scheduled (file and mail at
    // the end) or manual (printed only).
    void RequestRun(const CCfgReport& report, bool manual) override;
    bool IsRunning() const { return m_Run != nullptr; }
    // The runs asked for and not started yet (posted or waiting).
    std::size_t GetPendingRuns() const { return m_Requests.size() + m_Waiting.size(); }
    // The text of the sections of the run so far (the last run's once it ended).
    const std::string& GetReportText() const { return m_ReportText; }

    // The printed and skipped items of a report: every device of the name
    // map and then every network, all printed for "All data", else printed
    // when the item's record is a member of the report. The printed list is
    // the report's own item list.
    static void BuildItemLists(CCfgReport& report, ApplicationState& state, std::vector<ExplorerInfo*>& skipped);
    // The report file's name for a report run at `local` (local wall
    // time): the name cleaned of path separators and control characters,
    // then " %d%B%Y %H%M.txt" in English.
    static std::string ReportFileName(const std::string& reportName, const platform::OleDateTime& local);

    // ---- Editor --------------------------------------------------------------------
    // Edits a copy of the stored report of that name, or a new report so
    // named.
    bool LoadReport(const std::string& name) override;
    std::string GetReportName() const override { return m_LoadedName; }
    // The edit copy.
    CCfgReport* GetReport() const override { return m_EditReport.get(); }
    // The item lists of the edit copy, then the copy.
    CCfgReport* RefreshItems() override;
    bool IsReportNameInUse(const std::string& name) const override;
    // Stores the edit copy and its selection (under the previous name when
    // it was renamed); the stored report takes them only once the store has
    // them. False, with the configuration as it was, when the store refused.
    bool SaveReport() override;
    // A new report is only dropped; a stored one is deleted from the store.
    bool DeleteReport() override;
    std::vector<ExplorerInfo*>& GetPrintedItems() override;
    std::vector<ExplorerInfo*>& GetSkippedItems() override { return m_Skipped; }
    // The runner prints a copy of the edit copy as it is now.
    void PostPrintNow() override;

    // ---- Replies --------------------------------------------------------------------
    void OnSummaryInitialize(const MonitorSummaryReply& reply, int kind) override;
    void OnConversationInitialize(const MonitorConversationReply& reply, int kind) override;

protected:
    // ---- The base's slots --------------------------------------------------------------
    SummaryRowList* RequestSummary(bool force, bool scopeAll) override;
    DisplayTable* RequestProtocolConversations(bool force, bool flat) override;
    void GetFilterDeviceName(std::string& out) const override { out = m_ItemName; }
    void AddConversationSelection(MonitorConversation* conversation) override;
    void InitializeHostConversations(const MonitorConversationReply& reply) override;
    // A report is a snapshot: each window with what it has counted so far,
    // also before it has run its whole length.
    void UpdateDeviceSummaries(const SummaryArray& elements) override;
    void UpdateObjectSummary(const SummaryArray& elements) override;
    void UpdateProtocolsSent(const ConversationArray& elements) override;
    void UpdateProtocolsReceived(const ConversationArray& elements) override;
    int GetInterfaceIndex() const override;

private:
    struct Run {
        std::uint64_t id = 0;
        std::unique_ptr<CCfgReport> report;
        bool manual = false;
    };

    void StartRun(std::unique_ptr<Run> run);
    // Asks for the item's data; the section follows its last reply (at once
    // when nothing could be asked for).
    void RequestItem(ExplorerInfo* item);
    // One more reply of the item has come.
    void OnItemReplyDone();
    // The item's section, its requests withdrawn, the next item asked for.
    void EndItem();
    void NextReportItem();
    void EndRun();
    // The item's requests withdrawn and their tables emptied.
    void CancelItemRequests();
    bool IsMonitorUp() const;
    Timestamp Now() const;

    // Sections (ReportDocSections.cpp).
    void WriteSection(ExplorerInfo& item);
    // The text of a report without items: its title and footer.
    void WriteTitleAndFooter();
    // A section's title line: the report's name and the time.
    std::string TitleText() const;
    void WriteIdentity(CTextPrint& print, ExplorerInfo& item);
    void WriteIntervalTable(CTextPrint& print, bool device);
    void WriteHostTable(CTextPrint& print);
    void WriteProtocolTable(CTextPrint& print);

    // Delivery (ReportDocSections.cpp).
    void DeliverReport();
    void WriteReportFile();
    void MailReport();

    ReportHost* ReportsHost() const;
    // Whether the edited stored report is still in the system document's list.
    bool IsStoredReportListed() const;

    // ---- Runner state ----
    // Runs asked for, by id, until their request is taken off the queue.
    std::map<std::uint64_t, std::unique_ptr<Run>> m_Requests;
    // Runs whose request came during another run, in order.
    std::deque<std::unique_ptr<Run>> m_Waiting;
    std::uint64_t m_LastRequestId = 0;
    std::unique_ptr<Run> m_Run;
    std::size_t m_NextPosition = 0;
    ExplorerInfo* m_CurrentItem = nullptr;
    int m_PendingReplies = 0;
    // The current item's replies are awaited until then.
    std::optional<Timestamp> m_ItemDeadline;
    // Set while the next item is asked for on the queue.
    bool m_NextPosted = false;
    std::string m_ItemName;
    std::string m_ReportText;

    // ---- Editor state ----
    // The report of the list being edited; null for a new report.
    CCfgReport* m_StoredReport = nullptr;
    // The copy the window edits; its item list is the printed list.
    std::unique_ptr<CCfgReport> m_EditReport;
    std::string m_LoadedName;
    std::vector<ExplorerInfo*> m_Skipped;
    // The printed list while there is no edit copy: always empty.
    std::vector<ExplorerInfo*> m_NoItems;
};
