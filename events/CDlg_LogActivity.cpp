// CDlg_LogActivity: the "Log Activity" window over the event log's
// transactions.
#include "events/CDlg_LogActivity.h"
#include "events/ColumnShareList.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

#include "events/CTextPrint.h"
#include "events/LogActivityModel.h"
#include "events/LogDoc.h"
#include "resources/StringTable.h"

namespace {

// Makes an empty label named after its control number. The minimum width holds its place in the
// band until a number is shown.
QLabel* NumberLabel(QWidget* parent, int control)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::number(control));
    label->setMinimumWidth(40);
    return label;
}

} // namespace

CDlg_LogActivity::CDlg_LogActivity(LogDoc& log, QWidget* parent) : QDialog(parent), m_LogDoc(&log)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Log Activity"));
    setObjectName(QString::number(IDD));

    m_NumberOfEntriesText = NumberLabel(this, IDC_NUMBER_OF_ENTRIES);
    m_MaximumEntriesText = NumberLabel(this, IDC_MAXIMUM_ENTRIES);
    auto* print = new QPushButton(QStringLiteral("Print"), this);
    print->setObjectName(QString::number(ID_PRINT));
    // Without this, Enter would start a print, as this is the only push button in the dialog and
    // would become its default.
    print->setAutoDefault(false);
    connect(print, &QPushButton::clicked, this, &CDlg_LogActivity::OnPrint);

    auto* band = new QHBoxLayout;
    band->addWidget(new QLabel(QStringLiteral("Number of Entries:"), this));
    band->addWidget(m_NumberOfEntriesText);
    band->addSpacing(24);
    band->addWidget(new QLabel(QStringLiteral("Maximum Entries:"), this));
    band->addWidget(m_MaximumEntriesText);
    band->addStretch(1);
    band->addWidget(print);

    // The rows' model holds the transactions in the order they were put in, and the proxy gives
    // the view its sorted order. Additions and removals go to the first; whatever must match the
    // screen is read through the second.
    m_Rows = new LogActivityModel(this);
    m_Sorted = new LogActivitySortModel(*m_Rows, this);
    m_List = new ColumnShareList(m_Sorted, IDC_LIST, {kColumnShares.begin(), kColumnShares.end()}, this);
    // A header click sorts (SortByColumn).
    connect(m_List->header(), &QHeaderView::sectionClicked, this, &CDlg_LogActivity::SortByColumn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(band);
    layout->addWidget(m_List, 1);
    resize(640, 360);
}

CDlg_LogActivity::~CDlg_LogActivity()
{
    // Covers a window destroyed without passing through done. After done or DetachFromLog the
    // pointer is null and this does nothing.
    LeaveLog();
}

void CDlg_LogActivity::OnInitDialog()
{
    // A second call while open would list everything twice, so it returns. A window that has left
    // its log cannot be filled again either.
    if (m_LogDoc == nullptr || m_Open)
        return;
    m_Open = true;
    // Set before registering, because the log can call AddTransactionRow or RemoveTransactionRow
    // as soon as it knows this window.
    m_Busy = true;
    // Registered before the fill: a transaction logged while the rows are
    // being made is held back, not lost, and taken once the list is full.
    m_LogDoc->SetActivityDialog(this);
    m_MaximumEntries = m_LogDoc->GetMaximumEntries();
    // A copy: the log's own list changes under a fill that is interrupted.
    const std::vector<LogTransaction> transactions(m_LogDoc->GetTransactions().begin(),
                                                   m_LogDoc->GetTransactions().end());
    // Newest first in the log, so newest at the top here.
    m_Rows->AddBottom(transactions);
    // Cleared before the replay, and the held calls are moved out of the member, so the loop runs
    // over a list that new calls cannot change. Order matters: adding 7 and then removing 7 leaves
    // no row, while the reverse would leave one.
    m_Busy = false;
    // What the log did meanwhile, in the order it did it.
    std::vector<Pending> pending = std::exchange(m_Pending, {});
    for (const Pending& call : pending) {
        if (call.remove)
            m_Rows->RemoveRows(call.transaction.m_Id);
        else
            m_Rows->AddTop(call.transaction);
    }
    ShowNumbers();
}

void CDlg_LogActivity::AddTransactionRow(const LogTransaction& transaction)
{
    if (m_Busy) {
        m_Pending.push_back(Pending{false, transaction});
        return;
    }
    m_Rows->AddTop(transaction);
    ShowNumbers();
}

void CDlg_LogActivity::RemoveTransactionRow(std::uint64_t transactionId)
{
    if (m_Busy) {
        // Only the id is filled in, as the replay reads nothing else of a removal.
        Pending call;
        call.remove = true;
        call.transaction.m_Id = transactionId;
        m_Pending.push_back(std::move(call));
        return;
    }
    m_Rows->RemoveRows(transactionId);
    ShowNumbers();
}

void CDlg_LogActivity::DetachFromLog()
{
    // For the log's side of the parting: the pointer is dropped without calling the log back. The
    // rows listed so far stay.
    m_LogDoc = nullptr;
}

void CDlg_LogActivity::LeaveLog()
{
    // Cleared before the call, so the log is told at most once even if it calls DetachFromLog in
    // return.
    if (LogDoc* log = std::exchange(m_LogDoc, nullptr))
        log->ClearActivityDialog(this);
}

void CDlg_LogActivity::done(int result)
{
    // Closing by any way ends here; the window then deletes itself.
    LeaveLog();
    m_Open = false;
    QDialog::done(result);
}

// ---- Rows ----------------------------------------------------------------------------

CDlg_LogActivity::RowTexts CDlg_LogActivity::TransactionRowTexts(const LogTransaction& transaction)
{
    return LogActivityRow::TextsOf(transaction);
}

std::vector<CDlg_LogActivity::RowTexts> CDlg_LogActivity::GetRows() const
{
    std::vector<RowTexts> rows;
    rows.reserve(static_cast<std::size_t>(m_Sorted->rowCount()));
    // Walks the proxy's rows and maps each back to its source row, because the texts are kept in
    // source order. If the sort shows source row 3 first, its texts come first here. Column 0
    // serves only to form an index.
    for (int row = 0; row < m_Sorted->rowCount(); ++row)
        rows.push_back(m_Rows->GetRow(m_Sorted->mapToSource(m_Sorted->index(row, 0)).row()).m_Texts);
    return rows;
}

std::vector<std::uint64_t> CDlg_LogActivity::GetRowIds() const
{
    std::vector<std::uint64_t> ids;
    ids.reserve(static_cast<std::size_t>(m_Sorted->rowCount()));
    // The same walk as in GetRows, so entry n of both lists belongs to the same row as long as
    // nothing changes between the calls.
    for (int row = 0; row < m_Sorted->rowCount(); ++row)
        ids.push_back(m_Rows->GetRow(m_Sorted->mapToSource(m_Sorted->index(row, 0)).row()).m_Transaction.m_Id);
    return ids;
}

void CDlg_LogActivity::ShowNumbers()
{
    // Counts the rows held in the source model. The maximum was read from the log once, in
    // OnInitDialog, and both labels are blank until then.
    m_NumberOfEntries = m_Rows->rowCount();
    m_NumberOfEntriesText->setText(QString::number(m_NumberOfEntries));
    m_MaximumEntriesText->setText(QString::number(m_MaximumEntries));
}

QString CDlg_LogActivity::GetControlText(int control) const
{
    if (control == IDC_NUMBER_OF_ENTRIES)
        return m_NumberOfEntriesText->text();
    if (control == IDC_MAXIMUM_ENTRIES)
        return m_MaximumEntriesText->text();
    return QString();
}

// ---- Sorting and layout --------------------------------------------------------------

void CDlg_LogActivity::SortByColumn(int column)
{
    if (column < 0 || column >= COLUMN_COUNT)
        return;
    // The sort column starts at -1, so the first click is always ascending. Clicking 2, 2, 0, 2
    // gives ascending, descending, ascending, ascending: only a repeat of the last column turns
    // the order round.
    if (column == m_SortColumn)
        m_SortAscending = !m_SortAscending;
    else
        m_SortAscending = true;
    m_SortColumn = column;
    const Qt::SortOrder order = m_SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_List->header()->setSortIndicatorShown(true);
    m_List->header()->setSortIndicator(column, order);
    m_Sorted->sort(column, order);
}


// ---- Printing ------------------------------------------------------------------------

void CDlg_LogActivity::OnPrint()
{
    CTextPrint print;
    if (!print.OpenOutputWithDialog(this))
        return;
    PrintList(print);
    print.CloseOutput();
}

bool CDlg_LogActivity::PrintList(CTextPrint& print) const
{
    bool printed = true;
    print.SetColumns(COLUMN_COUNT);
    // The titles are string numbers, loaded here as text. As with the rows below, AddColumn is
    // called before the earlier result is tested, so one failed cell does not stop the rest.
    for (const unsigned title : kColumnTitles)
        printed = print.AddColumn(LoadResourceString(title)) && printed;
    print.BlankLines(1);
    // GetRows returns the rows in the order on screen, so the printout follows the current sort.
    // It is a copy that lives until the loop ends.
    for (const RowTexts& row : GetRows())
        for (const std::string& text : row)
            printed = print.AddColumn(text) && printed;
    return printed;
}
