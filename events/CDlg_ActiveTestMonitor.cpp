// CDlg_ActiveTestMonitor: the "Active Test Monitor" window over its own
// copies of the scheduled tests.
#include "events/CDlg_ActiveTestMonitor.h"
#include "events/ColumnShareList.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

#include "events/ActiveTestMonitorHost.h"
#include "events/CTextPrint.h"

// The rows as a Qt table: every change of the rows goes through here, so
// the view hears of it (rows inserted, changed, removed, reordered).
class ActiveTestMonitorTable : public QAbstractTableModel {
public:
    // Keeps a reference to the dialog's row store and copies nothing, so the store has to outlive
    // this table. The dialog's destructor sees to that by deleting the table while the store still
    // exists.
    ActiveTestMonitorTable(ActiveTestMonitorModel& rows, QObject* parent) : QAbstractTableModel(parent), m_Rows(rows)
    {
    }

    void Add(const ActiveTestManager::ActiveTestInfo& test, const ActiveTestMonitorModel::LastResult& last,
             const platform::OleDateTime& now)
    {
        // The new row goes to the bottom, so its number is the count before the insertion: with 3
        // rows present, row 3 is announced. Qt requires beginInsertRows before the store changes
        // and endInsertRows after it.
        const int row = m_Rows.GetCount();
        beginInsertRows(QModelIndex(), row, row);
        m_Rows.Added(test, last, now);
        endInsertRows();
    }

    void Test(const ActiveTestResult& result)
    {
        const int row = m_Rows.Tested(result);
        // A negative row means that no row took the result, and nothing is announced. Otherwise
        // the whole row is reported from first to last column, since one result can change several
        // of its texts.
        if (row >= 0)
            emit dataChanged(index(row, 0), index(row, ActiveTestMonitorModel::COLUMN_COUNT - 1));
    }

    void Remove(const std::string& name)
    {
        // The row is looked up first because beginRemoveRows needs its number while the row is
        // still there. An unknown name returns before any begin call, so no begin is left without
        // its end.
        const int row = m_Rows.FindDevice(name);
        if (row < 0)
            return;
        beginRemoveRows(QModelIndex(), row, row);
        m_Rows.Removed(name);
        endRemoveRows();
    }

    void Clear()
    {
        beginResetModel();
        m_Rows.Cleared();
        endResetModel();
    }

    void Sort(int column)
    {
        // Must be emitted before the store reorders its rows, so that views can save what they
        // hold by persistent index.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Lists, for each new position, the row that stood there before. The loop below turns this
        // round: an order of {2, 0, 1} gives newRow {1, 2, 0}, so a selection on old row 0 moves
        // to row 1.
        const std::vector<int> order = m_Rows.SortByColumn(column);
        // The selection and the current row follow their rows.
        std::vector<int> newRow(order.size());
        for (std::size_t position = 0; position < order.size(); ++position)
            newRow[static_cast<std::size_t>(order[position])] = static_cast<int>(position);
        // These indexes still carry the old row numbers although the store is already sorted,
        // because Qt does not change them until changePersistentIndexList is called. An index
        // beyond the order becomes invalid instead of pointing at a wrong row.
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& old : before) {
            const auto row = static_cast<std::size_t>(old.row());
            after.push_back(row < newRow.size() ? index(newRow[row], old.column()) : QModelIndex());
        }
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A valid parent is a cell, and cells have no children. Returning 0 for it keeps the tree
        // view from showing the whole table again below each row.
        return parent.isValid() ? 0 : m_Rows.GetCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : ActiveTestMonitorModel::COLUMN_COUNT;
    }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        // An index outside the current rows or columns gives an empty value, which protects the
        // direct array access below.
        if (!index.isValid() || index.row() >= m_Rows.GetCount() || index.column() < 0 ||
            index.column() >= ActiveTestMonitorModel::COLUMN_COUNT)
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromStdString(
                m_Rows.GetRow(index.row()).texts[static_cast<std::size_t>(index.column())]);
        if (role == Qt::TextAlignmentRole && index.column() == ActiveTestMonitorModel::COLUMN_DEVICE)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (orientation == Qt::Horizontal && section >= 0 && section < ActiveTestMonitorModel::COLUMN_COUNT) {
            if (role == Qt::DisplayRole)
                return QString::fromLatin1(ActiveTestMonitorModel::kColumnTitles[static_cast<std::size_t>(section)]);
            if (role == Qt::TextAlignmentRole && section == ActiveTestMonitorModel::COLUMN_DEVICE)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        }
        // Row headers and roles not answered above get Qt's default.
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    ActiveTestMonitorModel& m_Rows;
};

// The row store is a member, so it is already built when the table takes its reference to it here.
// The dialog keeps only a pointer to the host, which LeaveHost clears.
CDlg_ActiveTestMonitor::CDlg_ActiveTestMonitor(ActiveTestMonitorHost& host, QWidget* parent)
    : QDialog(parent), m_Host(&host)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Active Test Monitor"));
    setObjectName(QString::number(IDD));

    m_Count = new QLineEdit(this);
    m_Count->setObjectName(QString::number(IDC_NUMBER_OF_TESTS));
    m_Count->setReadOnly(true);
    m_Count->setMaximumWidth(80);
    auto* print = new QPushButton(QStringLiteral("Print"), this);
    print->setObjectName(QString::number(ID_PRINT));
    // Push buttons in a dialog are auto-default, so Enter would start a print when this one has
    // the focus. With that off, Enter goes to OK.
    print->setAutoDefault(false);
    connect(print, &QPushButton::clicked, this, &CDlg_ActiveTestMonitor::OnPrint);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(ID_OK));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* band = new QHBoxLayout;
    band->addWidget(new QLabel(QStringLiteral("Number of scheduled tests:"), this));
    band->addWidget(m_Count);
    band->addStretch(1);
    band->addWidget(print);
    band->addWidget(ok);

    m_Table = new ActiveTestMonitorTable(m_Rows, this);
    m_List = new ColumnShareList(m_Table, IDC_LIST, {kColumnShares.begin(), kColumnShares.end()}, this);
    // A header click sorts the rows once.
    connect(m_List->header(), &QHeaderView::sectionClicked, this, &CDlg_ActiveTestMonitor::SortByColumn);

    // The list takes whatever the window gives it below the band.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(band);
    layout->addWidget(m_List, 1);
    resize(560, 320);
    // Needs the count field made above; it then shows a number even before the first test is
    // reported.
    ShowCount();
}

CDlg_ActiveTestMonitor::~CDlg_ActiveTestMonitor()
{
    // Deleted without being closed: the host still forgets the window.
    LeaveHost();
    // The list goes before the rows it shows: the dialog's own end (which
    // hides its children, and the list asks its rows for their sizes as it
    // hides) comes after this object's members are gone.
    delete m_List;
    // Deleting a child also takes it out of its parent's list of children, so QDialog's destructor
    // does not delete it a second time.
    m_List = nullptr;
    delete m_Table;
    m_Table = nullptr;
}

// ---- The scheduler's reports -----------------------------------------------------------

void CDlg_ActiveTestMonitor::OnTestAdded(const ActiveTestManager::ActiveTestInfo& test)
{
    // The host returns the status and is handed the other fields to fill in. After LeaveHost there
    // is no host: the row then starts with a default last result and the system's time in place of
    // the host's clock.
    ActiveTestMonitorModel::LastResult last;
    platform::OleDateTime now;
    if (m_Host != nullptr) {
        last.status = m_Host->GetLastResult(test.name, last.roundTrip, last.time, last.text);
        now = m_Host->Now();
    } else {
        now = platform::OleDateTime::GetCurrentTime();
    }
    m_Table->Add(test, last, now);
    ShowCount();
}

void CDlg_ActiveTestMonitor::OnTestTested(const ActiveTestResult& result)
{
    m_Table->Test(result);
}

void CDlg_ActiveTestMonitor::OnTestRemoved(const std::string& name)
{
    m_Table->Remove(name);
    ShowCount();
}

void CDlg_ActiveTestMonitor::OnTestsCleared()
{
    m_Table->Clear();
    ShowCount();
}

// ---- Rows ----------------------------------------------------------------------------

std::vector<CDlg_ActiveTestMonitor::RowTexts> CDlg_ActiveTestMonitor::GetRows() const
{
    std::vector<RowTexts> rows;
    rows.reserve(m_Rows.GetRows().size());
    for (const ActiveTestMonitorModel::Row& row : m_Rows.GetRows())
        rows.push_back(row.texts);
    return rows;
}

void CDlg_ActiveTestMonitor::ShowCount()
{
    // Called after rows are added, removed or cleared. A test result only changes a row, so
    // OnTestTested leaves the count alone.
    m_Count->setText(QString::number(m_Rows.GetCount()));
}

QString CDlg_ActiveTestMonitor::GetControlText(int control) const
{
    if (control == IDC_NUMBER_OF_TESTS)
        return m_Count->text();
    return QString();
}

// ---- Sorting and layout --------------------------------------------------------------

void CDlg_ActiveTestMonitor::SortByColumn(int column)
{
    // The column must lie between 0 and COLUMN_COUNT - 1, here 0 to 4; other values leave both
    // order and arrow as they were.
    if (column < 0 || column >= COLUMN_COUNT)
        return;
    // The sort comes before the arrow is set, because the store decides the direction and
    // IsSortAscending reports it only afterwards. Setting the arrow does not emit sectionClicked,
    // so it does not sort again.
    m_Table->Sort(column);
    m_List->header()->setSortIndicatorShown(true);
    m_List->header()->setSortIndicator(column,
                                       m_Rows.IsSortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// ---- Printing ------------------------------------------------------------------------

void CDlg_ActiveTestMonitor::OnPrint()
{
    // The print object lives for this one call, so opening, printing and closing all happen before
    // it returns. ClosePrinter is reached only after a successful open.
    CTextPrint print;
    if (!OpenPrinter(print))
        return;
    PrintList(print);
    ClosePrinter(print);
}

bool CDlg_ActiveTestMonitor::OpenPrinter(CTextPrint& print)
{
    return print.OpenOutputWithDialog(this);
}

void CDlg_ActiveTestMonitor::ClosePrinter(CTextPrint& print)
{
    print.CloseOutput();
}

bool CDlg_ActiveTestMonitor::PrintList(CTextPrint& print) const
{
    bool printed = true;
    // Set before the first cell, since the cells are passed one after another and no call here
    // marks the end of a row.
    print.SetColumns(COLUMN_COUNT);
    const std::vector<RowTexts> lines = m_Rows.GetPrintLines();
    for (std::size_t line = 0; line < lines.size(); ++line) {
        // AddColumn stands on the left of && so that it runs for every text, even after an earlier
        // failure. The other way round, the first failure would drop all later cells.
        for (const std::string& text : lines[line])
            printed = print.AddColumn(text) && printed;
        // The titles stand apart from the rows.
        if (line == 0)
            print.BlankLines(1);
    }
    return printed;
}

// ---- Closing -------------------------------------------------------------------------

void CDlg_ActiveTestMonitor::done(int result)
{
    // OK, Escape and the window's close button all end here; the window
    // then deletes itself.
    LeaveHost();
    QDialog::done(result);
}

void CDlg_ActiveTestMonitor::LeaveHost()
{
    // The pointer is cleared before the host is called, so a call back into this function, or the
    // later one from the destructor after done, finds null and does nothing. The local copy serves
    // both calls, Detach first.
    if (ActiveTestMonitorHost* host = std::exchange(m_Host, nullptr)) {
        host->Detach();
        host->Closed();
    }
}
