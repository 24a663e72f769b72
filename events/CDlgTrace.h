// CDlgTrace: the modeless "Trace Network Device" dialog. It shows the
// route to a host hop by hop: one row per hop with its name, address and
// average, minimum and maximum round trip, an "Error" row with "*" times
// for a hop that did not answer. A trace starts as the dialog opens and
// again with "Trace"; "Cancel" and "Close" stop it before its next hop.
//
// The traces run on threads of their own (TraceStarter); their results
// find the dialog through its request id in the registry, so results that
// come after the dialog has closed find nothing and are dropped. It
// deletes itself when closed.
//
// The spin buttons of the three numbers stop at their ranges (hops 10-50,
// retries 1-10, timeout 100-60000 ms); a typed value is used as it is,
// only kept where a trace can work with it: hops 1-255, at least one
// retry, a timeout of at least 100 ms.
//
// User-interface thread only.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "events/TraceExec.h"

class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

class CDlgTrace : public QDialog, public TraceResultTarget {
    Q_OBJECT

public:
    static constexpr int IDD = 408;
    // Controls (object names are their numbers).
    static constexpr int IDC_HOPS = 1171;
    static constexpr int IDC_RETRIES = 1172;
    static constexpr int IDC_TIMEOUT = 1173;
    static constexpr int IDC_DEVICE = 1101;
    static constexpr int IDC_TARGET = 1187;
    static constexpr int IDC_DESCRIPTION = 1154;
    static constexpr int IDC_LIST = 1133;
    static constexpr int ID_TRACE = 1;
    static constexpr int ID_CANCEL_TRACE = 1240;
    static constexpr int ID_CLOSE = 2;

    static constexpr int kDefaultHops = 30;
    static constexpr int kDefaultRetries = 3;
    static constexpr int kDefaultTimeoutMs = 3000;
    // What a trace can work with.
    static constexpr int kMinHops = 1;
    static constexpr int kMaxHops = 255;
    static constexpr int kMinRetries = 1;
    static constexpr int kMinTimeoutMs = 100;

    // The list's columns.
    enum Column { ColumnName, ColumnAddress, ColumnAverage, ColumnMinimum, ColumnMaximum, ColumnHop, ColumnCount };

    // Registers in `registry` and starts a trace of `target`.
    CDlgTrace(TraceStarter& starter, RequestRegistry& registry, const std::string& target,
              const std::string& deviceText, const std::string& description, QWidget* parent = nullptr);
    ~CDlgTrace() override;

    // Starts a trace with the values of the controls; false when no trace
    // thread could be made (the buttons stay as they were).
    bool StartTrace();
    std::uint64_t GetRequestId() const { return m_RequestId; }

    // TraceResultTarget
    void OnHopResult(const TraceResult& result) override;
    void OnTraceDone(const TraceResult& request) override;
    void OnTraceInitFailed(const TraceResult& result) override;
    void OnTraceError(const TraceResult& result) override;
    void OnTraceCancelled(const TraceResult& request) override;

    // The texts of a row of each kind.
    static QStringList HopRow(const TraceResult& result);
    static QStringList ErrorRow(const TraceResult& result);

    // "Close" and Esc: the trace is cancelled and the dialog goes.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddRow(const QStringList& texts);
    void SetTracing(bool tracing);
    void OnTraceButton();
    void OnCancelButton();
    // Forgets the registration, so that no result reaches this dialog.
    void Unregister();

    TraceStarter& m_Starter;
    RequestRegistry* m_Registry = nullptr;
    std::uint64_t m_RequestId = 0;
    // The trace to cancel; 0 when none.
    std::uint64_t m_Trace = 0;
    bool m_ColumnsSized = false;
    std::string m_Target;
    std::string m_DeviceText;
    std::string m_Description;
    QSpinBox* m_Hops = nullptr;
    QSpinBox* m_Retries = nullptr;
    QSpinBox* m_Timeout = nullptr;
    QTreeWidget* m_List = nullptr;
    QPushButton* m_TraceButton = nullptr;
    QPushButton* m_CancelButton = nullptr;
    QPushButton* m_CloseButton = nullptr;
};
