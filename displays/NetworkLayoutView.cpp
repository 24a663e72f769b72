// NetworkLayoutView: the layout diagram of a network or class window.
#include "displays/NetworkLayoutView.h"

#include <algorithm>
#include <cstdlib>

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPrinter>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/CDlg_LayoutDisable.h"
#include "displays/CDlg_NetLayoutText.h"
#include "displays/DisplayHost.h"
#include "displays/DisplayStrings.h"
#include "displays/LayoutElement.h"
#include "platform/ui/CommandMenu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PrintPage.h"
#include "shell/CDlg_DBPathName.h"
#include "shell/ImageSets.h"
#include "shell/StateImageMask.h"

namespace {

// The context menu: popup "NetLayout1" of the views' context menus.
constexpr unsigned kContextMenuId = 222;
constexpr std::size_t kContextMenuPosition = 15;

// Image sets of the diagram: the item pictures (large) and the item states.
constexpr int kItemImageSet = 1;
constexpr int kLargeImageSize = 2;
constexpr int kStateImageSet = 3;
constexpr int kSmallImageSize = 1;

// A device's icon is 32 pixels square; its status image 16.
constexpr int kIconSize = 32;
constexpr int kStatusSize = 16;
// The margin the printed extent keeps beyond the largest end point.
constexpr int kPrintMargin = 20;

// Decides which elements get the resize cursor. A device is drawn around a fixed 32-pixel icon and
// a text takes its extent from its font in SizeText, so for those two a press can start a move but
// no resize.
bool IsResizable(const LayoutElement& element)
{
    return element.m_Type == LayoutElement::TYPE_LINE || element.m_Type == LayoutElement::TYPE_BOX ||
           element.m_Type == LayoutElement::TYPE_BITMAP;
}

// Tests the bounding rectangle with all four edges included, even for a line: one from (0,0) to
// (100,100) is also hit at (90,10), away from its stroke. The start must not lie past the end on
// either axis, or no point matches; Normalize restores that order after drawing and resizing.
bool Contains(const LayoutElement& element, const QPoint& point)
{
    return element.m_StartX <= point.x() && point.x() <= element.m_EndX && element.m_StartY <= point.y() &&
           point.y() <= element.m_EndY;
}

} // namespace

// ---- The canvas ----------------------------------------------------------------------------

// The drawing's surface in the scroll area: its events go to the view.
class NetworkLayoutView::Canvas : public QWidget {
public:
    // The canvas starts without a parent because QScrollArea::setWidget takes ownership of it in
    // the view's constructor. The view outlives it as its ancestor, which is what lets it hold a
    // plain reference.
    explicit Canvas(NetworkLayoutView& view) : QWidget(nullptr), m_View(view)
    {
        setObjectName(QStringLiteral("layoutCanvas"));
        setFixedSize(kCanvasSize, kCanvasSize);
        // Moves must arrive with no button held too: the hover branch of OnMouseMove sets the
        // cursor kind that later decides between moving and resizing.
        setMouseTracking(true);
        // A click has to give the canvas the focus, since otherwise it could not lose it and
        // OnFocusLost would not end an interrupted drag.
        setFocusPolicy(Qt::ClickFocus);
        // White and black are fixed here because Paint draws with a black pen whatever the
        // desktop's colours are; on a dark palette the drawing would hardly show.
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        colours.setColor(QPalette::WindowText, Qt::black);
        setPalette(colours);
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_View.PaintCanvas(painter);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_View.OnButtonDown(event->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* event) override { m_View.OnMouseMove(event->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_View.OnButtonUp(event->position().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_View.OnDoubleClick(event->position().toPoint());
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The event's position is relative to the canvas, which scrolls inside the view.
        // ShowContextMenu maps from view coordinates to the screen, so the point is translated
        // first.
        m_View.ShowContextMenu(mapTo(&m_View, event->pos()));
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        // A menu of the view's own takes the focus only for a moment.
        if (event->reason() != Qt::PopupFocusReason)
            m_View.OnFocusLost();
    }

private:
    NetworkLayoutView& m_View;
};

// ---- Construction ------------------------------------------------------------------------

NetworkLayoutView::NetworkLayoutView(QWidget* parent) : ui::View(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_ScopeLine = new QLabel(this);
    m_ScopeLine->setObjectName(QStringLiteral("layoutScope"));
    m_ScopeLine->setTextFormat(Qt::PlainText);
    m_ScopeLine->setWordWrap(true);
    m_ScopeLine->setContentsMargins(4, 2, 4, 2);
    // Stays hidden until UpdateScopeLine has a text for it, so a window without one loses no
    // height to an empty label.
    m_ScopeLine->hide();
    layout->addWidget(m_ScopeLine);
    m_ScrollArea = new QScrollArea(this);
    m_Canvas = new Canvas(*this);
    m_ScrollArea->setWidget(m_Canvas);
    layout->addWidget(m_ScrollArea);
}

NetworkLayoutView::~NetworkLayoutView()
{
    m_Timer.stop();
}

QWidget* NetworkLayoutView::GetCanvas() const
{
    return m_Canvas;
}

// Gives null both without a document and with a document of another kind, so callers test the
// result.
CDisplayDoc* NetworkLayoutView::GetDisplayDocument() const
{
    return dynamic_cast<CDisplayDoc*>(GetDocument());
}

// The single gate to the element list. Null means that m_Selected and m_PreviousSelected may point
// at freed elements, so handlers test this before they follow either pointer. Paint and
// AppendFreeElement dereference the result directly and rely on their callers having tested it.
std::list<std::unique_ptr<LayoutElement>>* NetworkLayoutView::Elements() const
{
    // A closing document has let its elements go already.
    CDisplayDoc* document = GetDisplayDocument();
    return document != nullptr && !document->IsClosing() ? &document->GetLayoutElements() : nullptr;
}

// Takes effect once: a second call would refill the image lists and restart the timer. The images
// are loaded before m_Initialized is set, because painting, presses and printing wait for that
// flag.
void NetworkLayoutView::OnInitialUpdate()
{
    if (m_Initialized)
        return;
    m_LargeImages.clear();
    m_SmallImages.clear();
    FillImageList(m_LargeImages, kItemImageSet, kLargeImageSize);
    FillImageList(m_SmallImages, kStateImageSet, kSmallImageSize);
    m_Timer.start(kRefreshMilliseconds, this);
    m_Initialized = true;
    m_DrawMode = MODE_IDLE;
    UpdateScopeLine();
    RepaintAll();
}

void NetworkLayoutView::UpdateScopeLine()
{
    // A network's layout lies in the "Network\" section itself, so every
    // network window shows and edits the same drawing; a class's lies below
    // its own section.
    CDisplayDoc* document = GetDisplayDocument();
    const std::string section = document != nullptr ? document->GetLayoutSection() : std::string();
    QString text;
    if (section == "Network\\") {
        text = QStringLiteral("All networks share this one layout; a network window already open shows "
                              "changes made in another only when it is opened again.");
    } else if (section.rfind("Class\\", 0) == 0) {
        // The document cannot be null here: without one the section is empty and does not begin
        // with the class prefix.
        std::string className;
        document->GetFilterClassName(className);
        if (!className.empty())
            text = QStringLiteral("This layout belongs to the class %1 alone and shows its devices.")
                       .arg(QString::fromStdString(className));
    }
    m_ScopeLine->setText(text);
    m_ScopeLine->setVisible(!text.isEmpty());
}

void NetworkLayoutView::OnUpdate(ui::View*, long hint, void*)
{
    if (hint != HINT_TITLE)
        return;
    CDisplayDoc* document = GetDisplayDocument();
    if (document == nullptr)
        return;
    // Every element goes: the view keeps no pointer to any of them.
    m_Selected = nullptr;
    m_PreviousSelected = nullptr;
    document->ClearLayoutElements();
    document->LoadLayoutElements();
    UpdateScopeLine();
    // A drag or drawing under way belonged to an element that no longer exists, so the mode must
    // not outlive the reload.
    m_DrawMode = MODE_IDLE;
    if (m_Editing)
        SetCursorKind(CURSOR_ARROW);
    RepaintAll();
}

// Climbs from parent to parent until a tab widget knows this view as one of its pages. indexOf
// gives -1 for a tab widget that merely encloses the right one or holds the view deeper down, and
// the climb then goes on. Outside any tab widget the answer is kTabIndex.
int NetworkLayoutView::GetTabIndex() const
{
    for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
            const int index = tabs->indexOf(const_cast<NetworkLayoutView*>(this));
            if (index >= 0)
                return index;
        }
    }
    return kTabIndex;
}

void NetworkLayoutView::showEvent(QShowEvent* event)
{
    ui::View::showEvent(event);
    // The window reopens on this tab: its own index, in a class window too.
    if (CDisplayDoc* document = GetDisplayDocument())
        document->m_ActivePsTab = GetTabIndex();
}

void NetworkLayoutView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_Timer.timerId()) {
        ui::View::timerEvent(event);
        return;
    }
    // Device states are compared only while nothing is being drawn or dragged; a change missed
    // meanwhile is picked up by the first tick after the mode is idle again.
    if (m_DrawMode == MODE_IDLE)
        RefreshStatus();
}

// ---- Geometry --------------------------------------------------------------------------------

QRect NetworkLayoutView::ElementRect(const LayoutElement& element)
{
    // A QRect made from two corner points includes both, so it is one pixel wider than the
    // difference: x from 10 to 42 gives a width of 33.
    return QRect(QPoint(element.m_StartX, element.m_StartY), QPoint(element.m_EndX, element.m_EndY));
}

// Reaches two pixels past the end corner so that the dotted frame clears the element on that side:
// an element ending at (42,42) gets a rectangle ending at (44,44).
QRect NetworkLayoutView::FocusRect(const LayoutElement& element)
{
    return QRect(QPoint(element.m_StartX, element.m_StartY), QPoint(element.m_EndX + 2, element.m_EndY + 2));
}

// A device counts as shown only with an item and while enabled; other types always do. DrawElement
// and RefreshStatus use m_Item without a test of their own and depend on this having passed.
bool NetworkLayoutView::IsShown(const LayoutElement& element)
{
    if (element.m_Type == LayoutElement::TYPE_DEVICE)
        return element.m_Item != nullptr && element.m_Enabled != 0;
    return true;
}

QFont NetworkLayoutView::FontFor(const LayoutElement& element) const
{
    return element.m_FontName.empty() ? m_Canvas->font() : CDlg_NetLayoutText::FontOf(element);
}

// Must give the same place as the status image in DrawElement, or a state change would repaint the
// wrong pixels. With the start at (100,50) and a name 40 pixels wide it is the square at (80,82).
// It ends at x = 96, just where the centred name begins.
QRect NetworkLayoutView::StatusRect(const LayoutElement& element) const
{
    const std::string name = element.m_Item != nullptr ? element.m_Item->GetName() : std::string();
    const int nameWidth = QFontMetrics(m_Canvas->font()).horizontalAdvance(QString::fromStdString(name));
    return QRect(element.m_StartX - nameWidth / 2, element.m_StartY + kIconSize, kStatusSize, kStatusSize);
}

// Bounds whatever DrawElement may draw for the element plus its focus frame, so that a partial
// update leaves nothing stale behind. The rectangle is normalized because an element being drawn
// may still have its end before its start, and widened by a pixel for the pen. Pending offsets are
// not counted, so a drag needs RepaintAll instead.
QRect NetworkLayoutView::PaintArea(const LayoutElement& element) const
{
    QRect area = FocusRect(element).normalized().adjusted(-1, -1, 1, 1);
    if (element.m_Type == LayoutElement::TYPE_DEVICE) {
        const std::string name = element.m_Item != nullptr ? element.m_Item->GetName() : std::string();
        const QFontMetrics metrics(m_Canvas->font());
        const int nameWidth = metrics.horizontalAdvance(QString::fromStdString(name));
        area |= QRect(element.m_StartX, element.m_StartY, kIconSize, kIconSize);
        // The row below the icon holds the status image and the name. With the start at x = 100
        // and a name 40 wide it spans 80 to 152, while the name itself ends at 136.
        area |= QRect(element.m_StartX - nameWidth / 2, element.m_StartY + kIconSize,
                      nameWidth + kIconSize, std::max(kStatusSize, metrics.height()));
    } else if (element.m_Type == LayoutElement::TYPE_BOX || element.m_Type == LayoutElement::TYPE_TEXT) {
        const QFontMetrics metrics(FontFor(element));
        const QString text = QString::fromStdString(element.m_Text);
        // A box's text straddles its top edge and a text hangs below its start, so the band
        // reaches one line height above and one below. The extra 10 pixels cover the 5-pixel
        // indent of a box's text.
        area |= QRect(element.m_StartX, element.m_StartY - metrics.height(),
                      metrics.horizontalAdvance(text) + 10, 2 * metrics.height());
    }
    return area;
}

// Walks the whole list and keeps the last match: Paint draws in list order, so the later element
// lies on top and is the one the user sees under the pointer.
LayoutElement* NetworkLayoutView::LastShownAt(const QPoint& point) const
{
    LayoutElement* found = nullptr;
    if (auto* elements = Elements())
        for (const std::unique_ptr<LayoutElement>& element : *elements)
            if (IsShown(*element) && Contains(*element, point))
                found = element.get();
    return found;
}

// Takes the earliest match in list order and does not ask IsShown, so the result may be a device
// that is disabled or has no item. The caller has to test for both before using the item.
LayoutElement* NetworkLayoutView::FirstAt(const QPoint& point) const
{
    if (auto* elements = Elements())
        for (const std::unique_ptr<LayoutElement>& element : *elements)
            if (Contains(*element, point))
                return element.get();
    return nullptr;
}

// ---- Painting ----------------------------------------------------------------------------------

void NetworkLayoutView::PaintCanvas(QPainter& painter)
{
    if (!m_Initialized || Elements() == nullptr)
        return;
    // What a move or resize has gathered since the last paint goes into the
    // element's points; the previous selection's focus rectangle is gone
    // with this paint.
    if (m_Selected != nullptr && (m_DrawMode == MODE_MOVING || m_DrawMode == MODE_RESIZING))
        ApplyPendingOffset(*m_Selected, m_DrawMode == MODE_RESIZING);
    m_PreviousSelected = nullptr;
    Paint(painter, true);
}

// Shared by the screen and the printer; overlays is false for printing, which leaves out the
// rubber band and the focus frame and draws the selected element like the others. Elements() must
// not be null.
void NetworkLayoutView::Paint(QPainter& painter, bool overlays)
{
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // This is a range test on the order of the mode values: the armed and rubber modes have to
    // stay between these two if modes are added.
    const bool drawing = m_DrawMode >= MODE_LINE_ARMED && m_DrawMode <= MODE_BOX_RUBBER;
    for (const std::unique_ptr<LayoutElement>& element : *Elements()) {
        // The line or box being drawn is the rubber band.
        if (overlays && drawing && element.get() == m_Selected)
            continue;
        if (IsShown(*element))
            DrawElement(painter, *element);
    }
    if (!overlays || m_Selected == nullptr)
        return;
    QPen band(Qt::black, 1, Qt::DashLine);
    if (m_DrawMode == MODE_LINE_RUBBER) {
        painter.setPen(band);
        painter.drawLine(QPoint(m_Selected->m_StartX, m_Selected->m_StartY), m_RubberPoint);
    } else if (m_DrawMode == MODE_BOX_RUBBER) {
        painter.setPen(band);
        painter.drawRect(QRect(QPoint(m_Selected->m_StartX, m_Selected->m_StartY), m_RubberPoint).normalized());
    } else if (!drawing && m_Editing && IsShown(*m_Selected)) {
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        const QRect focus = FocusRect(*m_Selected);
        // drawRect puts its right and lower lines one pixel beyond the given size. Taking one
        // pixel off here brings them onto the last column and row of FocusRect, 44 for an element
        // ending at 42.
        painter.drawRect(focus.adjusted(0, 0, -1, -1));
    }
}

// Draws one element at its stored points, without looking at pending offsets or the selection. A
// device must have passed IsShown, since its item is used unchecked.
void NetworkLayoutView::DrawElement(QPainter& painter, const LayoutElement& element)
{
    const QPoint start(element.m_StartX, element.m_StartY);
    const QPoint end(element.m_EndX, element.m_EndY);
    switch (element.m_Type) {
    case LayoutElement::TYPE_DEVICE: {
        const int image = element.m_Item->GetImage();
        // An index without a picture leaves the icon out but still draws the name and status, so
        // the device stays recognisable.
        if (image >= 0 && image < static_cast<int>(m_LargeImages.size()))
            painter.drawPixmap(start, m_LargeImages[static_cast<std::size_t>(image)]);
        const QString name = QString::fromStdString(element.m_Item->GetName());
        const QFontMetrics metrics(painter.font());
        const int nameWidth = metrics.horizontalAdvance(name);
        // Centres the name under the middle of the icon: with the start at x = 100 and a name 40
        // wide it begins at 100 + 16 - 20 = 96. A name wider than the icon spreads equally to both
        // sides.
        painter.drawText(QRect(element.m_StartX + kIconSize / 2 - nameWidth / 2, element.m_StartY + kIconSize,
                               nameWidth + 1, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, name);
        // The state is kept as a mask with the image index from bit 12 upwards, so 0x3000 selects
        // m_SmallImages[3]. An index past the list draws nothing.
        const std::size_t status = element.m_State >> 12;
        if (status < m_SmallImages.size())
            painter.drawPixmap(QPoint(element.m_StartX - nameWidth / 2, element.m_StartY + kIconSize),
                               m_SmallImages[status]);
        break;
    }
    case LayoutElement::TYPE_LINE:
        painter.drawLine(start, end);
        break;
    case LayoutElement::TYPE_BOX: {
        // Five points, because a polyline does not close itself: the last repeats the first. Going
        // from corner to corner also works for a box whose end lies before its start.
        const QPoint outline[] = {start, QPoint(element.m_StartX, element.m_EndY), end,
                                  QPoint(element.m_EndX, element.m_StartY), start};
        painter.drawPolyline(outline, 5);
        // Without a font of its own the box uses the painter's font, not the canvas font that
        // FontFor would return: when printing, the painter carries a font fixed in pixels. Half
        // the height centres the text on the top edge, so an edge at y = 100 and a height of 16
        // start it at 92.
        const int height = QFontMetrics(element.m_FontName.empty() ? painter.font() : FontFor(element)).height();
        DrawText(painter, element, QPoint(element.m_StartX + 5, element.m_StartY - height / 2));
        break;
    }
    case LayoutElement::TYPE_TEXT:
        DrawText(painter, element, start);
        break;
    case LayoutElement::TYPE_BITMAP:
        // The picture is scaled into the element's rectangle, so resizing stretches it. The size
        // is the plain difference of the points: a picture 64 wide from x = 0 to 64 is drawn in
        // its natural width.
        if (!element.m_Bitmap.isNull())
            painter.drawImage(QRect(start, QSize(element.m_EndX - element.m_StartX, element.m_EndY - element.m_StartY)),
                              element.m_Bitmap);
        break;
    default:
        break;
    }
}

void NetworkLayoutView::DrawText(QPainter& painter, const LayoutElement& element, const QPoint& topLeft)
{
    if (element.m_Text.empty())
        return;
    // The element's font must not stay on the painter: later elements without a font of their own,
    // and the device names, are measured and drawn with the painter's current font.
    painter.save();
    if (!element.m_FontName.empty())
        painter.setFont(FontFor(element));
    const QString text = QString::fromStdString(element.m_Text);
    const QFontMetrics metrics(painter.font());
    painter.drawText(QRect(topLeft, QSize(metrics.horizontalAdvance(text) + 1, metrics.height())),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
    painter.restore();
}

// When the document is closing, the pointer may refer to a freed element, so it is not read unless
// the list is still available.
void NetworkLayoutView::RepaintElement(const LayoutElement* element)
{
    if (element != nullptr && Elements() != nullptr)
        m_Canvas->update(PaintArea(*element));
}

void NetworkLayoutView::RepaintAll()
{
    m_Canvas->update();
}

void NetworkLayoutView::RefreshStatus()
{
    auto* elements = Elements();
    if (!m_Initialized || elements == nullptr)
        return;
    for (const std::unique_ptr<LayoutElement>& element : *elements) {
        if (element->m_Type != LayoutElement::TYPE_DEVICE || !IsShown(*element))
            continue;
        // The mask is compared with the one last drawn, so a tick without changes repaints nothing
        // and a change repaints just the status image.
        const unsigned mask = StateImageMaskOf(element->m_Item->GetDisplayState());
        if (mask == element->m_State)
            continue;
        element->m_State = mask;
        m_Canvas->update(StatusRect(*element));
    }
}

// ---- Selection and element changes -------------------------------------------------------

void NetworkLayoutView::Select(LayoutElement* element)
{
    // The old selection is repainted while it is still known, to take its focus frame away; the
    // new one is repainted after the assignment to get its own.
    RepaintElement(m_Selected);
    m_PreviousSelected = m_Selected;
    m_Selected = element;
    RepaintElement(m_Selected);
}

void NetworkLayoutView::ReleaseSelection()
{
    RepaintElement(m_Selected);
    m_Selected = nullptr;
}

// Has to run before the element is destroyed: it reads the element's points to repaint the place
// it leaves, and drops both pointers the view may hold to it.
void NetworkLayoutView::Forget(const LayoutElement* element)
{
    if (element == nullptr)
        return;
    RepaintElement(element);
    if (m_Selected == element)
        m_Selected = nullptr;
    if (m_PreviousSelected == element)
        m_PreviousSelected = nullptr;
}

// Moves the gathered offset into the points: a move shifts both corners, a resize only the end.
// With corners (10,10) and (50,40) and an offset of (5,-3), a move gives (15,7) and (55,37), a
// resize (10,10) and (55,37).
void NetworkLayoutView::ApplyPendingOffset(LayoutElement& element, bool resize)
{
    if (element.m_OffsetX == 0 && element.m_OffsetY == 0)
        return;
    if (!resize) {
        element.m_StartX += element.m_OffsetX;
        element.m_StartY += element.m_OffsetY;
    }
    element.m_EndX += element.m_OffsetX;
    element.m_EndY += element.m_OffsetY;
    // Clearing the offset is what allows painting, button release and focus loss to call this in
    // any order: whichever comes later finds nothing left to add.
    element.m_OffsetX = 0;
    element.m_OffsetY = 0;
}

// Puts the smaller x and y into the start, as Contains requires. A box from (50,20) to (30,60)
// becomes (30,20) to (50,60).
void NetworkLayoutView::Normalize(LayoutElement& element)
{
    if (element.m_StartX > element.m_EndX)
        std::swap(element.m_StartX, element.m_EndX);
    if (element.m_StartY > element.m_EndY)
        std::swap(element.m_StartY, element.m_EndY);
}

// Works from the start point, so it has to run after the start, text or font has changed. A text
// 80 wide and 16 high at (0,0) ends at (80,16).
void NetworkLayoutView::SizeText(LayoutElement& element)
{
    const QFontMetrics metrics(FontFor(element));
    element.m_EndX = element.m_StartX + metrics.horizontalAdvance(QString::fromStdString(element.m_Text));
    element.m_EndY = element.m_StartY + metrics.height();
}

// The caller must have tested Elements(). The new element goes to the end of the list, which puts
// it on top, and becomes the selection. The reference stays valid after the move into the list,
// since only the owning pointer moves, and lasts until the element is removed.
LayoutElement& NetworkLayoutView::AppendFreeElement(int type)
{
    auto element = std::make_unique<LayoutElement>();
    element->m_Type = type;
    LayoutElement& added = *element;
    Elements()->push_back(std::move(element));
    Select(&added);
    return added;
}

void NetworkLayoutView::SaveLayout()
{
    if (CDisplayDoc* document = GetDisplayDocument())
        document->SaveLayoutElements();
}

// The kind is remembered as well as shown: OnButtonDown reads m_CursorKind to choose between
// moving and resizing, so the cursor should be changed through here only.
void NetworkLayoutView::SetCursorKind(int kind)
{
    m_CursorKind = kind;
    switch (kind) {
    case CURSOR_MOVE: m_Canvas->setCursor(Qt::SizeAllCursor); break;
    case CURSOR_RESIZE: m_Canvas->setCursor(Qt::SizeFDiagCursor); break;
    case CURSOR_CROSS: m_Canvas->setCursor(Qt::CrossCursor); break;
    default: m_Canvas->setCursor(Qt::ArrowCursor); break;
    }
}

// ---- Mouse -----------------------------------------------------------------------------------

void NetworkLayoutView::OnButtonDown(const QPoint& point)
{
    if (!m_Initialized || Elements() == nullptr || !m_Editing)
        return;
    if (m_DrawMode == MODE_LINE_ARMED || m_DrawMode == MODE_BOX_ARMED) {
        if (m_Selected == nullptr) {
            m_DrawMode = MODE_IDLE;
            return;
        }
        // The element was appended when the command was chosen; this press gives it its place.
        // Both corners start at the pointer, and the release sets the final end.
        m_Selected->m_StartX = m_Selected->m_EndX = point.x();
        m_Selected->m_StartY = m_Selected->m_EndY = point.y();
        m_RubberPoint = point;
        m_DrawMode = m_DrawMode == MODE_LINE_ARMED ? MODE_LINE_RUBBER : MODE_BOX_RUBBER;
        RepaintAll();
        return;
    }
    if (m_DrawMode != MODE_IDLE)
        return;
    LayoutElement* hit = LastShownAt(point);
    Select(hit);
    if (hit == nullptr)
        return;
    // A press near the end corner resizes; elsewhere it moves.
    m_NextMode = m_CursorKind == CURSOR_RESIZE ? MODE_RESIZING : MODE_MOVING;
    // The drag begins with nothing gathered, so an offset left on the element cannot make it jump
    // at the first move.
    hit->m_OffsetX = 0;
    hit->m_OffsetY = 0;
    m_Anchor = point;
    m_DrawMode = m_NextMode;
}

void NetworkLayoutView::OnMouseMove(const QPoint& point)
{
    if (Elements() == nullptr)
        return;
    switch (m_DrawMode) {
    case MODE_MOVING:
    case MODE_RESIZING:
        if (m_Selected != nullptr) {
            // Offsets add up because several moves may arrive before one paint, and the anchor
            // follows so that each move adds just its own step. From (10,10) to (13,10) and then
            // (17,12) adds (3,0) and (4,2), together (7,2), whether or not a paint has applied the
            // first step in between.
            m_Selected->m_OffsetX += point.x() - m_Anchor.x();
            m_Selected->m_OffsetY += point.y() - m_Anchor.y();
            m_Anchor = point;
            RepaintAll();
        }
        return;
    case MODE_LINE_RUBBER:
    case MODE_BOX_RUBBER:
        m_RubberPoint = point;
        if (m_Selected != nullptr) {
            m_Selected->m_EndX = point.x();
            m_Selected->m_EndY = point.y();
        }
        RepaintAll();
        return;
    case MODE_LINE_ARMED:
    case MODE_BOX_ARMED:
        // The cross stays until the line or box is drawn.
        return;
    default:
        break;
    }
    if (!m_Editing)
        return;
    int kind = CURSOR_ARROW;
    // Hovering looks at the selected element alone, so an element normally has to be selected by a
    // first click before its corner offers resizing.
    if (m_Selected != nullptr && IsShown(*m_Selected) && Contains(*m_Selected, point)) {
        kind = CURSOR_MOVE;
        // Both distances must be within the margin. As Contains has passed already, this is the
        // inner side of the end corner; a pointer just outside it keeps the arrow.
        if (IsResizable(*m_Selected) && std::abs(point.x() - m_Selected->m_EndX) <= kResizeMargin &&
            std::abs(point.y() - m_Selected->m_EndY) <= kResizeMargin)
            kind = CURSOR_RESIZE;
    }
    SetCursorKind(kind);
}

void NetworkLayoutView::OnButtonUp(const QPoint& point)
{
    if (Elements() == nullptr)
        return;
    switch (m_DrawMode) {
    case MODE_MOVING:
    case MODE_RESIZING:
        if (m_Selected != nullptr) {
            // Takes in the moves that arrived after the last paint; without this the final step of
            // a quick drag would be missing from the stored layout.
            ApplyPendingOffset(*m_Selected, m_DrawMode == MODE_RESIZING);
            // An end dragged past the start would leave an element no
            // click can reach again.
            if (m_DrawMode == MODE_RESIZING)
                Normalize(*m_Selected);
        }
        RepaintAll();
        break;
    case MODE_LINE_RUBBER:
    case MODE_BOX_RUBBER:
        if (m_Selected != nullptr) {
            m_Selected->m_EndX = point.x();
            m_Selected->m_EndY = point.y();
            Normalize(*m_Selected);
            if (m_DrawMode == MODE_BOX_RUBBER) {
                // The dialog runs its own event loop, during which the canvas may be repainted or
                // lose the focus. With the mode idle, Paint draws the finished box instead of
                // skipping it as one being drawn. The dialog's result is not used: a box may stay
                // without a text.
                m_DrawMode = MODE_IDLE;
                EditText(*m_Selected);
            }
        }
        ReleaseSelection();
        SetCursorKind(CURSOR_ARROW);
        RepaintAll();
        break;
    default:
        break;
    }
    // While editing, each release stores the layout, even after a click that moved nothing.
    if (m_Editing)
        SaveLayout();
    m_DrawMode = MODE_IDLE;
}

void NetworkLayoutView::OnDoubleClick(const QPoint& point)
{
    if (!m_Initialized || Elements() == nullptr)
        return;
    LayoutElement* element = FirstAt(point);
    if (element == nullptr)
        return;
    switch (element->m_Type) {
    case LayoutElement::TYPE_DEVICE:
        // A device's window opens only outside editing, where a double click would otherwise get
        // in the way of arranging. The item and enabled tests are needed because FirstAt does not
        // leave out hidden devices.
        if (!m_Editing && element->m_Enabled != 0 && element->m_Item != nullptr) {
            const CDisplayDoc* document = GetDisplayDocument();
            if (DisplayHost* host = document != nullptr ? document->GetHost() : nullptr)
                host->GetDisplayWindows().OpenDeviceView(*element->m_Item);
        }
        ReleaseSelection();
        break;
    case LayoutElement::TYPE_BOX:
    case LayoutElement::TYPE_TEXT:
        if (!m_Editing)
            break;
        // A cancelled dialog skips storing and keeps the selection; the repaint follows in both
        // cases. A box keeps its drawn size whatever its text.
        if (EditText(*element)) {
            // A text is sized to its new text before it is stored.
            if (element->m_Type == LayoutElement::TYPE_TEXT)
                SizeText(*element);
            SaveLayout();
            ReleaseSelection();
            m_DrawMode = MODE_IDLE;
        }
        RepaintAll();
        break;
    default:
        ReleaseSelection();
        break;
    }
}

// A move or resize cut short by losing the focus keeps the distance covered so far. The mode
// returns to idle so that later pointer moves do not carry the element along and the timer
// refreshes device states again.
void NetworkLayoutView::OnFocusLost()
{
    if (m_DrawMode == MODE_IDLE || Elements() == nullptr)
        return;
    if (m_Selected != nullptr && (m_DrawMode == MODE_MOVING || m_DrawMode == MODE_RESIZING))
        ApplyPendingOffset(*m_Selected, m_DrawMode == MODE_RESIZING);
    m_DrawMode = MODE_IDLE;
    RepaintAll();
}

// The point is in view coordinates. The item states are brought up to date just before the menu
// opens, because editing and the selection may have changed since the last time.
void NetworkLayoutView::ShowContextMenu(const QPoint& point)
{
    std::unique_ptr<QMenu> menu = ui::BuildPopup(kContextMenuId, kContextMenuPosition, this, this);
    if (!menu)
        return;
    ui::UpdateMenu(*menu, this);
    menu->exec(mapToGlobal(point));
}

// ---- Commands ----------------------------------------------------------------------------

bool NetworkLayoutView::OnCommand(unsigned id)
{
    switch (id) {
    case ID_ENABLE_EDITING: OnEnableEditing(); return true;
    case ID_DRAW_LINE: OnDrawLine(); return true;
    case ID_DRAW_BOX: OnDrawBox(); return true;
    case ID_ANNOTATE: OnAnnotate(); return true;
    case ID_BITMAP: OnBitmap(); return true;
    case ID_DELETE: OnDelete(); return true;
    case ID_DEVICES: OnDevices(); return true;
    default: return ui::View::OnCommand(id);
    }
}

bool NetworkLayoutView::OnUpdateCommand(ui::CmdUI& ui)
{
    switch (ui.GetId()) {
    case ID_ENABLE_EDITING:
        ui.Enable(true);
        ui.SetCheck(m_Editing ? 1 : 0);
        return true;
    case ID_DRAW_LINE:
    case ID_DRAW_BOX:
    case ID_ANNOTATE:
    case ID_BITMAP:
    case ID_DEVICES:
        ui.Enable(m_Editing);
        return true;
    case ID_DELETE:
        // Devices come from the document's items and are hidden through the devices dialog, so
        // deleting is offered just for drawn elements. OnDelete repeats these conditions, as a
        // command may arrive without this state having been asked.
        ui.Enable(m_Editing && Elements() != nullptr && m_Selected != nullptr &&
                  m_Selected->m_Type != LayoutElement::TYPE_DEVICE);
        return true;
    default:
        return ui::View::OnUpdateCommand(ui);
    }
}

void NetworkLayoutView::OnEnableEditing()
{
    m_Editing = !m_Editing;
    if (!m_Editing) {
        SetCursorKind(CURSOR_ARROW);
        // Leaving editing drops the selection, and with it any drag or drawing, since the focus
        // frame and the mouse handling belong to editing.
        if (m_Selected != nullptr) {
            ReleaseSelection();
            m_DrawMode = MODE_IDLE;
            RepaintAll();
        }
    }
}

void NetworkLayoutView::OnDrawLine()
{
    if (!m_Editing || Elements() == nullptr)
        return;
    // The line joins the list before it has a place; as the selected element in an armed mode it
    // is left out by Paint until the user has drawn it.
    AppendFreeElement(LayoutElement::TYPE_LINE);
    m_DrawMode = MODE_LINE_ARMED;
    SetCursorKind(CURSOR_CROSS);
}

void NetworkLayoutView::OnDrawBox()
{
    if (!m_Editing || Elements() == nullptr)
        return;
    AppendFreeElement(LayoutElement::TYPE_BOX);
    m_DrawMode = MODE_BOX_ARMED;
    SetCursorKind(CURSOR_CROSS);
}

void NetworkLayoutView::OnAnnotate()
{
    auto* elements = Elements();
    if (!m_Editing || elements == nullptr)
        return;
    LayoutElement& text = AppendFreeElement(LayoutElement::TYPE_TEXT);
    if (!EditText(text)) {
        // No text: the annotation is dropped.
        Forget(&text);
        // The element is found by its address and destroyed by the removal, so Forget has to come
        // first and the reference must not be used afterwards.
        elements->remove_if([&text](const std::unique_ptr<LayoutElement>& element) { return element.get() == &text; });
        return;
    }
    // A new text goes to the top left corner, from where the user drags it. The start is set
    // before SizeText because the end is computed from it.
    text.m_StartX = 0;
    text.m_StartY = 0;
    SizeText(text);
    ReleaseSelection();
    m_DrawMode = MODE_IDLE;
    SaveLayout();
    RepaintAll();
}

// An empty string means that nothing was chosen; OnBitmap then leaves the layout unchanged.
QString NetworkLayoutView::ChooseBitmapFile()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(CDlg_DBPathName::ConvertFilter(ui::LoadString(kStringBitmapFilter)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool NetworkLayoutView::EditText(LayoutElement& element)
{
    CDlg_NetLayoutText dialog(this);
    return dialog.Edit(element);
}

void NetworkLayoutView::EditDevices(std::list<std::unique_ptr<LayoutElement>>& elements)
{
    CDlg_LayoutDisable dialog(elements, this);
    dialog.exec();
}

void NetworkLayoutView::OnBitmap()
{
    auto* elements = Elements();
    if (!m_Editing || elements == nullptr)
        return;
    const QString path = ChooseBitmapFile();
    if (path.isEmpty())
        return;
    QImage image;
    if (!CDisplayDoc::LoadLayoutPicture(path.toStdString(), image, "BMP"))
        return;
    // The element is filled completely before it joins the list, and a picture that fails to load
    // adds nothing. Unlike the other new elements it is not selected.
    auto element = std::make_unique<LayoutElement>();
    element->m_Type = LayoutElement::TYPE_BITMAP;
    element->m_Bitmap = std::move(image);
    // For a bitmap the text holds the picture's path; DrawElement does not draw it.
    element->m_Text = path.toStdString();
    element->m_EndX = element->m_Bitmap.width();
    element->m_EndY = element->m_Bitmap.height();
    elements->push_back(std::move(element));
    m_DrawMode = MODE_IDLE;
    SaveLayout();
    RepaintAll();
}

void NetworkLayoutView::OnDelete()
{
    auto* elements = Elements();
    m_DrawMode = MODE_IDLE;
    if (!m_Editing || elements == nullptr || m_Selected == nullptr || m_Selected->m_Type == LayoutElement::TYPE_DEVICE)
        return;
    // Forget clears m_Selected, so the pointer is kept here for the removal that follows.
    const LayoutElement* gone = m_Selected;
    Forget(gone);
    elements->remove_if([gone](const std::unique_ptr<LayoutElement>& element) { return element.get() == gone; });
    SaveLayout();
    RepaintAll();
}

void NetworkLayoutView::OnDevices()
{
    auto* elements = Elements();
    if (!m_Editing || elements == nullptr)
        return;
    EditDevices(*elements);
    // A device hidden now is no longer selectable.
    if (m_Selected != nullptr && !IsShown(*m_Selected))
        ReleaseSelection();
    // The layout is stored however the dialog was closed, as its result is not reported back.
    SaveLayout();
    RepaintAll();
}

// ---- Printing --------------------------------------------------------------------------------

QString NetworkLayoutView::GetPrintFailureText() const
{
    return QStringLiteral("The layout could not be printed.");
}

bool NetworkLayoutView::PrintTo(QPrinter& printer)
{
    auto* elements = Elements();
    if (!m_Initialized || elements == nullptr)
        return false;
    int largestX = 0;
    int largestY = 0;
    // Hidden devices count too, so the scale of the print does not depend on which devices are
    // enabled.
    for (const std::unique_ptr<LayoutElement>& element : *elements) {
        largestX = std::max(largestX, element->m_EndX);
        largestY = std::max(largestY, element->m_EndY);
    }
    // The margin also keeps both extents at 20 or more, so an empty layout causes no division by
    // zero.
    const double extentX = largestX + kPrintMargin;
    const double extentY = largestY + kPrintMargin;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const QRect page = painter.viewport();
    // The smaller ratio makes the whole drawing fit without distortion. Largest end points of
    // (400,200) give an extent of 420 by 220; on a page of 4200 by 6600 the ratios are 10 and 30,
    // and 10 is used.
    const double scale = std::min(page.width() / extentX, page.height() / extentY);
    painter.scale(scale, scale);
    // The texts keep their size on the drawing.
    QFont font = m_Canvas->font();
    // A font given in points would be resolved at the printer's much higher resolution and then
    // scaled once more. In pixels it grows with the drawing by the painter's scale alone.
    font.setPixelSize(QFontInfo(m_Canvas->font()).pixelSize());
    painter.setFont(font);
    Paint(painter, false);
    return painter.end();
}
