// DeviceDoc: the display document of one configured device. Opened with
// views it feeds the device window's summary, trend, conversation and
// protocol tabs: its trend follows the device's partners in both directions
// through two trend actions (the device as source, then as destination) in
// one element list, and its protocol table shows what the device sends and
// receives through two conversation actions. Opened without views it is the
// device's data-logging document: the same requests run at the logging
// interval and every update becomes lines of three daily comma-separated
// files. It is also the document of the device configuration view, for
// which it keeps an edit copy of the device.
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

class CCfgDevice;

class DeviceDoc : public CDisplayDoc, public AdministeredDocument, public RebindableDocument,
                  public ConfigEditDocument {
public:
    // One of the three daily data logs of a logging document.
    class CDeviceLogFile : public CLogBaseFile {
    public:
        CDeviceLogFile(int interval, double maxBandwidth) : m_Interval(interval), m_MaxBandwidth(maxBandwidth) {}
        // Seconds between records.
        int m_Interval;
        // The record's maximum bandwidth in octets a second (the summary
        // line's octets are measured against it); 0 = none.
        double m_MaxBandwidth;
    };

    // The host is the application the document works for (see CDisplayDoc).
    explicit DeviceDoc(DisplayHost* host = nullptr);
    ~DeviceDoc() override;

    // ---- ui::Document ------------------------------------------------------
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& pathName) override;
    void OnCloseDocument() override;
    // Clears the open flag and runs the display document's close (settings
    // saved, frames closed); true.
    bool OnSaveDocument(const std::string& pathName);
    bool SaveModified() { return true; }
    // The File/Save command; does nothing.
    virtual void SaveObject() {}

    // ---- CDisplayDoc -------------------------------------------------------------
    bool TakesTrafficUpdates() const override { return true; }
    int GetLoggingInterval() const override;
    bool IsLoggingDocument() const override { return m_Logging; }
    void LoadObjectSettings(const std::string& section) override;
    bool IsObjectOpen() const override { return m_Open; }
    bool HasActiveTest() override;
    void UpdateProtocolsSent(const ConversationArray& elements) override;
    void UpdateProtocolsReceived(const ConversationArray& elements) override;
    void OnTrendInitialize(const MonitorTrendReply& reply, int kind) override;
    void OnTrendUpdate(const MonitorTrendReply& reply, int kind) override;
    void RequestSecondaryTrend() override;
    DisplayTable* RequestProtocolConversations(bool force, bool flat) override;
    void CancelProtocolConversations(bool notifyMonitor) override;
    void PrepareTrendSampling() override;
    void CancelSecondaryTrend(bool notifyMonitor) override;
    void AdjustTrendAction(MonitorAction* action) override;
    void UpdateTrendElements(const MonitorTrendReply& reply) override;
    void GetSettingsSectionPrefix(std::string& out) const override { out = "Device\\"; }
    void GetFilterDeviceName(std::string& out) const override;
    void AddTrendSelection(MonitorAction* action) override;
    void AddConversationSelection(MonitorConversation* conversation) override;

    // ---- DisplayDocument / AdministeredDocument ------------------------------------
    CCfgDevice* GetDeviceRecord() override { return m_Record; }
    ExplorerInfo* GetEditItem() override { return m_EditItem.get(); }
    ExplorerInfo* GetExplorerItem() override { return m_Item; }
    // The item and its device record.
    void SetExplorerItem(ExplorerInfo* item) override;
    void BeginEdit() override { BeginDeviceEdit(); }
    bool StartDataLogging() override;
    void DiscardTemporaryDevice() override;

    // ---- RebindableDocument ----------------------------------------------------------
    const void* GetShownRecord() const override { return m_Record; }
    void UpdateRecord(ExplorerInfo* replacement) override;
    void UpdateTitle() override { CDisplayDoc::UpdateTitle(); }
    void CloseWindows() override;

    // ---- Editing (the device configuration view) -------------------------------------
    // An edit copy of the item (its own record and events); false without a
    // record.
    bool BeginDeviceEdit();
    // Replaces the stored device by the edit copy in one transaction; the
    // store's result. A refused commit changes nothing (the edit stays open
    // for a retry); a stored one rebinds every document of the device to
    // the new item and record and frees the copy.
    bool CommitEdit() override;
    // Frees what the edit copy owns; the record is the item's again.
    bool CancelEdit() override;

    // ---- Other operations -----------------------------------------------------------
    // The record (null: only the title is updated); a record whose name is
    // no longer configured closes the device's windows.
    void UpdateDeviceRecord(CCfgDevice* record);
    // Deletes the three log files of a logging document.
    void StopDataLogging();
    // The protocol views' update: a reply pair, or a re-post when the sent
    // and received streams have drifted apart.
    void UpdateProtocolViews(ui::View* sender, long hint);
    // The fields of a summary line after the date and time: octets,
    // packets and the share of the file's bandwidth over its interval.
    static std::string FormatSummaryFields(const MonitorDataStatistic& sum, const CDeviceLogFile& file);
    // The fields of a conversation line after the date and time; text
    // fields cleaned for a spreadsheet.
    static std::string FormatConversationLine(const CConvData& row);
    CDeviceLogFile* GetSummaryLog() const { return m_SummaryLog.get(); }
    CDeviceLogFile* GetConversationLog() const { return m_ConversationLog.get(); }
    CDeviceLogFile* GetProtocolLog() const { return m_ProtocolLog.get(); }

    bool m_Logging = false;
    bool m_FirstTrendUpdated = false;
    bool m_SecondTrendUpdated = false;
    bool m_Open = false;

private:
    // The reply is the second trend's (the device as destination).
    bool IsSecondTrendReply(const MonitorTrendReply& reply) const;
    // A protocol conversation of the table's layer with the device on that
    // side, registered under the key.
    std::unique_ptr<MonitorConversation> MakeProtocolAction(DisplayRequestKey& key, int side);
    // The item, in the document and its request keys.
    void BindItem(ExplorerInfo* item);
    // The three requests of a logging document, forced, at the interval.
    void PostLoggingRequests(int interval);
    void WriteSummaryLine() override;
    void WriteConversationLines() override;
    void WriteProtocolLines() override;

    std::unique_ptr<CDeviceLogFile> m_SummaryLog;
    std::unique_ptr<CDeviceLogFile> m_ConversationLog;
    std::unique_ptr<CDeviceLogFile> m_ProtocolLog;
    std::unique_ptr<ExplorerInfo> m_EditItem;
    CCfgDevice* m_Record = nullptr;
    // A record made by OnNewDocument (the configuration view of a new
    // device), owned here.
    std::unique_ptr<CCfgDevice> m_NewRecord;
};
