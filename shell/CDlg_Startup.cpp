// CDlg_Startup: the start-up dialog.
#include "shell/CDlg_Startup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "config/CWardlineSystemDoc.h"
#include "platform/ui/MessageBox.h"
#include "shell/CWardlineApp.h"
#include "shell/DatabasePaths.h"

namespace {
constexpr unsigned kStringVersion = 3;
constexpr unsigned kStringMonitorActive = 575;
constexpr unsigned kStringMonitorWaiting = 576;
// The width the status takes when it explains a problem over several lines.
constexpr int kProblemWidth = 480;
} // namespace

CDlg_Startup::CDlg_Startup(CWardlineApp& app, QWidget* parent) : QDialog(parent), m_App(app)
{
    setWindowTitle(QStringLiteral("Korvane Initialization"));
    setModal(true);

    m_VersionText = new QLabel(this);
    m_DatabaseText = new QLabel(this);
    m_StatusText = new QLabel(this);
    m_StatusText->setWordWrap(true);
    m_SecondsText = new QLabel(this);
    m_ContinueButton = new QPushButton(QStringLiteral("Continue"), this);
    m_ContinueButton->setDefault(true);
    connect(m_ContinueButton, &QPushButton::clicked, this, &CDlg_Startup::reject);

    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_StatusText, 1);
    statusRow->addWidget(m_SecondsText);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_ContinueButton);
    auto* layout = new QVBoxLayout(this);
    // The dialog takes the size its texts need, also when the status grows
    // to several lines.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_VersionText);
    layout->addWidget(m_DatabaseText);
    layout->addLayout(statusRow);
    layout->addLayout(buttonRow);

    // The monitor starts as the dialog opens.
    m_App.StartMonitor();
    m_Timer = new QTimer(this);
    connect(m_Timer, &QTimer::timeout, this, &CDlg_Startup::OnTimer);
    m_Timer->start(kTickMs);
    m_StatusText->setText(ui::LoadString(kStringMonitorWaiting));
    m_VersionText->setText(ui::LoadString(kStringVersion));
    const CWardlineSystemDoc& document = m_App.GetSystemDoc();
    m_DatabaseText->setText(
        QString::fromStdString(MakeDatabasePath(document.GetDatabasePath(), document.GetDatabaseName())));
    m_SecondsText->setText(QString::number(m_Seconds));
}

void CDlg_Startup::OnTimer()
{
    // Without the rights to capture the monitor never gets going: the
    // dialog says why and waits for "Continue" instead of counting on.
    if (!m_App.GetCaptureRightsProblem().empty()) {
        m_Timer->stop();
        m_SecondsText->hide();
        m_StatusText->setMinimumWidth(kProblemWidth);
        m_StatusText->setText(QString::fromStdString(m_App.GetCaptureRightsProblem()));
        return;
    }
    ++m_Seconds;
    if (!m_App.GetNoAdapterProblem().empty()) {
        // Nothing to capture on: the dialog says so and goes on as for a
        // running monitor.
        m_StatusText->setMinimumWidth(kProblemWidth);
        m_StatusText->setText(QString::fromStdString(m_App.GetNoAdapterProblem()));
        if (m_Seconds >= kSecondsBeforeClose) {
            reject();
            return;
        }
    } else if (m_App.GetMonitorState() == 1) {
        m_StatusText->setText(ui::LoadString(kStringMonitorActive));
        if (m_Seconds >= kSecondsBeforeClose) {
            reject();
            return;
        }
    } else {
        m_StatusText->setText(ui::LoadString(kStringMonitorWaiting));
    }
    m_SecondsText->setText(QString::number(m_Seconds));
}

void CDlg_Startup::reject()
{
    m_Timer->stop();
    QDialog::reject();
}
