// NetworkDoc: the display document of one configured network interface
// bound to a capture adapter. Opened with views it feeds the network
// window's summary, trend, conversation, protocol and layout tabs: its
// requests select by the interface index instead of a host address, its
// protocol table is the interface's distribution of one layer, and its own
// summary covers the whole interface. Opened without views it is the
// network's data-logging document: the same requests run at the logging
// interval and every update becomes lines of three daily comma-separated
// files. It is also the document of the network configuration view, for
// which it keeps an edit copy of the network.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "displays/CDisplayDoc.h"
#include "editors/ConfigEditDocument.h"
#include "events/CLogBaseFile.h"
#include "shell/AdministeredDocument.h"
#include "shell/RebindableDocument.h"

class CCfgNet;

class NetworkDoc : public CDisplayDoc,
                   public AdministeredDocument,
                   public RebindableDocument,
                   public ConfigEditDocument {
public:
    // One of the three daily data logs of a logging document.
    class CNetLogFile : public CLogBaseFile {
    public:
        explicit CNetLogFile(int interval) : m_Interval(interval) {}
        // Seconds between records.
        int m_Interval;
    };

    // The host is the application the document works for (see CDisplayDoc).
    explicit NetworkDoc(DisplayHost* host = nullptr);
    ~NetworkDoc() override;

    // ---- ui::Document ------------------------------------------------------
    // A new empty network record (the configuration view of a new network).
    bool OnNewDocument() override;
    // Opens the named network. An unknown name (message "Device not found")
    // and a network without an adapter both open an empty document.
    bool OnOpenDocument(const std::string& pathName) override;
    // Clears the open flag, stops logging, then the display document's close.
    void OnCloseDocument() override;
    // Runs the display document's close (settings saved); true.
    bool OnSaveDocument(const std::string& pathName);
    bool SaveModified() { return true; }

    // ---- CDisplayDoc -------------------------------------------------------------
    bool TakesTrafficUpdates() const override { return true; }
    int GetLoggingInterval() const override;
    bool IsLoggingDocument() const override { return m_Logging; }
    void LoadObjectSettings(const std::string& section) override;
    bool IsObjectOpen() const override { return m_Open; }
    // One row per station of the interface with what it sent and received.
    void UpdateHostConversations(const ConversationArray& elements) override;
    // The interface's own summary (kind 5); in logging mode one window of
    // the logging interval (at least 300 s), else 5 min, 1 h and 8 h.
    SummaryRowList* RequestSummary(bool force, bool scopeAll) override;
    void CancelSummary(bool notifyMonitor) override;
    // The protocol distribution of the interface at the table's layer.
    DisplayTable* RequestProtocolConversations(bool force, bool flat) override;
    void CancelProtocolConversations(bool notifyMonitor) override;
    void AdjustTrendAction(MonitorAction* action) override;
    // The record's adapter index; -1 when not bound.
    int GetInterfaceIndex() const override;
    void GetSettingsSectionPrefix(std::string& out) const override { out = "Network\\"; }
    void AddTrendSelection(MonitorAction* action) override;
    void AddConversationSelection(MonitorConversation* conversation) override;

    // ---- DisplayDocument / AdministeredDocument ------------------------------------
    // The record shown (during an edit, the edit copy's).
    CCfgNet* GetNetworkRecord() override { return m_Record; }
    ExplorerInfo* GetEditItem() override { return m_EditItem.get(); }
    ExplorerInfo* GetExplorerItem() override { return m_Item; }
    // The item and its network record.
    void SetExplorerItem(ExplorerInfo* item) override;
    void BeginEdit() override { BeginNetworkEdit(); }
    bool StartDataLogging() override;

    // ---- RebindableDocument ----------------------------------------------------------
    const void* GetShownRecord() const override { return m_Record; }
    void UpdateRecord(ExplorerInfo* replacement) override;
    void UpdateTitle() override { CDisplayDoc::UpdateTitle(); }
    void CloseWindows() override;

    // ---- Editing (the network configuration view; NetworkDocEdit.cpp) -----------------
    // An edit copy of the item (its own record and events); false without a
    // record; true at once while an edit is open.
    bool BeginNetworkEdit();
    // Replaces the stored network by the edit copy in one transaction; the
    // store's result. A refused commit changes nothing (the edit stays open
    // for a retry). Every network document of the network shows the new
    // item; a logging document goes on writing under the new name.
    bool CommitEdit() override;
    // Frees what the edit copy owns and the event records made for it
    // during the edit; the record is the item's again.
    bool CancelEdit() override;
    // The record (null: only the title is updated); a record whose name is
    // no longer configured closes the network's windows.
    void UpdateNetworkRecord(CCfgNet* record);

    // ---- Data logging (NetworkDocLogging.cpp) ----------------------------------------
    // Deletes the three log files of a logging document.
    void StopDataLogging();
    CNetLogFile* GetSummaryLog() const { return m_SummaryLog.get(); }
    CNetLogFile* GetConversationLog() const { return m_ConversationLog.get(); }
    CNetLogFile* GetProtocolLog() const { return m_ProtocolLog.get(); }

    bool m_Logging = false;
    bool m_Open = false;

private:
    // The interface selection: the shared empty host keyed by `key`, with
    // the interface set when the document has an adapter.
    std::unique_ptr<Tuple> MakeInterfaceTuple(TupleKey key) const;
    // The item, in the document and its request keys.
    void BindItem(ExplorerInfo* item);
    // A logging document's three files opened again under the item's
    // (new) name, at the same interval; false (logging stopped) when they
    // cannot be opened.
    bool ReopenDataLogs();
    // The three files made and opened for today under the item's name;
    // false (and none kept) when that failed.
    bool OpenDataLogs(int interval);
    // The three requests of a logging document, forced, at the interval.
    void PostLoggingRequests(int interval);
    void WriteSummaryLine() override;
    void WriteConversationLines() override;
    void WriteProtocolLines() override;

    std::unique_ptr<CNetLogFile> m_SummaryLog;
    std::unique_ptr<CNetLogFile> m_ConversationLog;
    std::unique_ptr<CNetLogFile> m_ProtocolLog;
    std::unique_ptr<ExplorerInfo> m_EditItem;
    CCfgNet* m_Record = nullptr;
    // A record made by OnNewDocument, owned here.
    std::unique_ptr<CCfgNet> m_NewRecord;
};
