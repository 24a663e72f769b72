// CDisplayDoc: the document behind every object display (a device, a
// network interface, a device class, a running report). It asks the monitor
// thread for standing actions (a trend, host conversations, protocol
// conversations, summaries), takes their replies from the application's
// reply handlers, keeps them as row tables and tells its views which table
// changed. It also holds its object's view settings (read from and written
// to the application's profile) and the object's layout elements.
//
// Every request is registered in the application's request registry: the
// monitor gets the id, never an address, and a reply whose id is no longer
// registered is dropped unread. Closing the document cancels what it still
// has installed and unregisters every id.
//
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "capture/accounting/Tuple.h"
#include "config/DisplayDocument.h"
#include "displays/CConvData.h"
#include "displays/LayoutElement.h"
#include "displays/NameType.h"
#include "displays/ProtocolValues.h"
#include "displays/SummaryRow.h"
#include "displays/TrendElement.h"
#include "displays/TrendSettings.h"
#include "monitor/ConversationReplyMirror.h"
#include "platform/DateTime.h"
#include "platform/ui/Document.h"
#include "shell/DisplayReplyTarget.h"

class ConversationArray;
class DataSetClock;
class DisplayHost;
class ExplorerInfo;
class HostAddress;
class MonitorAction;
class MonitorConversation;
class StatisticArray;
class SummaryArray;
class ThreadMessage;

// What a display request asks for.
enum DisplayRequestKind : int {
    KIND_TREND = 0,
    KIND_HOST_CONVERSATIONS = 1,
    KIND_PROTOCOL_DISTRIBUTION = 2,
    KIND_PROTOCOLS_SENT = 3,
    KIND_PROTOCOLS_RECEIVED = 4,
    KIND_OBJECT_SUMMARY = 5,
    KIND_DEVICE_SUMMARIES = 6,
};

// The hints a display document passes to its views.
enum DisplayUpdateHint : long {
    HINT_TREND = 0,
    HINT_HOSTS = 1,
    HINT_PROTOCOLS = 2,
    HINT_SUMMARY = 3,
    HINT_TITLE = 4,
    HINT_REFRESH_ALL = 8,
};

// One request of a display document: the object it is about, the kind, and
// the id it was posted with (0 while nothing of it is installed).
struct DisplayRequestKey {
    ExplorerInfo* m_Object = nullptr;
    int m_Kind = KIND_TREND;
    std::uint64_t m_Id = 0;

    bool IsRegistered() const { return m_Id != 0; }
};

// A host-conversation or protocol table with its settings.
struct DisplayTable {
    ConversationRowTable m_Rows;
    ProtocolValueTable m_ProtocolRows;
    int m_TrafficType = 0;
    int m_TrafficMeasure = 0;
    int m_TrafficView = 0;
    int m_ChartStyle = 0;
    // Seconds: the period of the conversation actions.
    int m_SampleRate = 0;
    // Protocol layer selector 0-4.
    int m_Layer = 0;
    // A NameType.
    int m_NameType = NAME_MAC;
    // Minutes; 0 = no display window.
    int m_DataTimeout = 0;
    int m_DataItems = 0;
    int m_BarHeight = 0;
    int m_ViewGraph = 0;
    int m_ViewList = 0;
    int m_ShowPercent = 0;
    int m_ColumnCount = 0;
    std::vector<int> m_ColumnWidths;
    bool m_ViewByte = false;

    // Deletes every row object and resets every protocol row.
    void Clear()
    {
        m_Rows.RemoveAll();
        m_ProtocolRows.ResetAll();
    }
};

class CDisplayDoc : public ui::Document, public DisplayReplyTarget, public DisplayDocument {
public:
    // The column tables of SaveColumnWidths.
    enum ColumnTable : int { TABLE_TREND = 0, TABLE_CONVERSATION = 1, TABLE_PROTOCOL = 2 };
    // Rows of the protocol table when the document opens.
    static constexpr std::size_t kOpenProtocolRows = 200;

    // The host is the application the document works for; without one (a
    // document made on its own) nothing is asked of the monitor and no
    // setting is read or written.
    explicit CDisplayDoc(DisplayHost* host = nullptr);
    // Cancels what is still installed and unregisters every id.
    ~CDisplayDoc() override;

    // ---- Requests and cancels (CDisplayDoc.cpp) ------------------------------
    TrendSettings* RequestTrend(bool force);
    void CancelTrend(bool notifyMonitor);
    // The most partner rows a host-conversation request keeps.
    static constexpr std::int32_t kMaxHostRows = 20000;
    DisplayTable* RequestHostConversations(bool force);
    void CancelHostConversations(bool notifyMonitor);
    virtual SummaryRowList* RequestSummary(bool force, bool scopeAll);
    virtual void CancelSummary(bool notifyMonitor);
    virtual DisplayTable* RequestProtocolConversations(bool force, bool flat);
    virtual void CancelProtocolConversations(bool notifyMonitor);

    // ---- Reply entry points (DisplayReplyTarget) --------------------------------
    // Device and network documents take the periodic updates; the base not.
    bool TakesTrafficUpdates() const override { return false; }
    void OnTrendInitialize(const MonitorTrendReply& reply, int kind) override;
    void OnTrendUpdate(const MonitorTrendReply& reply, int kind) override;
    void OnConversationInitialize(const MonitorConversationReply& reply, int kind) override;
    void OnConversationUpdate(const MonitorConversationReply& reply, int kind) override;
    void OnSummaryInitialize(const MonitorSummaryReply& reply, int kind) override;
    void OnSummaryUpdate(const MonitorSummaryReply& reply, int kind) override;

    // ---- DisplayDocument ------------------------------------------------------
    CCfgDevice* GetDeviceRecord() override { return nullptr; }
    CCfgNet* GetNetworkRecord() override { return nullptr; }
    CCfgClass* GetClassRecord() override { return nullptr; }
    ExplorerInfo* GetEditItem() override { return nullptr; }
    ExplorerInfo* GetExplorerItem() override { return m_Item; }

    // ---- Other operations --------------------------------------------------------
    TrendSettings* GetTrendSettings() { return &m_Trend; }
    DisplayTable* GetHostTable() { return &m_Hosts; }
    DisplayTable* GetProtocolTable() { return &m_Protocols; }
    SummaryRowList* GetSummaryRows() { return &m_SummaryRows; }
    // In a data-logging document WriteLogRecord; else every view's update.
    virtual void UpdateViews(ui::View* sender, long hint);
    void RefreshAllViews() override { UpdateViews(nullptr, HINT_REFRESH_ALL); }
    // The title becomes the item's display title; views get HINT_TITLE.
    void UpdateTitle();
    // The item's active-test result into the trend settings; views get
    // HINT_TREND.
    void OnTrendDataUpdated();
    void SetExplorerItem(ExplorerInfo* item) { m_Item = item; }
    // The application the document works for; null for none.
    DisplayHost* GetHost() const { return m_Host; }
    // The item's name; empty without an item.
    void GetObjectName(std::string& out) const;
    // The configured device whose address is one of the host's (MAC texts
    // compared as addresses, names without regard to case); nullptr for none.
    ExplorerInfo* FindConfiguredDevice(const HostAddress* host);
    void ResetTrendElements() { m_Trend.m_Elements.ResetTrendElements(); }

    // ---- Settings and layout (CDisplayDocSettings.cpp) ------------------------------
    // Writes the object's view settings to its profile section.
    void SaveSettings();
    // Writes one table's column count and widths (ColumnTable).
    void SaveColumnWidths(int table);
    void LoadLayoutElements();
    void SaveLayoutElements();
    void ClearLayoutElements();
    // Reads the picture of a bitmap element from the file at `path` (in
    // `format`, or as its contents say when null). False, with nothing
    // opened, when the path names no regular file; false too when the file
    // is no picture.
    static bool LoadLayoutPicture(const std::string& path, QImage& image, const char* format = nullptr);
    std::list<std::unique_ptr<LayoutElement>>& GetLayoutElements() { return m_LayoutElements; }
    int GetLayoutCount() const { return m_LayoutCount; }
    const std::string& GetLayoutSection() const { return m_LayoutSection; }

    // ---- ui::Document ------------------------------------------------------------
    // The subclass has bound the item; reads the settings and the layout.
    bool OnOpenDocument(const std::string& pathName) override;
    // Cancels every installed request, saves the settings (not in a
    // data-logging document, not without a name), clears the layout, closes.
    void OnCloseDocument() override;

    // ---- Virtual slots ---------------------------------------------------------------
    // A data-logging document's lines of a hint: the summary line for the
    // trend, the station lines for the hosts, the protocol lines for the
    // protocols; after a reset or restart of the monitor's data the three
    // requests are posted anew, so the lines go on (see the hooks below).
    virtual void WriteLogRecord(ui::View* sender, long hint);
    virtual bool IsLoggingDocument() const { return false; }
    // The line writers of WriteLogRecord and the logging interval its
    // requests are posted anew with (negative while nothing is logged).
    virtual void WriteSummaryLine() {}
    virtual void WriteConversationLines() {}
    virtual void WriteProtocolLines() {}
    virtual int GetLoggingInterval() const { return -1; }
    virtual void LoadObjectSettings(const std::string& section);
    virtual bool IsObjectOpen() const { return false; }
    virtual void InitializeDeviceSummaries(const MonitorSummaryReply& reply);
    virtual void InitializeObjectSummary(const MonitorSummaryReply& reply);
    virtual void UpdateDeviceSummaries(const SummaryArray& elements);
    virtual void UpdateObjectSummary(const SummaryArray& elements);
    virtual bool HasActiveTest() { return false; }
    virtual void InitializeHostConversations(const MonitorConversationReply& reply);
    virtual void InitializeProtocolDistribution(const MonitorConversationReply& reply);
    virtual void InitializeProtocolsSent(const MonitorConversationReply& reply);
    virtual void InitializeProtocolsReceived(const MonitorConversationReply& reply);
    virtual void UpdateHostConversations(const ConversationArray& elements);
    virtual void UpdateHostTotals(const ConversationArray& elements);
    virtual void UpdateProtocolDistribution(const ConversationArray& elements);
    virtual void UpdateProtocolsSent(const ConversationArray& elements);
    virtual void UpdateProtocolsReceived(const ConversationArray& elements);
    virtual void RequestSecondaryTrend() {}
    virtual void PrepareTrendSampling();
    virtual void CancelSecondaryTrend(bool notifyMonitor);
    virtual void AdjustTrendAction(MonitorAction* action);
    virtual int GetInterfaceIndex() const { return -1; }
    virtual void UpdateTrendElements(const MonitorTrendReply& reply);
    virtual void GetSettingsSectionPrefix(std::string& out) const { out.clear(); }
    virtual void GetFilterDeviceName(std::string& out) const { out.clear(); }
    virtual void GetFilterClassName(std::string& out) const { out.clear(); }
    virtual void AddTrendSelection(MonitorAction* action);
    virtual void AddConversationSelection(MonitorConversation* conversation);

    // ---- State the subclasses and views share --------------------------------------------
    bool m_FlatProtocols = false;
    int m_ActivePsTab = 1;
    int m_SentReplyCount = 0;
    int m_ReceivedReplyCount = 0;
    bool m_TrendPosted = false;
    DisplayRequestKey m_TrendKey;
    DisplayRequestKey m_SecondTrendKey;
    DisplayRequestKey m_HostKey;
    // The partner rows of the host conversation request, as its numbered
    // replies change them.
    ConversationReplyMirror m_HostRows;
    DisplayRequestKey m_ProtocolKey;
    DisplayRequestKey m_ProtocolSentKey;
    DisplayRequestKey m_ProtocolReceivedKey;
    DisplayRequestKey m_SummaryKey;
    DisplayRequestKey m_ObjectSummaryKey;
    bool m_ProtocolsPosted = false;
    bool m_SummaryPosted = false;
    bool m_HostsPosted = false;
    // Attach mode of every action: attach, initialise reply and history.
    int m_AttachMode = 3;
    // Scope of trend and conversation actions: also existing tuples.
    int m_Scope = 2;

    // The summary view of the document's window registers here; the trend
    // view sends it the period caption (a queued call of its slot
    // "OnSummaryText(QString)"). Null when the window has none.
    void SetSummaryView(QObject* view) { m_SummaryView = view; }
    QObject* GetSummaryView() const { return m_SummaryView.data(); }

protected:
    QPointer<QObject> m_SummaryView;
    // True while the host's monitor runs.
    bool IsMonitorRunning() const;
    // The clock the document's actions run on: the monitor's (the steady
    // wall clock without a host).
    const DataSetClock& ActionClock() const;
    // Registers a new id for the key (its kind) and returns it.
    std::uint64_t RegisterKey(DisplayRequestKey& key);
    // Posts the request message through the application; false (the
    // message and its action freed, the key's id unregistered) when
    // refused.
    bool PostRequest(DisplayRequestKey& key, std::unique_ptr<ThreadMessage> message);
    // When the key's id is registered: posts the cancel of its kind (when
    // notifyMonitor) and unregisters the id.
    void CancelRequest(DisplayRequestKey& key, bool notifyMonitor);
    // Asks the monitor for the next reply of the conversation request in
    // full (the rows kept here missed an update).
    void RequestFullConversationReply(std::uint64_t identifier);
    // Cancels every request the document still has installed.
    void CancelAllRequests();
    // The object's name in the path a document is opened with: what
    // follows its last separator, "/" or "\" alike.
    static std::string GetObjectNamePart(const std::string& pathName);
    // The prefix followed by the object's name; empty without a name.
    std::string GetObjectSection() const;
    // Reads the base keys of the section (after LoadObjectSettings).
    void LoadBaseSettings(const std::string& section);
    // A host holding its own copy of the device's configured address: MAC
    // (address type 1), IP from the address text (2 and 3), IPX (4). Null
    // for any other type and for a text that gives no address (a name is
    // not looked up on this thread).
    static std::unique_ptr<HostAddress> MakeDeviceHost(const CCfgDevice& device);
    // A tuple keyed by `key` whose `side` host is a copy of the device's
    // address; null when MakeDeviceHost gives none.
    static std::unique_ptr<Tuple> MakeDeviceTuple(const CCfgDevice& device, TupleKey key, int side);
    // A tuple keyed by `key` on an interface (none for a negative index).
    static std::unique_ptr<Tuple> InterfaceTuple(TupleKey key, int interfaceIndex);
    // The trend keys a display of that kind reads from its section, with
    // that kind's defaults (a subclass calls it from LoadObjectSettings). A
    // class display reads only the rate and the two scales; the fields of
    // the keys it does not read keep their values.
    enum TrendKeySet : int { TREND_KEYS_DEVICE = 0, TREND_KEYS_NETWORK = 1, TREND_KEYS_CLASS = 2 };
    void LoadTrendKeys(const std::string& section, TrendKeySet keys);

    // ---- Data-logging documents -------------------------------------------
    // The three requests of a logging document, forced, every `interval`
    // seconds: the protocols of the session layer (a flat table, no display
    // window), the conversations (no display window) and the trend.
    void PostDataLoggingRequests(int interval);
    // After the monitor's data were reset or restarted (a restart deletes
    // every action): the requests withdrawn, their tables emptied and the
    // requests posted anew, so the lines go on.
    void RepostDataLoggingRequests(int interval);
    // The traffic of the last period: the current statistics of every trend
    // element summed.
    MonitorDataStatistic SumCurrentTrendTraffic() const;

private:
    // The object's values in the host's profile (CDisplayDocSettings.cpp):
    // integers with a default (a period or count must be positive, a
    // bounded value in [1, maximum], else the default), texts, the column
    // widths of a table and a layout element's frame. Without a host
    // nothing is read (the defaults) or written.
    int ReadInt(const std::string& section, const std::string& key, int fallback) const;
    int ReadPositive(const std::string& section, const std::string& key, int fallback) const;
    int ReadBounded(const std::string& section, const std::string& key, int fallback, int maximum) const;
    std::string ReadString(const std::string& section, const std::string& key) const;
    void WriteInt(const std::string& section, const std::string& key, int value) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value) const;
    void ReadColumns(const std::string& section, const std::string& table, int& count, std::vector<int>& widths) const;
    void WriteColumns(const std::string& section, const std::string& table, int count,
                      const std::vector<int>& widths) const;
    void ReadElementFrame(const std::string& section, LayoutElement& element) const;
    // The settings keys read at open by the base (`readWith` 0) or with the
    // trend keys (1), by a display of the kind, into the document's fields.
    void ReadSettingKeys(const std::string& section, int readWith, std::size_t kind);

protected:

    DisplayHost* m_Host = nullptr;
    ExplorerInfo* m_Item = nullptr;
    TrendSettings m_Trend;
    DisplayTable m_Hosts;
    DisplayTable m_Protocols;
    SummaryRowList m_SummaryRows;
    int m_LayoutCount = 0;
    std::string m_LayoutSection;
    std::list<std::unique_ptr<LayoutElement>> m_LayoutElements;
};
