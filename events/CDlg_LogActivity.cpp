// CDlg_LogActivity: the "Log Activity" window over the event log's
// transactions.
#include "events/CDlg_LogActivity.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "events/CTextPrint.h"
#include "events/LogDoc.h"
#include "resources/StringTable.h"

namespace {

constexpr int kIdRole = Qt::UserRole;

// A row of the list: its transaction's id and the keys it sorts by.
class TransactionItem : public QTreeWidgetItem {
public:
    explicit TransactionItem(const LogTransaction& transaction)
        : m_Id(transaction.m_Id), m_Name(QString::fromStdString(transaction.m_ObjectName)),
          m_Kind(transaction.m_Kind), m_Time(transaction.m_Time.GetDate()), m_Action(transaction.m_Action)
    {
        const CDlg_LogActivity::RowTexts texts = CDlg_LogActivity::TransactionRowTexts(transaction);
        for (int column = 0; column < CDlg_LogActivity::COLUMN_COUNT; ++column)
            setText(column, QString::fromStdString(texts[static_cast<std::size_t>(column)]));
        setData(0, kIdRole, QVariant::fromValue<qulonglong>(m_Id));
    }

    std::uint64_t Id() const { return m_Id; }

    // Names case-insensitively, events by kind code, times, actions by
    // action code; equal keys keep the order the transactions came in.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const auto& that = static_cast<const TransactionItem&>(other);
        int order = 0;
        switch (treeWidget() != nullptr ? treeWidget()->sortColumn() : 0) {
        case CDlg_LogActivity::COLUMN_OBJECT_NAME:
            order = m_Name.compare(that.m_Name, Qt::CaseInsensitive);
            break;
        case CDlg_LogActivity::COLUMN_EVENT:
            order = Compare(m_Kind, that.m_Kind);
            break;
        case CDlg_LogActivity::COLUMN_TIME:
            order = Compare(m_Time, that.m_Time);
            break;
        case CDlg_LogActivity::COLUMN_ACTION:
            order = Compare(m_Action, that.m_Action);
            break;
        default:
            break;
        }
        return order != 0 ? order < 0 : m_Id < that.m_Id;
    }

private:
    template <typename T>
    static int Compare(T left, T right)
    {
        return left < right ? -1 : (right < left ? 1 : 0);
    }

    std::uint64_t m_Id;
    QString m_Name;
    int m_Kind;
    double m_Time;
    int m_Action;
};

QString ResourceText(unsigned id)
{
    return QString::fromStdString(LoadResourceString(id));
}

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

    m_List = new QTreeWidget(this);
    m_List->setObjectName(QString::number(IDC_LIST));
    m_List->setRootIsDecorated(false);
    m_List->setUniformRowHeights(true);
    m_List->setAllColumnsShowFocus(true);
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    m_List->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QStringList titles;
    for (const unsigned title : kColumnTitles)
        titles << ResourceText(title);
    m_List->setHeaderLabels(titles);
    // Rows stay where they are put; a header click sorts once.
    m_List->setSortingEnabled(false);
    m_List->header()->setSectionsClickable(true);
    m_List->header()->setStretchLastSection(false);
    connect(m_List->header(), &QHeaderView::sectionClicked, this, &CDlg_LogActivity::SortByColumn);
    m_List->viewport()->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(band);
    layout->addWidget(m_List, 1);
    resize(640, 360);
}

CDlg_LogActivity::~CDlg_LogActivity()
{
    LeaveLog();
}

void CDlg_LogActivity::OnInitDialog()
{
    if (m_LogDoc == nullptr || m_Open)
        return;
    m_Open = true;
    m_Busy = true;
    // Registered before the fill: a transaction logged while the rows are
    // being made is held back, not lost, and taken once the list is full.
    m_LogDoc->SetActivityDialog(this);
    m_MaximumEntries = m_LogDoc->GetMaximumEntries();
    // A copy: the log's own list changes under a fill that is interrupted.
    const std::vector<LogTransaction> transactions(m_LogDoc->GetTransactions().begin(),
                                                   m_LogDoc->GetTransactions().end());
    // Newest first in the log, so newest at the top here.
    for (const LogTransaction& transaction : transactions)
        InsertRow(transaction, m_List->topLevelItemCount());
    m_Busy = false;
    // What the log did meanwhile, in the order it did it.
    std::vector<Pending> pending = std::exchange(m_Pending, {});
    for (const Pending& call : pending) {
        if (call.remove)
            RemoveRows(call.transaction.m_Id);
        else
            InsertRow(call.transaction, 0);
    }
    ShowNumbers();
}

void CDlg_LogActivity::AddTransactionRow(const LogTransaction& transaction)
{
    if (m_Busy) {
        m_Pending.push_back(Pending{false, transaction});
        return;
    }
    InsertRow(transaction, 0);
    ShowNumbers();
}

void CDlg_LogActivity::RemoveTransactionRow(std::uint64_t transactionId)
{
    if (m_Busy) {
        Pending call;
        call.remove = true;
        call.transaction.m_Id = transactionId;
        m_Pending.push_back(std::move(call));
        return;
    }
    RemoveRows(transactionId);
    ShowNumbers();
}

void CDlg_LogActivity::DetachFromLog()
{
    m_LogDoc = nullptr;
}

void CDlg_LogActivity::LeaveLog()
{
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
    return RowTexts{transaction.m_ObjectName, LogDoc::TransactionEventText(transaction),
                    transaction.m_Time.Format(LoadResourceString(LogDoc::kStringEventTimeFormat)),
                    LogDoc::ActionName(transaction.m_Action)};
}

void CDlg_LogActivity::InsertRow(const LogTransaction& transaction, int position)
{
    m_List->insertTopLevelItem(position, new TransactionItem(transaction));
}

void CDlg_LogActivity::RemoveRows(std::uint64_t transactionId)
{
    for (int row = m_List->topLevelItemCount() - 1; row >= 0; --row) {
        auto* item = static_cast<TransactionItem*>(m_List->topLevelItem(row));
        if (item->Id() == transactionId)
            delete m_List->takeTopLevelItem(row);
    }
}

std::vector<CDlg_LogActivity::RowTexts> CDlg_LogActivity::GetRows() const
{
    std::vector<RowTexts> rows;
    rows.reserve(static_cast<std::size_t>(m_List->topLevelItemCount()));
    for (int row = 0; row < m_List->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_List->topLevelItem(row);
        RowTexts texts;
        for (int column = 0; column < COLUMN_COUNT; ++column)
            texts[static_cast<std::size_t>(column)] = item->text(column).toStdString();
        rows.push_back(std::move(texts));
    }
    return rows;
}

std::vector<std::uint64_t> CDlg_LogActivity::GetRowIds() const
{
    std::vector<std::uint64_t> ids;
    ids.reserve(static_cast<std::size_t>(m_List->topLevelItemCount()));
    for (int row = 0; row < m_List->topLevelItemCount(); ++row)
        ids.push_back(static_cast<const TransactionItem*>(m_List->topLevelItem(row))->Id());
    return ids;
}

void CDlg_LogActivity::ShowNumbers()
{
    m_NumberOfEntries = m_List->topLevelItemCount();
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
    if (column == m_SortColumn)
        m_SortAscending = !m_SortAscending;
    else
        m_SortAscending = true;
    m_SortColumn = column;
    const Qt::SortOrder order = m_SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder;
    m_List->header()->setSortIndicatorShown(true);
    m_List->header()->setSortIndicator(column, order);
    m_List->sortItems(column, order);
}

void CDlg_LogActivity::ApplyColumnWidths()
{
    const int width = m_List->viewport()->width();
    for (int column = 0; column < COLUMN_COUNT; ++column)
        m_List->setColumnWidth(column, width * kColumnShares[static_cast<std::size_t>(column)] / 100);
}

bool CDlg_LogActivity::eventFilter(QObject* watched, QEvent* event)
{
    // The columns keep their shares of the list's visible width, whatever
    // changes it (the window, a scroll bar coming or going).
    if (watched == m_List->viewport() && event->type() == QEvent::Resize)
        ApplyColumnWidths();
    return QDialog::eventFilter(watched, event);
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
    for (const unsigned title : kColumnTitles)
        printed = print.AddColumn(LoadResourceString(title)) && printed;
    print.BlankLines(1);
    for (const RowTexts& row : GetRows())
        for (const std::string& text : row)
            printed = print.AddColumn(text) && printed;
    return printed;
}
