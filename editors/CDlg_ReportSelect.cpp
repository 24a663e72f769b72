// CDlg_ReportSelect: the list of reports to configure.
#include "editors/CDlg_ReportSelect.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "config/CCfgReport.h"

namespace {

// The day names (strings 664 to 670), Sunday first.
const char* const kReportSelectDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};
// The column titles (strings 671 to 673).
const char* const kReportSelectColumns[] = {"Name", "Trigger", "Period"};
// The period's units: string 674 for days, 391 for hours.
constexpr const char* kReportSelectDays = "Day(s)";
constexpr const char* kReportSelectHours = "Hour(s)";
// Must match the number of titles in kReportSelectColumns and the number of cells FillList puts in
// a row.
constexpr int kReportSelectColumnCount = 3;

} // namespace

// The report list is held by reference, not copied, so it must outlive the dialog. The callback is
// moved in and may be empty, in which case "Edit" and "New" just close the dialog.
CDlg_ReportSelect::CDlg_ReportSelect(const std::vector<std::unique_ptr<CCfgReport>>& reports, OpenReport openReport,
                                     QWidget* parent)
    : QDialog(parent), m_Reports(reports), m_OpenReport(std::move(openReport))
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Configure Report"));

    m_Model = new QStandardItemModel(0, kReportSelectColumnCount, this);
    for (int column = 0; column < kReportSelectColumnCount; ++column)
        m_Model->setHeaderData(column, Qt::Horizontal, QString::fromUtf8(kReportSelectColumns[column]));
    m_List = new QTreeView(this);
    m_List->setObjectName(QString::number(IDC_LIST));
    m_List->setRootIsDecorated(false);
    m_List->setItemsExpandable(false);
    m_List->setSelectionMode(QAbstractItemView::SingleSelection);
    m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_List->setModel(m_Model);
    // The three columns share the list's width equally.
    m_List->header()->setSectionResizeMode(QHeaderView::Stretch);
    m_List->header()->setSectionsMovable(false);
    // A double click takes the same road as "Edit", which reads the selection rather than the
    // clicked index.
    connect(m_List, &QTreeView::doubleClicked, this, [this] { OnOK(); });

    auto* edit = new QPushButton(QStringLiteral("Edit"), this);
    edit->setObjectName(QString::number(IDC_EDIT));
    // Enter presses "Edit"; the other two buttons have auto-default off so that focus on them does
    // not change this.
    edit->setDefault(true);
    auto* add = new QPushButton(QStringLiteral("New"), this);
    add->setObjectName(QString::number(IDC_NEW));
    add->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(IDC_CANCEL));
    cancel->setAutoDefault(false);
    connect(edit, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(add, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(edit);
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_List, 1);
    layout->addLayout(buttons);

    // Filled last, because FillList selects the first row and needs the view already joined to its
    // model.
    FillList();
}

QString CDlg_ReportSelect::TriggerText(const CCfgReport& report)
{
    // A day outside 1 ... 7 is read as Sunday, as the record stores it.
    const int day = report.GetDay();
    // Days count from 1 and the name table from 0, so day 3 gives index 2, "Tuesday". The range
    // check also keeps the table access within its seven entries.
    const int index = day >= 1 && day <= 7 ? day - 1 : 0;
    int hour = 0;
    int minute = 0;
    platform::SystemTime time;
    // If the time cannot be converted, hour and minute keep their zeros and the text ends in
    // "00:00".
    if (report.GetScheduleTime().GetAsSystemTime(time)) {
        hour = time.hour;
        minute = time.minute;
    }
    // Both numbers are padded to two digits with zeros, so 8 and 5 become "08:05".
    return QStringLiteral("%1 %2:%3")
        .arg(QString::fromUtf8(kReportSelectDayNames[index]))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'));
}

// A frequency of 0 means no repeat and leaves the cell empty. Otherwise the number is followed by
// its unit: 2 with any unit other than UNIT_DAYS reads "2 Hour(s)".
QString CDlg_ReportSelect::PeriodText(const CCfgReport& report)
{
    if (report.GetFrequency() == 0)
        return QString();
    const char* unit = report.GetFrequencyUnit() == CCfgReport::UNIT_DAYS ? kReportSelectDays : kReportSelectHours;
    return QStringLiteral("%1 %2").arg(report.GetFrequency()).arg(QString::fromUtf8(unit));
}

// Builds the rows from the reports that are neither null nor hidden. It appends without clearing
// the model, so a second call would list each report twice; the constructor is the one caller.
void CDlg_ReportSelect::FillList()
{
    // Sorting works on plain pointers because the reports stay owned by the unique_ptrs of the
    // caller's list, whose order is left alone.
    std::vector<const CCfgReport*> shown;
    for (const auto& report : m_Reports)
        if (report != nullptr && !report->IsHidden())
            shown.push_back(report.get());
    // Sorted by name as a list view sorts: without regard to case.
    std::stable_sort(shown.begin(), shown.end(), [](const CCfgReport* a, const CCfgReport* b) {
        return QString::fromStdString(a->GetName()).compare(QString::fromStdString(b->GetName()), Qt::CaseInsensitive) <
               0;
    });
    for (const CCfgReport* report : shown) {
        QList<QStandardItem*> row;
        row << new QStandardItem(QString::fromStdString(report->GetName())) << new QStandardItem(TriggerText(*report))
            << new QStandardItem(PeriodText(*report));
        // The model takes ownership of the row's items.
        m_Model->appendRow(row);
    }
    // The first report is preselected so that "Edit" works at once; with no rows, nothing is
    // selected and OnOK returns without closing.
    if (m_Model->rowCount() > 0)
        m_List->setCurrentIndex(m_Model->index(0, 0));
}

void CDlg_ReportSelect::OnOK()
{
    const QModelIndexList selected = m_List->selectionModel()->selectedRows(0);
    if (selected.isEmpty())
        return;
    // Column 0 holds the name, and the name is all that identifies the report to the callback. No
    // pointer is kept in the row.
    const std::string name = selected.first().data().toString().toStdString();
    if (m_OpenReport)
        m_OpenReport(name);
    accept();
}

void CDlg_ReportSelect::OnNew()
{
    // An empty name is the callback's signal for a new report. The selection plays no part.
    if (m_OpenReport)
        m_OpenReport(std::string());
    accept();
}
