// CSummaryTreeCtrl: the summary tab's tree of values.
#include "displays/CSummaryTreeCtrl.h"

#include <QStyle>

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "capture/decode/ProtocolTable.h"
#include "capture/hosts/HostAddress.h"
#include "config/CCfgDevice.h"
#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/CTrendTreeCtrl.h"
#include "displays/ClassDoc.h"
#include "displays/DeviceDoc.h"
#include "displays/DisplayStrings.h"
#include "displays/HostCommands.h"
#include "foundation/CBandwidth.h"
#include "foundation/CleanNetworkName.h"
#include "platform/ui/View.h"
#include "resources/StringTable.h"

namespace {

// Stands in for a name of which CleanName leaves nothing.
constexpr const char* kUnknownName = "???";

constexpr int kImageSize = 16;
// Share of the width of each column.
constexpr std::array<double, CSummaryTreeCtrl::kColumnCount> kColumnShares = {0.4, 0.2, 0.2, 0.2, 0.0};
// Width of every column at creation.
constexpr int kInitialColumnWidth = 100;
// The names of the interval rows, in slot order.
constexpr std::array<unsigned, 3> kIntervalNames = {kStringFiveMinutes, kStringOneHour, kStringEightHours};

QString Resource(unsigned id)
{
    return QString::fromStdString(LoadResourceString(id));
}

QString Value(double value)
{
    CDisplayString text;
    text.FormatValue(value);
    return text.ToQString();
}

QString Percent(double value)
{
    CDisplayString text;
    text.FormatRate(value, true);
    return text.ToQString();
}

QString WithPercent(double value, double total)
{
    CDisplayString text;
    text.FormatWithPercent(value, total);
    return text.ToQString();
}

// Octets and packets of two statistics together.
double Octets(const MonitorDataStatistic& first, const MonitorDataStatistic& second)
{
    // Each counter is converted before the addition, so the sum is formed in floating point and
    // cannot overflow an integer type.
    return static_cast<double>(first.GetOctets()) + static_cast<double>(second.GetOctets());
}

double Packets(const MonitorDataStatistic& first, const MonitorDataStatistic& second)
{
    return static_cast<double>(first.GetPackets()) + static_cast<double>(second.GetPackets());
}

bool HasTestResult(const platform::OleDateTime& time)
{
    // A time never set is null; one at or before the null date (2.0) is no
    // result either.
    return time.IsValid() && time.GetDate() > 2.0;
}

// The picture of an image index: a small coloured shape per kind of row.
QIcon DrawImage(int image)
{
    QColor colour;
    bool round = false;
    int inset = 2;
    // An index not listed here gives a null icon, so its row has no picture.
    switch (image) {
    case CSummaryTreeCtrl::kImageBandwidth: colour = QColor(0, 96, 192); break;
    case CSummaryTreeCtrl::kImageHosts: colour = QColor(0, 144, 64); break;
    case CSummaryTreeCtrl::kImageProtocols: colour = QColor(224, 128, 0); break;
    case CSummaryTreeCtrl::kImageDevice: colour = QColor(96, 96, 96); break;
    case CSummaryTreeCtrl::kImageEvents: colour = QColor(192, 0, 0); break;
    case CSummaryTreeCtrl::kImageActiveTest: colour = QColor(128, 0, 160); break;
    case CSummaryTreeCtrl::kImageNetwork: colour = QColor(0, 128, 128); break;
    case CSummaryTreeCtrl::kImageValueRow:
        colour = QColor(160, 160, 160);
        round = true;
        inset = 5;
        break;
    case CSummaryTreeCtrl::kImageDeviceRow:
        colour = QColor(128, 128, 128);
        inset = 4;
        break;
    default: return QIcon();
    }
    QPixmap pixmap(kImageSize, kImageSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Smoothing is for the circle only; the squares keep sharp edges.
    painter.setRenderHint(QPainter::Antialiasing, round);
    painter.setPen(colour.darker(150));
    painter.setBrush(colour);
    // A one-pixel outline makes the drawn shape one pixel wider and higher than the rectangle,
    // hence the -1. With inset 2 the side is 16 - 4 - 1 = 11, the shape covers pixels 2 to 13, and
    // two pixels stay free on each side.
    const QRect box(inset, inset, kImageSize - 2 * inset - 1, kImageSize - 2 * inset - 1);
    if (round)
        painter.drawEllipse(box);
    else
        painter.drawRect(box);
    // Painting has to end before the pixmap is copied into the icon.
    painter.end();
    return QIcon(pixmap);
}

} // namespace

SummaryTreeItem::SummaryTreeItem()
{
    // The value columns are right-aligned on every row.
    for (int column = 1; column < kTextCount; ++column)
        setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
}

QString SummaryTreeItem::GetPendingText(int column) const
{
    if (column < 0 || column >= kTextCount)
        return QString();
    return m_Pending[static_cast<std::size_t>(column)];
}

// Only keeps the text; the row on screen changes when ShowPendingTexts copies it. This split lets
// a frozen tree go on collecting values, while GetItemText reads the newest ones. A column out of
// range is ignored.
void SummaryTreeItem::SetPendingText(int column, const QString& text)
{
    if (column >= 0 && column < kTextCount)
        m_Pending[static_cast<std::size_t>(column)] = text;
}

void SummaryTreeItem::ShowPendingTexts()
{
    for (int column = 0; column < kTextCount; ++column)
        setText(column, m_Pending[static_cast<std::size_t>(column)]);
}

// Creates an empty, hidden tree. The rows come with the first Place, which runs SetupColumns and
// BuildTree; SetView has to come before it, because the document of the view decides which
// sections are built.
CSummaryTreeCtrl::CSummaryTreeCtrl(QWidget* parent)
    : QTreeWidget(parent),
      m_TimeFormat(LoadResourceString(kStringTestTime)),
      m_CurrentSampleLabel(Resource(kStringTreeCurrentSample))
{
    setColumnCount(kColumnCount);
    setHeaderHidden(true);
    // The last column has a share of 0 in kColumnShares; stretching the last section would give it
    // the spare width all the same.
    header()->setStretchLastSection(false);
    for (int column = 0; column < kColumnCount; ++column)
        setColumnWidth(column, kInitialColumnWidth);
    setIconSize(QSize(kImageSize, kImageSize));
    // Lets Qt measure one row and use its height for all of them, so every row must keep the same
    // height.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Until it is placed, the tree stays out of sight.
    hide();
}

// The node pointers kept in the members own nothing: the items belong to the tree and are deleted
// by the QTreeWidget base.
CSummaryTreeCtrl::~CSummaryTreeCtrl() = default;

void CSummaryTreeCtrl::SetView(ui::View* view)
{
    m_View = view;
}

CDisplayDoc* CSummaryTreeCtrl::Document() const
{
    // Null without a view, without a document, or with a document of another type, so callers have
    // to test the result.
    return m_View != nullptr ? dynamic_cast<CDisplayDoc*>(m_View->GetDocument()) : nullptr;
}

void CSummaryTreeCtrl::Place(int width, int height)
{
    // The mode and the sections are settled once, at the first placement. Later calls only adapt
    // the position and the column widths.
    if (!m_Placed) {
        m_Placed = true;
        SetupColumns();
        show();
        if (m_Root != nullptr)
            m_Root->setExpanded(true);
    }
    // The upper third of the view holds the charts.
    const QRect wanted(0, height / 3, width, height - height / 3);
    // The charts get the rounded-down third and the tree takes the rest: a height of 301 puts the
    // tree at 100 with a height of 201, leaving no gap.
    if (geometry() != wanted)
        setGeometry(wanted);
    // The tree is taller than its place once its sections are open: room
    // is kept for the vertical scroll bar, so the last column is not cut.
    const int usable = std::max(0, width - kPlaceMargin - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    // A usable width of 500 gives columns of 200, 100, 100, 100 and 0. Fractions are cut off, so
    // the columns never add up to more than the usable width.
    for (int column = 0; column < kColumnCount; ++column)
        setColumnWidth(column, static_cast<int>(usable * kColumnShares[static_cast<std::size_t>(column)]));
}

void CSummaryTreeCtrl::SetupColumns()
{
    setColumnCount(kColumnCount);
    // The fields go back to the network defaults first; a missing document, or one that is neither
    // a class nor a device document, keeps them.
    m_Mode = MODE_NETWORK;
    m_MaxBandwidth = 0;
    m_HasActiveTest = false;
    CDisplayDoc* document = Document();
    if (dynamic_cast<ClassDoc*>(document) != nullptr) {
        m_Mode = MODE_CLASS;
    } else if (auto* device = dynamic_cast<DeviceDoc*>(document)) {
        m_Mode = MODE_DEVICE;
        // Without a device record the maximum stays 0. BuildTree then puts no speed in the
        // bandwidth caption, and UpdateCurrentSample falls back on the statistic's own bandwidth
        // use.
        if (const CCfgDevice* record = device->GetDeviceRecord())
            m_MaxBandwidth = record->GetMaxBandwidthBytes();
        // A device whose active testing is off has no result to show.
        m_HasActiveTest = device->HasActiveTest();
    }
    BuildTree();
}

// Makes a row and hands it to its parent, or to the tree itself when there is no parent. The text
// takes the usual way through the pending texts, so it obeys m_Frozen like any later change.
SummaryTreeItem* CSummaryTreeCtrl::AddNode(QTreeWidgetItem* parent, const QString& text, int image)
{
    auto* node = new SummaryTreeItem();
    if (parent != nullptr)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    node->SetPendingText(0, text);
    ShowTexts(node);
    SetNodeImage(node, image);
    return node;
}

// The tree's real header is hidden, and sections have different columns, so each section row
// carries the column titles as its own texts.
void CSummaryTreeCtrl::SetTitles(SummaryTreeItem* header)
{
    header->SetPendingText(1, Resource(kStringTreeTotalBytes));
    header->SetPendingText(2, Resource(kStringTreeTotalPackets));
    header->SetPendingText(3, Resource(kStringTreeCurrentBytes));
    header->SetPendingText(4, Resource(kStringBlankColumn));
    ShowTexts(header);
}

void CSummaryTreeCtrl::BuildTree()
{
    // Built once only: a second run would add another root and append more rows to m_Hosts and
    // m_Protocols.
    if (m_Built)
        return;
    const bool classMode = m_Mode == MODE_CLASS;
    // A title given to SetRootTitle before this point was kept in m_RootTitle and appears here.
    m_Root = AddNode(nullptr, m_RootTitle, m_Mode == MODE_NETWORK ? kImageNetwork : kImageDevice);

    QString bandwidth = Resource(kStringTreeBandwidth);
    // Only a device with a known maximum gets its formatted speed in front of the caption.
    if (m_Mode == MODE_DEVICE && m_MaxBandwidth > 0) {
        if (const CCfgDevice* record = Document() != nullptr ? Document()->GetDeviceRecord() : nullptr)
            bandwidth = QString::fromStdString(CBandwidth::FormatSpeed(record->GetMaxBandwidth())) +
                        QLatin1Char(' ') + bandwidth;
    }
    m_Bandwidth = AddNode(m_Root, bandwidth, kImageBandwidth);
    m_Bandwidth->SetPendingText(1, Resource(kStringTreePercent));
    m_Bandwidth->SetPendingText(2, Resource(kStringTreeBytes));
    m_Bandwidth->SetPendingText(3, Resource(kStringTreePackets));
    m_Bandwidth->SetPendingText(4, Resource(kStringBlankColumn));
    ShowTexts(m_Bandwidth);
    m_CurrentSample = AddNode(m_Bandwidth, m_CurrentSampleLabel, kImageValueRow);
    for (std::size_t slot = 0; slot < m_Intervals.size(); ++slot)
        m_Intervals[slot] = AddNode(m_Bandwidth, Resource(kIntervalNames[slot]), kImageValueRow);

    // In class mode the section starts with no rows; AddDeviceRow adds them one at a time. m_Hosts
    // and m_Protocols stay empty, which makes UpdateTopHosts and UpdateTopProtocols return early.
    if (classMode) {
        m_DevicesHeader = AddNode(m_Root, Resource(kStringDevice), kImageDevice);
        SetTitles(m_DevicesHeader);
    } else {
        m_HostsHeader = AddNode(m_Root, Resource(kStringTreeTopHosts), kImageHosts);
        SetTitles(m_HostsHeader);
        // All the ranked rows are made up front and left blank, so an update only changes texts
        // and never adds or removes rows.
        for (int rank = 0; rank < kTopCount; ++rank)
            m_Hosts.push_back(AddNode(m_HostsHeader, QString(), kImageValueRow));
        m_ProtocolsHeader = AddNode(m_Root, Resource(kStringTreeTopProtocols), kImageProtocols);
        SetTitles(m_ProtocolsHeader);
        for (int rank = 0; rank < kTopCount; ++rank)
            m_Protocols.push_back(AddNode(m_ProtocolsHeader, QString(), kImageValueRow));
    }
    m_Events = AddNode(m_Root, Resource(kStringTreeEvents), kImageEvents);
    if (m_Mode == MODE_DEVICE) {
        m_ActiveTest = AddNode(m_Root, Resource(kStringTreeActiveTest), kImageActiveTest);
        // This text stays for a device without active testing, because UpdateActiveTestRow returns
        // before touching the row.
        m_ActiveTest->SetPendingText(1, Resource(kStringTreeNotConfigured));
        ShowTexts(m_ActiveTest);
    }

    m_TopHosts.fill(TopSlot{});
    m_TopProtocols.fill(TopSlot{});
    // The values sit below the section rows: those are open from the start.
    for (QTreeWidgetItem* section : {static_cast<QTreeWidgetItem*>(m_Root), static_cast<QTreeWidgetItem*>(m_Bandwidth),
                                     static_cast<QTreeWidgetItem*>(m_HostsHeader),
                                     static_cast<QTreeWidgetItem*>(m_ProtocolsHeader),
                                     static_cast<QTreeWidgetItem*>(m_DevicesHeader)})
        if (section != nullptr)
            section->setExpanded(true);
    // Set last: the update methods test this flag and do nothing before every row they write to
    // exists.
    m_Built = true;
}

bool CSummaryTreeCtrl::IsBuilt() const
{
    return m_Built;
}

int CSummaryTreeCtrl::GetMode() const
{
    return m_Mode;
}

void CSummaryTreeCtrl::SetRootTitle(const QString& title)
{
    // The title is shown as plain text, without control characters.
    QString clean;
    // Walks whole code points and not UTF-16 units, so a character stored as a surrogate pair is
    // judged and copied in one piece.
    for (const char32_t character : title.toUcs4()) {
        const QChar::Category category = QChar::category(character);
        // Dropped characters are not replaced by a blank: "A", a line feed and "B" become "AB".
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            continue;
        clean += QString::fromUcs4(&character, 1);
    }
    m_RootTitle = clean;
    // Before the tree is built the title is only kept, and BuildTree uses it for the root.
    if (m_Root != nullptr) {
        m_Root->SetPendingText(0, clean);
        ShowTexts(m_Root);
    }
}

void CSummaryTreeCtrl::SetCurrentSampleCaption(const QString& text)
{
    // Kept for a rebuilt tree too.
    m_CurrentSampleLabel = text;
    // Before the tree is built there is no row to change; BuildTree takes the kept label.
    if (m_CurrentSample == nullptr)
        return;
    m_CurrentSample->SetPendingText(0, text);
    ShowTexts(m_CurrentSample);
}

void CSummaryTreeCtrl::UpdateCurrentSample()
{
    if (!m_Built || m_CurrentSample == nullptr)
        return;
    CDisplayDoc* document = Document();
    if (document == nullptr)
        return;
    const TrendSettings& trend = *document->GetTrendSettings();
    // In class mode the class rows' sums fill the row once they are there.
    if (m_Mode != MODE_CLASS || !m_ClassRowsAdded) {
        // Adds up the current statistics of all trend elements. Once UpdateClassRows has run in
        // class mode this part is skipped, so the two do not overwrite each other's values.
        MonitorDataStatistic sum;
        for (std::size_t index = 0; index < trend.m_Elements.GetCount(); ++index)
            sum.Add(trend.m_Elements.GetAt(index)->m_Current);
        const double octets = static_cast<double>(sum.GetOctets());
        // With a known maximum, the share is worked out from the octets: 600000 octets at an
        // update rate of 60 are 10000 per unit of the rate, and against a maximum of 100000 that
        // is 10 percent.
        if (m_Mode == MODE_DEVICE && m_MaxBandwidth >= 1) {
            // A rate of zero or less counts as 1, which avoids a division by zero.
            const double rate = trend.m_UpdateRate > 0 ? trend.m_UpdateRate : 1;
            m_CurrentSample->SetPendingText(1, Percent(octets / rate / m_MaxBandwidth * 100.0));
        } else if (m_Mode != MODE_CLASS) {
            // GetBandwidthUse is scaled by 100 here to make a percentage. In class mode neither
            // branch runs, so this column is left alone until UpdateClassRows fills it.
            m_CurrentSample->SetPendingText(1, Percent(sum.GetBandwidthUse() * 100.0));
        }
        m_CurrentSample->SetPendingText(2, Value(octets));
        m_CurrentSample->SetPendingText(3, Value(static_cast<double>(sum.GetPackets())));
        ShowTexts(m_CurrentSample);
    }
    // The test row has no trigger of its own in this class; it is brought up to date with each
    // current sample.
    UpdateActiveTestRow();
}

void CSummaryTreeCtrl::UpdateActiveTestRow()
{
    // The row exists in device mode only, and a device without active testing keeps the text
    // BuildTree gave it.
    if (m_ActiveTest == nullptr || !m_HasActiveTest)
        return;
    CDisplayDoc* document = Document();
    if (document == nullptr)
        return;
    const TrendSettings& trend = *document->GetTrendSettings();
    QString roundTrip;
    QString time;
    // Without a result both texts stay empty and clear what the row showed before, including the
    // text it was built with.
    if (HasTestResult(trend.m_LastTestTime)) {
        roundTrip = QStringLiteral("%1 MSec").arg(trend.m_LastRoundTrip);
        time = QString::fromStdString(trend.m_LastTestTime.Format(m_TimeFormat));
    }
    m_ActiveTest->SetPendingText(1, roundTrip);
    m_ActiveTest->SetPendingText(2, time);
    ShowTexts(m_ActiveTest);
}

void CSummaryTreeCtrl::UpdateIntervals()
{
    if (!m_Built || m_Mode == MODE_CLASS)
        return;
    CDisplayDoc* document = Document();
    // The values come from the first summary row alone; without a document or such a row the shown
    // values stay.
    const SummaryRow* row = document != nullptr ? document->GetSummaryRows()->GetAt(0) : nullptr;
    if (row == nullptr)
        return;
    // The slots of the summary row and m_Intervals run in the order of kIntervalNames: slot 0 is
    // five minutes, 1 is one hour, 2 is eight hours.
    for (std::size_t slot = 0; slot < m_Intervals.size(); ++slot) {
        const SummaryIntervalValues& values = row->m_Slots[slot];
        SummaryTreeItem* node = m_Intervals[slot];
        // This value is shown as it stands, unlike GetBandwidthUse elsewhere, which is multiplied
        // by 100 first.
        node->SetPendingText(1, Percent(values.m_BandwidthPercent));
        node->SetPendingText(2, Value(Octets(values.m_Sent, values.m_Received)));
        node->SetPendingText(3, Value(Packets(values.m_Sent, values.m_Received)));
        ShowTexts(node);
    }
}

// Keeps the slots sorted from the largest value down by inserting one candidate. With 50, 30, 10
// in three slots, a new 30 goes below the old one and the 10 drops out. A candidate no larger than
// any slot changes nothing.
void CSummaryTreeCtrl::InsertTop(std::array<TopSlot, kTopCount>& slots, double total, std::int64_t reference)
{
    for (std::size_t place = 0; place < slots.size(); ++place) {
        // Ties keep the earlier entry above the candidate.
        if (slots[place].m_Value < total) {
            // Shifts from the end backwards, so each slot is copied before it is overwritten; the
            // last one falls off.
            for (std::size_t later = slots.size() - 1; later > place; --later)
                slots[later] = slots[later - 1];
            slots[place] = TopSlot{total, reference};
            return;
        }
    }
}

void CSummaryTreeCtrl::FillTopRows(const std::vector<SummaryTreeItem*>& rows,
                                   const std::array<TopSlot, kTopCount>& slots, const std::vector<TopValues>& values,
                                   double totals, double packets, double currents)
{
    std::size_t rank = 0;
    // InsertTop fills the slots from the top without gaps, so the first negative reference marks
    // the end of the ranking. A reference is an index into the values, which therefore must have
    // one entry per table row.
    for (; rank < rows.size() && rank < slots.size() && slots[rank].m_Reference >= 0; ++rank) {
        const TopValues& top = values[static_cast<std::size_t>(slots[rank].m_Reference)];
        SummaryTreeItem* node = rows[rank];
        node->SetPendingText(0, top.m_Name);
        // The shares refer to the sums over all counted rows, not just those shown, so the
        // percentages in a column may add up to less than 100.
        node->SetPendingText(1, WithPercent(top.m_Total, totals));
        node->SetPendingText(2, WithPercent(top.m_Packets, packets));
        node->SetPendingText(3, WithPercent(top.m_Current, currents));
        ShowTexts(node);
    }
    // Rows beyond the ranking are blanked; otherwise they would go on showing entries of an
    // earlier update.
    for (; rank < rows.size(); ++rank) {
        for (int column = 0; column < SummaryTreeItem::kTextCount; ++column)
            rows[rank]->SetPendingText(column, QString());
        ShowTexts(rows[rank]);
    }
}

void CSummaryTreeCtrl::UpdateTopHosts()
{
    // The first reply after opening holds what the monitor had gathered
    // before: it is only counted.
    if (m_ConversationUpdates++ == 0)
        return;
    // The counter above has moved by now, so a first reply that arrives before the tree is built
    // still counts as the first.
    if (!m_Built || m_Hosts.empty())
        return;
    CDisplayDoc* document = Document();
    if (document == nullptr)
        return;
    // The ranking starts afresh on each update, since the references are row indexes of the table
    // as it is now.
    m_TopHosts.fill(TopSlot{});
    const ConversationRowTable& rows = document->GetHostTable()->m_Rows;
    std::vector<TopValues> values(rows.GetCount());
    double totals = 0;
    double packets = 0;
    double currents = 0;
    for (std::size_t index = 0; index < rows.GetCount(); ++index) {
        const CConvData& row = *rows.GetAt(index);
        TopValues& top = values[index];
        top.m_Total = Octets(row.m_TotalSent, row.m_TotalReceived);
        top.m_Packets = Packets(row.m_TotalSent, row.m_TotalReceived);
        top.m_Current = Octets(row.m_CurrentSent, row.m_CurrentReceived);
        totals += top.m_Total;
        packets += top.m_Packets;
        currents += top.m_Current;
        // A host without traffic never takes a place, so the list may have fewer entries than
        // rows.
        if (top.m_Total > 0)
            InsertTop(m_TopHosts, top.m_Total, static_cast<std::int64_t>(index));
    }
    // Names are made only for the rows shown.
    for (const TopSlot& slot : m_TopHosts) {
        if (slot.m_Reference < 0)
            break;
        const HostAddress* host = rows.GetAt(static_cast<std::size_t>(slot.m_Reference))->GetHost();
        values[static_cast<std::size_t>(slot.m_Reference)].m_Name =
            CleanName(host != nullptr ? ResolvedNameOfHost(*host) : std::string());
    }
    FillTopRows(m_Hosts, m_TopHosts, values, totals, packets, currents);
}

void CSummaryTreeCtrl::UpdateTopProtocols()
{
    if (!m_Built || m_Protocols.empty())
        return;
    CDisplayDoc* document = Document();
    if (document == nullptr)
        return;
    m_TopProtocols.fill(TopSlot{});
    const ProtocolValueTable& rows = document->GetProtocolTable()->m_ProtocolRows;
    std::vector<TopValues> values(rows.GetSize());
    double totals = 0;
    double packets = 0;
    double currents = 0;
    for (std::size_t index = 0; index < rows.GetSize(); ++index) {
        const PROT_VALUES& row = *rows.GetAt(index);
        // An entry with neither flag set takes no part in the ranking or in the sums the
        // percentages are based on. Its place in the values stays empty, so the indexes still
        // match the table.
        if (!row.m_FirstFlag && !row.m_SecondFlag)
            continue;
        TopValues& top = values[index];
        top.m_Total = Octets(row.m_FirstTotal, row.m_SecondTotal);
        top.m_Packets = Packets(row.m_FirstTotal, row.m_SecondTotal);
        top.m_Current = Octets(row.m_FirstCurrent, row.m_SecondCurrent);
        totals += top.m_Total;
        packets += top.m_Packets;
        currents += top.m_Current;
        if (top.m_Total > 0)
            InsertTop(m_TopProtocols, top.m_Total, static_cast<std::int64_t>(index));
    }
    for (const TopSlot& slot : m_TopProtocols) {
        if (slot.m_Reference < 0)
            break;
        std::string name;
        // The row index doubles as the key for the name lookup, so the references must remain
        // plain indexes into the protocol table.
        GetProtocolTableName(static_cast<int>(slot.m_Reference), name);
        values[static_cast<std::size_t>(slot.m_Reference)].m_Name = CleanName(name);
    }
    FillTopRows(m_Protocols, m_TopProtocols, values, totals, packets, currents);
}

void CSummaryTreeCtrl::AddDeviceRow(SummaryRow& row)
{
    if (!m_Built || m_DevicesHeader == nullptr || m_DeviceRows.count(row.m_Device) != 0)
        return;
    const QString name = CleanName(row.m_Device != nullptr ? row.m_Device->GetName() : std::string());
    m_DeviceRows[row.m_Device] = AddNode(m_DevicesHeader, name, kImageDeviceRow);
}

// Takes two passes: the first adds up all rows for the current-sample row, the second shows each
// device's part of those sums. A device needs its row from AddDeviceRow beforehand, or the second
// pass skips it.
void CSummaryTreeCtrl::UpdateClassRows(const SummaryRowList& rows)
{
    if (!m_Built || m_Mode != MODE_CLASS)
        return;
    // From here on UpdateCurrentSample leaves the current-sample row to this method, even when the
    // list is empty.
    m_ClassRowsAdded = true;
    double octets = 0;
    double packets = 0;
    double use = 0;
    for (std::size_t index = 0; index < rows.GetCount(); ++index) {
        // Slot 0 is used in both passes, so that the parts and the sums cover the same interval.
        const SummaryIntervalValues& slot = rows.GetAt(index)->m_Slots[0];
        octets += Octets(slot.m_Sent, slot.m_Received);
        packets += Packets(slot.m_Sent, slot.m_Received);
        use += slot.m_Sent.GetBandwidthUse() + slot.m_Received.GetBandwidthUse();
    }
    m_CurrentSample->SetPendingText(1, Percent(use * 100.0));
    m_CurrentSample->SetPendingText(2, Value(octets));
    m_CurrentSample->SetPendingText(3, Value(packets));
    ShowTexts(m_CurrentSample);
    for (std::size_t index = 0; index < rows.GetCount(); ++index) {
        const SummaryRow& row = *rows.GetAt(index);
        SummaryTreeItem* node = GetDeviceNode(row.m_Device);
        if (node == nullptr)
            continue;
        const SummaryIntervalValues& slot = row.m_Slots[0];
        // The columns differ from the current-sample row: here octets come first, then packets,
        // both with their share of the sums, and the bandwidth percentage last.
        node->SetPendingText(1, WithPercent(Octets(slot.m_Sent, slot.m_Received), octets));
        node->SetPendingText(2, WithPercent(Packets(slot.m_Sent, slot.m_Received), packets));
        node->SetPendingText(3, Percent((slot.m_Sent.GetBandwidthUse() + slot.m_Received.GetBandwidthUse()) * 100.0));
        ShowTexts(node);
    }
}

void CSummaryTreeCtrl::Refresh()
{
    if (!m_Built)
        return;
    // Only asks for a repaint; pending texts are not copied to the rows.
    viewport()->update();
}

// Collects the rows from top to bottom, a parent before its children. A collapsed node counts
// itself but not its children, and a hidden one drops out with everything below it. The scroll
// position plays no part.
void CSummaryTreeCtrl::VisibleRows(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& rows) const
{
    if (node == nullptr || node->isHidden())
        return;
    rows.push_back(node);
    if (!node->isExpanded())
        return;
    for (int index = 0; index < node->childCount(); ++index)
        VisibleRows(node->child(index), rows);
}

QString CSummaryTreeCtrl::GetItemText(int row, int column) const
{
    // Row 0 is the root and yields no text; with the root open, row 1 is the bandwidth section.
    if (!m_Built || row <= 0)
        return QString();
    std::vector<QTreeWidgetItem*> rows;
    VisibleRows(m_Root, rows);
    if (static_cast<std::size_t>(row) >= rows.size())
        return QString();
    // Gives the pending text, so it is up to date even while the tree is frozen. The cast holds
    // because AddNode, which makes every row, creates only SummaryTreeItem objects.
    return static_cast<const SummaryTreeItem*>(rows[static_cast<std::size_t>(row)])->GetPendingText(column);
}

// The root is included, so the rows GetItemText has texts for run from 1 to this count less one.
int CSummaryTreeCtrl::GetVisibleRowCount() const
{
    if (!m_Built)
        return 0;
    std::vector<QTreeWidgetItem*> rows;
    VisibleRows(m_Root, rows);
    return static_cast<int>(rows.size());
}

void CSummaryTreeCtrl::PrepareForPrint()
{
    // A print-out reads the pending texts: the shown ones follow them.
    if (!m_Built)
        return;
    // Rows inside a collapsed section are left out. While the tree is frozen ShowTexts does
    // nothing, so the shown texts stay as they are.
    std::vector<QTreeWidgetItem*> rows;
    VisibleRows(m_Root, rows);
    for (QTreeWidgetItem* node : rows)
        ShowTexts(static_cast<SummaryTreeItem*>(node));
}

SummaryTreeItem* CSummaryTreeCtrl::GetIntervalNode(int slot) const
{
    return slot >= 0 && slot < static_cast<int>(m_Intervals.size()) ? m_Intervals[static_cast<std::size_t>(slot)]
                                                                     : nullptr;
}

SummaryTreeItem* CSummaryTreeCtrl::GetHostNode(int rank) const
{
    // Null for every rank in class mode or before the tree is built, as the vector is empty then.
    return rank >= 0 && rank < static_cast<int>(m_Hosts.size()) ? m_Hosts[static_cast<std::size_t>(rank)] : nullptr;
}

SummaryTreeItem* CSummaryTreeCtrl::GetProtocolNode(int rank) const
{
    return rank >= 0 && rank < static_cast<int>(m_Protocols.size()) ? m_Protocols[static_cast<std::size_t>(rank)]
                                                                     : nullptr;
}

SummaryTreeItem* CSummaryTreeCtrl::GetDeviceNode(const ExplorerInfo* device) const
{
    // The pointer serves only as a key and is not followed; a device without a row gives null.
    const auto found = m_DeviceRows.find(device);
    return found != m_DeviceRows.end() ? found->second : nullptr;
}

int CSummaryTreeCtrl::GetImage(const QTreeWidgetItem* node)
{
    if (node == nullptr)
        return -1;
    // The image index is kept as item data beside the icon, because an icon cannot be turned back
    // into its index. -1 means that none was set.
    const QVariant image = node->data(0, Qt::UserRole);
    return image.isValid() ? image.toInt() : -1;
}

QString CSummaryTreeCtrl::CleanName(const std::string& name)
{
    const QString clean = QString::fromStdString(CleanNetworkName(name)).trimmed();
    return clean.isEmpty() ? QString::fromLatin1(kUnknownName) : clean;
}

void CSummaryTreeCtrl::SetNodeImage(QTreeWidgetItem* node, int image)
{
    // A row that already has this image is left alone, which saves drawing the icon again.
    if (node == nullptr || GetImage(node) == image)
        return;
    node->setData(0, Qt::UserRole, image);
    node->setIcon(0, ImageIcon(image));
}

void CSummaryTreeCtrl::ShowTexts(SummaryTreeItem* node)
{
    // While the tree is frozen the new texts wait in the item; the first call for that row after
    // the freeze shows the latest ones.
    if (node != nullptr && !m_Frozen)
        node->ShowPendingTexts();
}

QIcon CSummaryTreeCtrl::ImageIcon(int image) const
{
    // Draws a new icon at each call, with no cache; an unknown index gives a null icon.
    return DrawImage(image);
}
