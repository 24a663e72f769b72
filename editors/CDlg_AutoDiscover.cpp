// CDlg_AutoDiscover: the range check, the timer-driven sweep with one ping
// worker at a time, the list of answering addresses and "Add Device".
#include "editors/CDlg_AutoDiscover.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <map>
#include <utility>

#include "config/CCfgDevice.h"
#include "config/CWardlineSystemDoc.h"
#include "config/ExplorerInfo.h"
#include "editors/ConfigSelectHost.h"
#include "editors/DiscoveryPinger.h"
#include "platform/ui/MessageBox.h"

namespace auto_discover_dialog {

// Used when the string table has no text of that number.
constexpr const char* kStopText = "Stop";                                   // 382
constexpr const char* kInvalidRangeText = "Invalid IP address(es) configured"; // 383
constexpr const char* kFindText = "Find";                                   // 384

// An empty result from the string table is what selects the fallback, so a button or message box
// gets its English wording instead of staying blank.
QString TextOf(unsigned id, const char* fallback)
{
    const QString text = ui::LoadString(id);
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

// The open discovery dialogs by id. Touched on the user-interface thread
// only: the workers hand their answers to the event loop, which looks the
// dialog up here when the answer arrives.
std::map<std::uint64_t, CDlg_AutoDiscover*>& OpenDialogs()
{
    // Built on first use and kept until the program ends, so an answer that arrives after the last
    // dialog has closed still has a map to search.
    static std::map<std::uint64_t, CDlg_AutoDiscover*> dialogs;
    return dialogs;
}

std::uint64_t NextDialogId()
{
    // Ids count up from 1 and are not handed out again, so a late answer for a closed dialog
    // cannot reach a newer one, as it could if a reused object address were the key. There is no
    // lock: the constructor is the caller, on the user-interface thread.
    static std::uint64_t last = 0;
    return ++last;
}

} // namespace auto_discover_dialog

namespace ad = auto_discover_dialog;

// Takes over the pinger but only refers to the host, which therefore has to outlive the dialog.
CDlg_AutoDiscover::CDlg_AutoDiscover(ConfigSelectHost& host, std::unique_ptr<DiscoveryPinger> pinger,
                                     QWidget* parent)
    : QDialog(parent), m_Host(host), m_Pinger(std::move(pinger)), m_Id(ad::NextDialogId())
{
    setWindowTitle(QStringLiteral("Auto Discovery"));

    m_IpCheck = new QCheckBox(QStringLiteral("IP"), this);
    m_IpCheck->setObjectName(QString::number(IDC_IP));
    m_IpCheck->setChecked(true);
    // There is no IPX or NetBEUI discovery: shown, not offered.
    auto* ipxCheck = new QCheckBox(QStringLiteral("IPX"), this);
    ipxCheck->setObjectName(QString::number(IDC_IPX));
    ipxCheck->setEnabled(false);
    auto* netbeuiCheck = new QCheckBox(QStringLiteral("NetBEUI"), this);
    netbeuiCheck->setObjectName(QString::number(IDC_NETBEUI));
    netbeuiCheck->setEnabled(false);

    m_FirstEdit = new QLineEdit(this);
    m_FirstEdit->setObjectName(QString::number(IDC_FIRST));
    m_FirstEdit->setMaxLength(kMaxAddressLength);
    m_LastEdit = new QLineEdit(this);
    m_LastEdit->setObjectName(QString::number(IDC_LAST));
    m_LastEdit->setMaxLength(kMaxAddressLength);
    auto* firstLabel = new QLabel(QStringLiteral("First address"), this);
    firstLabel->setBuddy(m_FirstEdit);
    auto* lastLabel = new QLabel(QStringLiteral("Last address"), this);
    lastLabel->setBuddy(m_LastEdit);

    m_FoundModel = new QStandardItemModel(this);
    m_FoundList = new QTreeView(this);
    m_FoundList->setObjectName(QString::number(IDC_FOUND));
    m_FoundList->setModel(m_FoundModel);
    m_FoundList->setHeaderHidden(true);
    m_FoundList->setRootIsDecorated(false);
    m_FoundList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_FoundList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_FoundList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_FoundList, &QWidget::customContextMenuRequested, this, &CDlg_AutoDiscover::OnFoundContextMenu);
    auto* foundLabel = new QLabel(QStringLiteral("Devices found:"), this);
    foundLabel->setBuddy(m_FoundList);

    m_Progress = new QProgressBar(this);
    m_Progress->setObjectName(QString::number(IDC_PROGRESS));
    m_Progress->setTextVisible(false);
    m_TestingEdit = new QLineEdit(this);
    m_TestingEdit->setObjectName(QString::number(IDC_TESTING));
    m_TestingEdit->setReadOnly(true);
    auto* testingLabel = new QLabel(QStringLiteral("Testing:"), this);
    testingLabel->setBuddy(m_TestingEdit);

    m_FindButton = new QPushButton(ad::TextOf(kStringFind, ad::kFindText), this);
    m_FindButton->setObjectName(QStringLiteral("1"));
    m_FindButton->setDefault(true);
    m_CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_CancelButton->setObjectName(QStringLiteral("2"));
    // Without this, Qt would make Cancel the default button whenever it has the focus; Enter is
    // meant to stay with Find.
    m_CancelButton->setAutoDefault(false);
    connect(m_FindButton, &QPushButton::clicked, this, &CDlg_AutoDiscover::OnFind);
    connect(m_CancelButton, &QPushButton::clicked, this, &CDlg_AutoDiscover::OnCancel);

    auto* kinds = new QHBoxLayout;
    kinds->addWidget(m_IpCheck);
    kinds->addWidget(ipxCheck);
    kinds->addWidget(netbeuiCheck);
    kinds->addStretch(1);
    auto* range = new QGridLayout;
    range->addWidget(firstLabel, 0, 0);
    range->addWidget(m_FirstEdit, 0, 1);
    range->addWidget(lastLabel, 1, 0);
    range->addWidget(m_LastEdit, 1, 1);
    range->addWidget(testingLabel, 2, 0);
    range->addWidget(m_TestingEdit, 2, 1);
    auto* left = new QVBoxLayout;
    left->addLayout(kinds);
    left->addLayout(range);
    left->addWidget(m_Progress);
    left->addStretch(1);
    auto* found = new QVBoxLayout;
    found->addWidget(foundLabel);
    found->addWidget(m_FoundList, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_FindButton);
    buttons->addWidget(m_CancelButton);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(found, 2);
    layout->addLayout(buttons);

    // Entered before the timer starts, because this map is the only way an answer gets back to the
    // dialog.
    ad::OpenDialogs()[m_Id] = this;
    m_ProgressCounter = 0;
    m_CurrentAddress.clear();
    // m_Steps is still 0 here, so the bar starts empty on its 0 to 1 range.
    UpdateProgress();
    m_Timer.setInterval(kTimerMilliseconds);
    connect(&m_Timer, &QTimer::timeout, this, &CDlg_AutoDiscover::OnTimer);
    // The timer runs for the whole life of the dialog. Find and Stop only switch m_Sweeping, and
    // ticks outside a sweep do nothing.
    m_Timer.start();
}

CDlg_AutoDiscover::~CDlg_AutoDiscover()
{
    m_Timer.stop();
    ad::OpenDialogs().erase(m_Id);
    // A ping still waiting ends now; its answer, already posted or not,
    // finds no dialog and is dropped.
    if (m_Worker.joinable()) {
        m_Pinger->Abort();
        // The worker holds a plain pointer to the pinger, so it must have ended before the members
        // are destroyed. Destroying a std::thread that is still joinable would also terminate the
        // program.
        m_Worker.join();
    }
}

// ---- Addresses ----------------------------------------------------------------

std::optional<std::uint32_t> CDlg_AutoDiscover::ParseAddress(const std::string& text)
{
    std::size_t at = 0;
    std::size_t end = text.size();
    while (at < end && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    while (end > at && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    std::uint32_t address = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (at >= end || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        unsigned value = 0;
        int digits = 0;
        // Up to four digits are read, one more than allowed, so that "0001" is seen as too long
        // and refused below. The cap also keeps value at 9999 or less, so it cannot overflow.
        // Leading zeros are decimal: "010" is 10.
        while (at < end && text[at] >= '0' && text[at] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return std::nullopt;
        address = address << 8 | value;
    }
    // Anything left after the fourth octet, such as a fifth part or a blank inside the text, makes
    // the whole address invalid.
    if (at != end)
        return std::nullopt;
    return address;
}

std::string CDlg_AutoDiscover::FormatAddress(std::uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 0xFF) + "." +
           std::to_string(address >> 8 & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::string CDlg_AutoDiscover::NextAddress(const std::string& text) const
{
    const std::optional<std::uint32_t> address = ParseAddress(text);
    if (!address || *address == UINT32_MAX)
        return m_LastAddress;
    return FormatAddress(*address + 1);
}

std::vector<std::string> CDlg_AutoDiscover::FoundAddresses() const
{
    std::vector<std::string> addresses;
    for (int row = 0; row < m_FoundModel->rowCount(); ++row)
        addresses.push_back(m_FoundModel->item(row)->text().toStdString());
    return addresses;
}

// ---- The sweep ------------------------------------------------------------------

void CDlg_AutoDiscover::ReadControls()
{
    m_IP = m_IpCheck->isChecked() ? 1 : 0;
    m_FirstAddress = m_FirstEdit->text().left(kMaxAddressLength).toStdString();
    m_LastAddress = m_LastEdit->text().left(kMaxAddressLength).toStdString();
}

void CDlg_AutoDiscover::OnFind()
{
    // Cancel is waiting for the last ping: nothing starts any more.
    if (m_CancelPending)
        return;
    // Read even when the click means Stop. That does not disturb the sweep, whose limits are
    // m_First and m_Last, set only by ValidateRange.
    ReadControls();
    if (m_Sweeping) {
        StopSweep();
        return;
    }
    if (!ValidateRange()) {
        ui::MessageBox(ad::TextOf(kStringInvalidRange, ad::kInvalidRangeText), ui::MB_OK, ui::MB_ICONERROR);
        return;
    }
    m_ProgressCounter = 0;
    // The empty address tells StepSweep to begin at m_First. No ping is sent from here; the next
    // timer tick does that.
    m_CurrentAddress.clear();
    // Must follow ValidateRange, which has just set the m_Steps that scales the bar.
    UpdateProgress();
    m_FoundModel->clear();
    m_ChosenRow = -1;
    // A ping from a stopped sweep may still be running. The new number makes its answer stale, and
    // OnTimer waits for it to return before the first ping of this sweep.
    ++m_SweepNumber;
    m_Sweeping = true;
    m_FindButton->setText(ad::TextOf(kStringStop, ad::kStopText));
}

bool CDlg_AutoDiscover::ValidateRange()
{
    const std::optional<std::uint32_t> first = ParseAddress(m_FirstAddress);
    const std::optional<std::uint32_t> last = ParseAddress(m_LastAddress);
    if (!first || !last || *last < *first)
        return false;
    // Stored only once both ends are valid, so a refused range leaves the previous limits and step
    // count untouched.
    m_First = *first;
    m_Last = *last;
    m_Steps = *last - *first;
    return true;
}

void CDlg_AutoDiscover::OnTimer()
{
    // Waiting for m_PingInFlight keeps the pings strictly one after another; a slow answer simply
    // lets ticks pass unused.
    if (m_Sweeping && !m_PingInFlight)
        StepSweep();
}

void CDlg_AutoDiscover::StepSweep()
{
    if (!m_CurrentAddress.empty() && ParseAddress(m_CurrentAddress) == m_Last) {
        StopSweep();
        return;
    }
    m_CurrentAddress = m_CurrentAddress.empty() ? FormatAddress(m_First) : NextAddress(m_CurrentAddress);
    // Set before the thread starts and cleared only in OnPingDone, both on the user-interface
    // thread, so the flag needs no lock.
    m_PingInFlight = true;
    m_TestingEdit->setText(QString::fromStdString(m_CurrentAddress));
    // The worker of the previous ping has posted its answer and ended.
    if (m_Worker.joinable())
        m_Worker.join();
    // The worker gets copies and the pinger pointer but not the dialog, so it touches no widget or
    // member. The answer is queued to the application object, which is still there when the dialog
    // has been destroyed.
    m_Worker = std::thread([pinger = m_Pinger.get(), id = m_Id, sweep = m_SweepNumber, address = m_CurrentAddress] {
        const bool answered = pinger->Ping(address);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [id, sweep, address, answered] { DeliverPing(id, sweep, address, answered); },
            Qt::QueuedConnection);
    });
    // Drawn before the counter goes up, so the bar shows the pings finished so far: with 3 steps
    // the four pings show 0, 1, 2 and 3, and the bar is full while the last one runs.
    UpdateProgress();
    ++m_ProgressCounter;
}

void CDlg_AutoDiscover::UpdateProgress()
{
    // A bar counts in int: a range wider than that is shown scaled. A
    // range of one address keeps a maximum of 1 (0 to 0 would make the
    // bar a busy indicator).
    if (m_Steps == 0) {
        m_Progress->setRange(0, 1);
        m_Progress->setValue(0);
    } else if (m_Steps <= static_cast<std::uint32_t>(INT_MAX)) {
        m_Progress->setRange(0, static_cast<int>(m_Steps));
        m_Progress->setValue(static_cast<int>(std::min(m_ProgressCounter, m_Steps)));
    } else {
        m_Progress->setRange(0, INT_MAX);
        // Multiplied in 64 bits before dividing, as the product can approach 2^63. With 4294967295
        // steps and a counter of 2147483648, the bar stands at 1073741823, about half of INT_MAX.
        m_Progress->setValue(static_cast<int>(static_cast<std::uint64_t>(m_ProgressCounter) * INT_MAX / m_Steps));
    }
}

void CDlg_AutoDiscover::StopSweep()
{
    // A ping in flight is left to finish. The sweep number stays the same, so its answer is still
    // listed if it arrives before the next Find.
    m_Sweeping = false;
    m_FindButton->setText(ad::TextOf(kStringFind, ad::kFindText));
}

void CDlg_AutoDiscover::DeliverPing(std::uint64_t dialogId, std::uint64_t sweep, const std::string& address,
                                    bool answered)
{
    const auto found = ad::OpenDialogs().find(dialogId);
    if (found != ad::OpenDialogs().end())
        found->second->OnPingDone(sweep, address, answered);
}

void CDlg_AutoDiscover::OnPingDone(std::uint64_t sweep, const std::string& address, bool answered)
{
    // The worker posts its answer as its last act, so this join is short. It leaves m_Worker free
    // for the next step.
    if (m_Worker.joinable())
        m_Worker.join();
    m_PingInFlight = false;
    if (answered && sweep == m_SweepNumber) {
        auto* row = new QStandardItem(QString::fromStdString(address));
        row->setEditable(false);
        m_FoundModel->appendRow(row);
    }
    if (m_CancelPending) {
        m_CancelPending = false;
        // The base version is called by name because this class's own reject leads back to
        // OnCancel.
        QDialog::reject();
    }
}

void CDlg_AutoDiscover::OnCancel()
{
    // Stopped first, so no timer tick can start another ping while the dialog waits for the
    // current one.
    StopSweep();
    if (m_PingInFlight) {
        // The dialog ends when the answer arrives.
        m_CancelPending = true;
        return;
    }
    QDialog::reject();
}

// ---- "Add Device" ----------------------------------------------------------------

std::unique_ptr<QMenu> CDlg_AutoDiscover::MakeFoundMenu(int row)
{
    auto menu = std::make_unique<QMenu>();
    QAction* add = menu->addAction(QStringLiteral("Add Device"));
    add->setData(ID_ADD_DEVICE);
    add->setEnabled(row >= 0 && row < m_FoundModel->rowCount());
    // The row is captured when the menu is made and may be out of date when the action fires, for
    // instance after a new Find has emptied the list. OnAddDevice therefore checks it again.
    connect(add, &QAction::triggered, this, [this, row] {
        m_ChosenRow = row;
        OnAddDevice();
    });
    return menu;
}

void CDlg_AutoDiscover::OnFoundContextMenu(const QPoint& at)
{
    const QModelIndex index = m_FoundList->indexAt(at);
    if (index.isValid())
        m_FoundList->setCurrentIndex(index);
    // A click below the last row gives -1, which leaves "Add Device" disabled.
    m_ChosenRow = index.isValid() ? index.row() : -1;
    std::unique_ptr<QMenu> menu = MakeFoundMenu(m_ChosenRow);
    menu->exec(m_FoundList->viewport()->mapToGlobal(at));
}

void CDlg_AutoDiscover::OnAddDevice()
{
    if (m_ChosenRow < 0 || m_ChosenRow >= m_FoundModel->rowCount())
        return;
    const std::string address = m_FoundModel->item(m_ChosenRow)->text().toStdString();
    if (address.empty())
        return;
    // Stored with its address, so that the configuration holds a usable
    // device even when its configuration window is cancelled.
    CCfgDevice source;
    source.SetAddress(address);
    source.SetAddressType(CCfgDevice::kAddressIp);
    bool storeRefused = false;
    // The address doubles as the name of the new device. A null result has two causes, a refused
    // store or a taken name, and storeRefused tells them apart.
    ExplorerInfo* item = m_Host.GetSystemDoc().CreateNewDeviceQuiet(address, std::string(), &source, &storeRefused);
    if (item == nullptr) {
        // A refused store has shown its own box: the name is not the cause.
        if (!storeRefused)
            ui::MessageBox(kStringNameInUse, ui::MB_OK, ui::MB_ICONERROR, address);
        return;
    }
    m_Host.OpenDeviceConfiguration(*item);
}
