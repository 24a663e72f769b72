// CDlg_ActiveTest: the modeless "Active Test" dialog. It shows a host's
// name, description and address and pings the address: each answer or
// failure becomes a line at the top of its list, so the newest line comes
// first; "Repeat" pings again. The ping runs on a worker thread (through
// ActiveTestPings); the window stays responsive meanwhile and "Repeat"
// waits for the answer. It deletes itself when closed.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <string>

#include "events/ActiveTestPings.h"

class QLineEdit;
class QListWidget;
class QPushButton;

class CDlg_ActiveTest : public QDialog, public ActiveTestPingTarget {
    Q_OBJECT

public:
    static constexpr int IDD = 336;
    // Controls (object names are their numbers).
    static constexpr int ID_OK = 1;
    static constexpr int ID_REPEAT = 1231;
    static constexpr int IDC_NAME = 1171;
    static constexpr int IDC_DESCRIPTION = 1184;
    static constexpr int IDC_ADDRESS = 1185;
    static constexpr int IDC_LIST = 1020;
    // The time-to-live of its pings.
    static constexpr int kTimeToLive = 255;

    CDlg_ActiveTest(ActiveTestPings& pings, const std::string& name, const std::string& address,
                    const std::string& description, QWidget* parent = nullptr);
    ~CDlg_ActiveTest() override;

    // Starts one ping of the address; its line comes when it is answered.
    void PingOnce();
    // Whether a ping of this dialog is under way.
    bool IsPinging() const { return m_Pinging; }
    // The list's lines, top first.
    QStringList GetLines() const;
    // How long a ping waits for its answer (shorter in tests).
    void SetTimeout(int timeoutMs) { m_TimeoutMs = timeoutMs; }

    // ActiveTestPingTarget
    void OnPingResult(const ActiveTestPingResult& result) override;

    // The line of a result: string 280 for an answer, 281 for a failure.
    static QString ResultLine(const ActiveTestPingResult& result);

private:
    void ShowTexts();

    QPointer<ActiveTestPings> m_Pings;
    std::uint64_t m_RequestId = 0;
    std::string m_Name;
    std::string m_Address;
    std::string m_Description;
    int m_TimeoutMs = CPing::kDefaultTimeoutMs;
    bool m_Pinging = false;
    QLineEdit* m_NameEdit = nullptr;
    QLineEdit* m_DescriptionEdit = nullptr;
    QLineEdit* m_AddressEdit = nullptr;
    QListWidget* m_List = nullptr;
    QPushButton* m_Repeat = nullptr;
};
