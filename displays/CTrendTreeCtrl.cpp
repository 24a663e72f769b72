// CTrendTreeCtrl: the trend legend tree.
#include "displays/CTrendTreeCtrl.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>

#include <charconv>
#include <system_error>

#include "displays/CDisplayDoc.h"
#include "displays/DisplayColourTable.h"
#include "displays/DisplayStrings.h"
#include "foundation/CleanNetworkName.h"
#include "resources/StringTable.h"

namespace {

// Builds a small legend tree and keeps its texts and pictures in step with trend items that it
// borrows but does not own. SetupColumns prepares the columns and calls BuildRoot; until that has
// run, the add and update calls return without doing anything. Rows are then appended under two
// branches, and later updates read each row's item again through its stored pointer. Texts go
// first into a row's pending store and reach the screen through ShowTexts, which holds them back
// while the legend is frozen. Pictures bypass the freeze: SetNodeImage keeps the chosen index on
// the row and derives the icon from it.
constexpr int kImageSize = 16;
// Share of the width of each column.
constexpr std::array<double, CTrendTreeCtrl::kColumnCount> kColumnShares = {0.6, 0.2, 0.2, 0.0};
// Kept free of columns at the right of the client area.
constexpr int kResizeMargin = 6;

QString Resource(unsigned id)
{
    return QString::fromStdString(LoadResourceString(id));
}

// "%9.9g": the value in at least nine places, nine significant digits,
// with a decimal point whatever the process's locale says.
QString FormatNumber(double value)
{
    // The width is a minimum, not a limit: 0 becomes eight blanks and "0", while 1234567890 needs
    // ten digits, so it turns into "1.23456789e+09" and keeps all 14 characters.
    constexpr int kWidth = 9;
    constexpr int kPrecision = 9;
    char text[64];
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, kPrecision);
    // to_chars writes no terminating zero, so the length comes from the result pointer. A failed
    // conversion gives length 0 and ends as nine blanks.
    const QString number = QString::fromLatin1(text, result.ec == std::errc() ? result.ptr - text : 0);
    return number.rightJustified(kWidth, QLatin1Char(' '));
}

bool HasTestResult(const platform::OleDateTime& time)
{
    // A time never set is null; one at or before the null date (2.0) is no
    // result either.
    return time.IsValid() && time.GetDate() > 2.0;
}

QIcon ColourSquare(const DisplayColour& colour)
{
    QPixmap pixmap(kImageSize, kImageSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 0, 0));
    painter.setBrush(QColor(colour.m_Red, colour.m_Green, colour.m_Blue));
    // An outline one pixel wide adds one pixel to each dimension: drawRect(2, 2, 11, 11) covers
    // pixels 2 to 13 and leaves a transparent border of two pixels on each side.
    painter.drawRect(2, 2, kImageSize - 5, kImageSize - 5);
    // Painting has to end before the pixmap is copied into the icon, since the copy shares its
    // data with the pixmap.
    painter.end();
    return QIcon(pixmap);
}

QIcon BlankImage()
{
    QPixmap pixmap(kImageSize, kImageSize);
    pixmap.fill(Qt::transparent);
    return QIcon(pixmap);
}

} // namespace

TrendTreeItem::TrendTreeItem(CDisplayTrend::CTrendDataSum* item) : m_Item(item)
{
    // The value columns are right-aligned on every row.
    for (int column = 1; column < kTextCount; ++column)
        setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
}

void TrendTreeItem::ShowPendingTexts()
{
    for (int column = 0; column < kTextCount; ++column)
        setText(column, m_Pending[column]);
}

CTrendTreeCtrl::CTrendTreeCtrl(const TrendSettings* settings, const std::string& objectName,
                               bool isNetwork, QWidget* parent)
    : QTreeWidget(parent),
      m_Settings(settings),
      m_IsNetwork(isNetwork),
      m_ObjectName(CleanName(objectName)),
      m_TimeFormat(LoadResourceString(kStringTestTime))
{
    // ImageIcon uses the image index directly as an index into m_Squares, so the squares must stay
    // in the order of the colour table.
    for (const DisplayColour& colour : DisplayColourTable)
        m_Squares.push_back(ColourSquare(colour));
    m_Blank = BlankImage();
    setIconSize(QSize(kImageSize, kImageSize));
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

CTrendTreeCtrl::~CTrendTreeCtrl() = default;

void CTrendTreeCtrl::SetupColumns()
{
    setColumnCount(kColumnCount);
    QStringList titles;
    for (int column = 0; column < kColumnCount; ++column)
        titles << GetColumnTitle(column);
    setHeaderLabels(titles);
    QTreeWidgetItem* header = headerItem();
    for (int column = 1; column < kColumnCount; ++column)
        header->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    // The last column has a share of 0; with stretching on, it would take up whatever width the
    // others leave.
    this->header()->setStretchLastSection(false);
    const int width = this->width();
    for (int column = 0; column < kColumnCount; ++column)
        setColumnWidth(column, static_cast<int>(width * kColumnShares[column]));
    show();
    BuildRoot();
}

void CTrendTreeCtrl::BuildRoot()
{
    // A second run would add another root and redirect the branch pointers to new, empty branches.
    if (m_Built)
        return;
    // Passing the tree as parent inserts the root and gives the tree ownership of it and the rows
    // below. The root is a plain QTreeWidgetItem without pending texts, so it must not be cast to
    // TrendTreeItem, and a freeze does not affect its title.
    m_Root = new QTreeWidgetItem(this);
    m_Root->setText(0, m_ObjectName);
    SetNodeImage(m_Root, m_IsNetwork ? kImageNetwork : kImageDevice);
    m_Devices = AddBranch(kStringDevices, kImageDevices);
    m_Classes = AddBranch(kStringPacketSizes, kImagePacketSizes);
    if (m_Settings != nullptr && m_Settings->m_HasActiveTest)
        m_ActiveTest = AddBranch(kStringActiveTest, kImageActiveTest);
    // Expansion is a state of the view, so it can be set only once the rows are in the tree.
    m_Root->setExpanded(true);
    m_Devices->setExpanded(true);
    // Set last, because the methods that test it go on to use m_Devices and m_Classes without a
    // null check. m_ActiveTest may still be null and is tested separately.
    m_Built = true;
}

TrendTreeItem* CTrendTreeCtrl::AddBranch(unsigned stringId, int image)
{
    auto* node = new TrendTreeItem(nullptr);
    m_Root->addChild(node);
    node->SetPendingText(0, Resource(stringId));
    ShowTexts(node);
    SetNodeImage(node, image);
    return node;
}

void CTrendTreeCtrl::AddClassItem(CDisplayTrend::CTrendDataSum* item, int index)
{
    if (!m_Built || item == nullptr)
        return;
    auto* node = new TrendTreeItem(item);
    m_Classes->addChild(node);
    SetItemTexts(node);
    // The index must equal the row's position under the branch, because later image updates work
    // it out again from the child position.
    SetNodeImage(node, ClassItemImage(index, DataType()));
}

void CTrendTreeCtrl::AddDataItem(CDisplayTrend::CTrendDataSum* item)
{
    if (!m_Built || item == nullptr)
        return;
    auto* node = new TrendTreeItem(item);
    m_Devices->addChild(node);
    SetItemTexts(node);
    SetNodeImage(node, DataItemImage(*item, DataType()));
}

void CTrendTreeCtrl::ClearDataItems()
{
    if (!m_Built)
        return;
    // takeChildren detaches the rows and passes their ownership to this loop. Deleting a row
    // leaves its trend item alone, but the item must still exist if any update runs before this
    // point.
    for (QTreeWidgetItem* child : m_Devices->takeChildren())
        delete child;
    const int dataType = DataType();
    for (int index = 0; index < m_Classes->childCount(); ++index)
        SetNodeImage(static_cast<TrendTreeItem*>(m_Classes->child(index)),
                     ClassItemImage(index, dataType));
}

void CTrendTreeCtrl::UpdateDataRows()
{
    if (!m_Built)
        return;
    const int dataType = DataType();
    double current = 0;
    double total = 0;
    for (int index = 0; index < m_Devices->childCount(); ++index) {
        auto* node = static_cast<TrendTreeItem*>(m_Devices->child(index));
        // The dereference relies on AddDataItem, which refuses null items and is what fills this
        // branch.
        const CDisplayTrend::CTrendDataSum& item = *node->GetItem();
        SetItemTexts(node);
        SetNodeImage(node, DataItemImage(item, dataType));
        // Items that are not plotted count towards the sums too.
        current += item.m_Current;
        total += item.m_Total;
    }
    m_Devices->SetPendingText(1, FormatNumber(current));
    m_Devices->SetPendingText(2, FormatNumber(total));
    ShowTexts(m_Devices);
    UpdateActiveTestRow();
}

void CTrendTreeCtrl::UpdateActiveTestRow()
{
    if (m_ActiveTest == nullptr || m_Settings == nullptr)
        return;
    QString roundTrip;
    QString time;
    if (HasTestResult(m_Settings->m_LastTestTime)) {
        roundTrip = QStringLiteral("%1 MSec").arg(m_Settings->m_LastRoundTrip);
        time = QString::fromStdString(m_Settings->m_LastTestTime.Format(m_TimeFormat));
    }
    // Both texts are written even without a result, so that an earlier result is cleared from the
    // row.
    m_ActiveTest->SetPendingText(1, roundTrip);
    m_ActiveTest->SetPendingText(2, time);
    ShowTexts(m_ActiveTest);
}

void CTrendTreeCtrl::UpdateClassRows()
{
    if (!m_Built)
        return;
    for (int index = 0; index < m_Classes->childCount(); ++index)
        SetItemTexts(static_cast<TrendTreeItem*>(m_Classes->child(index)));
    viewport()->update();
}

void CTrendTreeCtrl::RefreshImages()
{
    if (!m_Built)
        return;
    SetNodeImage(m_Root, m_IsNetwork ? kImageNetwork : kImageDevice);
    SetNodeImage(m_Devices, kImageDevices);
    SetNodeImage(m_Classes, kImagePacketSizes);
    const int dataType = DataType();
    // These rules differ from those used when rows are added or data items cleared: index 0
    // becomes blank here, and so do indices from 2 up unless the data type is 2. The last of these
    // calls therefore decides the pictures.
    for (int index = 0; index < m_Classes->childCount(); ++index)
        SetNodeImage(static_cast<TrendTreeItem*>(m_Classes->child(index)),
                     RefreshedClassItemImage(index, dataType));
    for (int index = 0; index < m_Devices->childCount(); ++index) {
        auto* node = static_cast<TrendTreeItem*>(m_Devices->child(index));
        SetNodeImage(node, DataItemImage(*node->GetItem(), dataType));
    }
}

void CTrendTreeCtrl::ResizeColumns(int width)
{
    const int usable = width - kResizeMargin;
    // Before SetupColumns the tree has fewer columns than the share table, hence the second bound.
    // A width of 506 leaves 500 and gives 300, 100, 100 and 0.
    for (int column = 0; column < kColumnCount && column < columnCount(); ++column)
        setColumnWidth(column, static_cast<int>(usable * kColumnShares[column]));
    viewport()->update();
}

CDisplayTrend::CTrendDataSum* CTrendTreeCtrl::GetSelectedItem() const
{
    const QTreeWidgetItem* node = currentItem();
    // The current row need not be selected, so both are checked. The parent test also makes the
    // cast below valid, as it rules out the plain root item.
    if (node == nullptr || !node->isSelected() || m_Devices == nullptr || node->parent() != m_Devices)
        return nullptr;
    return static_cast<const TrendTreeItem*>(node)->GetItem();
}

int CTrendTreeCtrl::GetRowCount() const
{
    if (!m_Built)
        return 0;
    return m_Devices->childCount() + m_Classes->childCount();
}

TrendTreeItem* CTrendTreeCtrl::RowNode(int row) const
{
    if (!m_Built || row < 0)
        return nullptr;
    const int dataRows = m_Devices->childCount();
    if (row < dataRows)
        return static_cast<TrendTreeItem*>(m_Devices->child(row));
    // With 3 data rows, row 4 is class child 1; with 10 class rows as well, row 13 is past the end
    // and gives null.
    if (row - dataRows < m_Classes->childCount())
        return static_cast<TrendTreeItem*>(m_Classes->child(row - dataRows));
    return nullptr;
}

QString CTrendTreeCtrl::GetItemText(int row, int column) const
{
    const TrendTreeItem* node = RowNode(row);
    if (node == nullptr || column < 0 || column >= TrendTreeItem::kTextCount)
        return QString();
    // Reads the pending text, so during a freeze the caller gets newer values than the screen
    // shows.
    return node->GetPendingText(column);
}

QString CTrendTreeCtrl::GetColumnTitle(int column)
{
    static constexpr std::array<unsigned, kColumnCount> titles = {
        kStringDataItem, kStringCurrent, kStringTotal, kStringBlankColumn};
    if (column < 0 || column >= kColumnCount)
        return QString();
    return Resource(titles[static_cast<std::size_t>(column)]);
}

void CTrendTreeCtrl::ClearFreeze()
{
    // Must come before the ShowTexts calls, which do nothing while the flag is set. Updates kept
    // the pending texts current during the freeze, so copying them is enough to catch up.
    m_Frozen = false;
    if (!m_Built)
        return;
    for (TrendTreeItem* branch : {m_Devices, m_Classes, m_ActiveTest}) {
        if (branch == nullptr)
            continue;
        ShowTexts(branch);
        for (int index = 0; index < branch->childCount(); ++index)
            ShowTexts(static_cast<TrendTreeItem*>(branch->child(index)));
    }
}

int CTrendTreeCtrl::GetImage(const QTreeWidgetItem* node)
{
    if (node == nullptr)
        return -1;
    const QVariant image = node->data(0, Qt::UserRole);
    return image.isValid() ? image.toInt() : -1;
}

QString CTrendTreeCtrl::CleanName(const std::string& name)
{
    return QString::fromStdString(CleanNetworkName(name));
}

int CTrendTreeCtrl::ClassItemImage(int index, int dataType)
{
    if (index == 0)
        return kImageTotalPackets;
    if (index == 1)
        return kImageBroadcast;
    // For data type 2, indices 2 to 9 map to colour squares 0 to 7; otherwise they map to 40 to
    // 47, for which ImageIcon has no picture.
    if (dataType == 2)
        return index - 2;
    return index + 38;
}

int CTrendTreeCtrl::RefreshedClassItemImage(int index, int dataType)
{
    if (index == 0)
        return kImageBlank;
    if (index == 1)
        return kImageBroadcast;
    return dataType == 2 ? index - 2 : kImageBlank;
}

int CTrendTreeCtrl::DataItemImage(const CDisplayTrend::CTrendDataSum& item, int dataType)
{
    if ((dataType != 0 && dataType != 1) || !item.m_Plotted)
        return kImageBlank;
    // With sixteen colours, colour 15 and mark 16 give 31, which wraps to square 15. The remainder
    // keeps the sign of a negative sum, so -3 stays -3 and the next line moves it to 13.
    const int image = (item.m_ColourIndex + item.m_Mark) % kDisplayColourCount;
    return image < 0 ? image + kDisplayColourCount : image;
}

int CTrendTreeCtrl::DataType() const
{
    return m_Settings != nullptr ? m_Settings->m_DataType : 0;
}

void CTrendTreeCtrl::SetNodeImage(QTreeWidgetItem* node, int image)
{
    // A row without a stored index reports -1, so its first real image passes this test; later
    // calls with the same index leave the row untouched.
    if (node == nullptr || GetImage(node) == image)
        return;
    node->setData(0, Qt::UserRole, image);
    node->setIcon(0, ImageIcon(image));
}

void CTrendTreeCtrl::ShowTexts(TrendTreeItem* node)
{
    if (node != nullptr && !m_Frozen)
        node->ShowPendingTexts();
}

void CTrendTreeCtrl::SetItemTexts(TrendTreeItem* node)
{
    // Only for rows that carry an item; branch rows hold null and set their texts themselves.
    const CDisplayTrend::CTrendDataSum& item = *node->GetItem();
    node->SetPendingText(0, CleanName(item.m_Name));
    node->SetPendingText(1, FormatNumber(item.m_Current));
    node->SetPendingText(2, FormatNumber(item.m_Total));
    ShowTexts(node);
}

QIcon CTrendTreeCtrl::ImageIcon(int image) const
{
    // The branch pictures have no artwork: those rows show no image.
    if (image >= 0 && image < kDisplayColourCount)
        return m_Squares[static_cast<std::size_t>(image)];
    if (image == kImageBlank)
        return m_Blank;
    return QIcon();
}
