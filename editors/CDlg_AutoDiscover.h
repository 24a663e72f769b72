// CDlg_AutoDiscover: "Auto Discovery": sweeps a range of IPv4 addresses
// with one ICMP echo per address and lists the addresses that answered.
// A 100 ms timer on the user-interface thread steps the sweep; each ping
// runs on a worker thread of its own, one at a time. The answer comes back
// to the dialog through the event loop, by the dialog's id: an answer for a
// dialog that is gone, or for an earlier sweep, is dropped. Cancel waits
// for the ping in flight (the event loop keeps running) before the dialog
// ends. "Add Device" on a found address's context menu makes it a device.
#pragma once

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class ConfigSelectHost;
class DiscoveryPinger;
class QCheckBox;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTreeView;

class CDlg_AutoDiscover final : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 343;
    static constexpr int IDC_IP = 339;
    static constexpr int IDC_IPX = 1050;
    static constexpr int IDC_NETBEUI = 1051;
    static constexpr int IDC_FIRST = 340;
    static constexpr int IDC_LAST = 341;
    static constexpr int IDC_FOUND = 342;
    static constexpr int IDC_PROGRESS = 83;
    static constexpr int IDC_TESTING = 1005;
    static constexpr unsigned ID_ADD_DEVICE = 32969;
    static constexpr int kTimerMilliseconds = 100;
    static constexpr int kMaxAddressLength = 15;
    // "Stop", "Invalid IP address(es) configured", "Find".
    static constexpr unsigned kStringStop = 382;
    static constexpr unsigned kStringInvalidRange = 383;
    static constexpr unsigned kStringFind = 384;
    // "Name %1 is already in use."
    static constexpr unsigned kStringNameInUse = 193;

    CDlg_AutoDiscover(ConfigSelectHost& host, std::unique_ptr<DiscoveryPinger> pinger, QWidget* parent = nullptr);
    // Ends a ping in flight at once and waits for its worker.
    ~CDlg_AutoDiscover() override;

    // ---- The sweep (also driven by tests) ----------------------------------
    // "Find" / "Stop": stops a running sweep; else starts one over a valid
    // range, or shows 383.
    void OnFind();
    // Every 100 ms: the next step while the sweep runs and no ping is in
    // flight.
    void OnTimer();
    // Cancel: the sweep stops; with a ping in flight the dialog ends once it
    // has returned, else at once.
    void OnCancel();
    // The chosen found row's address becomes a device (address type IP)
    // whose configuration window opens; a taken name shows 193.
    void OnAddDevice();

    bool IsSweeping() const { return m_Sweeping; }
    bool IsPingInFlight() const { return m_PingInFlight; }
    // The number of steps of the valid range last checked (last - first).
    std::uint32_t GetSteps() const { return m_Steps; }

    // ---- Addresses ------------------------------------------------------------
    // The dotted address (four decimal octets 0-255, blanks around it
    // allowed) as a 32-bit value, or none.
    static std::optional<std::uint32_t> ParseAddress(const std::string& text);
    static std::string FormatAddress(std::uint32_t address);
    // The address after `text`: the whole address counts up by one, the
    // fourth octet carrying into the third and so on; the last address
    // text when `text` is no address or the last of all.
    std::string NextAddress(const std::string& text) const;

    QLineEdit* FirstEdit() const { return m_FirstEdit; }
    QLineEdit* LastEdit() const { return m_LastEdit; }
    QLineEdit* TestingEdit() const { return m_TestingEdit; }
    QProgressBar* Progress() const { return m_Progress; }
    QPushButton* FindButton() const { return m_FindButton; }
    QTreeView* FoundList() const { return m_FoundList; }
    // The found addresses, in the order they answered.
    std::vector<std::string> FoundAddresses() const;
    // The context menu of the found list for the row at `row` (-1: none):
    // "Add Device", enabled for a row. The caller owns it.
    std::unique_ptr<QMenu> MakeFoundMenu(int row);

public Q_SLOTS:
    void reject() override { OnCancel(); }

private:
    // Both addresses parse and the last is not below the first (compared as
    // whole addresses); the number of steps is last - first.
    bool ValidateRange();
    void StepSweep();
    void StopSweep();
    void UpdateProgress();
    // The worker's answer, on the user-interface thread.
    void OnPingDone(std::uint64_t sweep, const std::string& address, bool answered);
    void OnFoundContextMenu(const QPoint& at);
    void ReadControls();

    // Answers reach a dialog through this id, looked up on the
    // user-interface thread when they arrive.
    static void DeliverPing(std::uint64_t dialogId, std::uint64_t sweep, const std::string& address, bool answered);

    ConfigSelectHost& m_Host;
    std::unique_ptr<DiscoveryPinger> m_Pinger;

    QLineEdit* m_TestingEdit = nullptr;
    QProgressBar* m_Progress = nullptr;
    QPushButton* m_CancelButton = nullptr;
    QPushButton* m_FindButton = nullptr;
    QTreeView* m_FoundList = nullptr;
    QStandardItemModel* m_FoundModel = nullptr;
    QCheckBox* m_IpCheck = nullptr;
    QLineEdit* m_FirstEdit = nullptr;
    QLineEdit* m_LastEdit = nullptr;

    int m_IP = 1;
    std::string m_FirstAddress;
    std::string m_LastAddress;
    int m_ChosenRow = -1;
    std::uint32_t m_ProgressCounter = 0;
    std::uint32_t m_Steps = 0;
    QTimer m_Timer;
    bool m_Sweeping = false;

    std::uint32_t m_First = 0;
    std::uint32_t m_Last = 0;
    // The address pinged last in this sweep; empty before the first.
    std::string m_CurrentAddress;
    bool m_PingInFlight = false;
    bool m_CancelPending = false;
    // Counts the sweeps, so that an answer of an earlier one is dropped.
    std::uint64_t m_SweepNumber = 0;
    std::uint64_t m_Id = 0;
    std::thread m_Worker;
};
