// NetworkLayoutView: the " : Layout" tab of a network or device-class
// window: a drawing of the document's layout elements (the configured
// devices with their names and live status, and the lines, boxes, texts and
// bitmaps the user adds), edited in place and printed on one page.
//
// The drawing lies on a canvas of 2000 x 2000 pixels in a scroll area; the
// canvas's coordinates are the elements' coordinates. Every paint draws the
// elements from their state: the focus rectangle of the selection, and the
// rubber band of a line or box being drawn, are painted over them.
//
// User-interface thread only.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include <QBasicTimer>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include "platform/ui/View.h"

class CDisplayDoc;
class QLabel;
class QPainter;
class QPrinter;
class QScrollArea;
struct LayoutElement;

class NetworkLayoutView : public ui::View {
    Q_OBJECT
public:
    // What the next mouse event continues. Only 0 and 4 to 9 last beyond
    // the handler that sets them; the others name the repaint a change asks
    // for and return to idle at once.
    enum DrawMode : int {
        MODE_IDLE = 0,
        MODE_REDRAW = 1,
        MODE_CLICK_EMPTY = 2,
        MODE_SELECTED = 3,
        MODE_MOVING = 4,
        MODE_RESIZING = 5,
        MODE_LINE_ARMED = 6,
        MODE_LINE_RUBBER = 7,
        MODE_BOX_ARMED = 8,
        MODE_BOX_RUBBER = 9,
        MODE_TEXT_PLACED = 10,
        MODE_BITMAP_PLACED = 11,
        MODE_STATUS_REFRESH = 12,
    };
    // The mouse cursor shown over the drawing.
    enum CursorKind : int { CURSOR_ARROW = 0, CURSOR_MOVE = 1, CURSOR_RESIZE = 2, CURSOR_CROSS = 3 };
    // Commands of the popup "NetLayout1", and the print command.
    enum LayoutCommand : unsigned {
        ID_ENABLE_EDITING = 33081,
        ID_DRAW_LINE = 33082,
        ID_DRAW_BOX = 33083,
        ID_ANNOTATE = 33084,
        ID_BITMAP = 33085,
        ID_DELETE = 33086,
        ID_DEVICES = 33087,
        ID_PRINT = 57607,
    };
    // The size of the drawing, the status refresh period, and how near the
    // end corner a point starts a resize.
    static constexpr int kCanvasSize = 2000;
    static constexpr int kRefreshMilliseconds = 250;
    static constexpr int kResizeMargin = 5;
    // The layout tab's index in a network window; the value m_ActivePsTab
    // takes while the view is shown outside a tab window.
    static constexpr int kTabIndex = 4;

    explicit NetworkLayoutView(QWidget* parent = nullptr);
    ~NetworkLayoutView() override;

    // ---- ui::View -------------------------------------------------------------------
    // Once: the image lists, the document, the refresh timer.
    void OnInitialUpdate() override;
    // Hint 4 (the object's configuration changed): the layout is read again
    // from the profile.
    void OnUpdate(ui::View* sender, long hint, void* object) override;
    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(ui::CmdUI& ui) override;

    // ---- Mouse, on drawing coordinates -------------------------------------------------
    void OnButtonDown(const QPoint& point);
    void OnMouseMove(const QPoint& point);
    void OnButtonUp(const QPoint& point);
    void OnDoubleClick(const QPoint& point);
    // The popup "NetLayout1" at `point` (the view's coordinates).
    void ShowContextMenu(const QPoint& point);
    // A move, resize or rubber band in progress is given up.
    void OnFocusLost();

    // ---- Commands ----------------------------------------------------------------------
    void OnEnableEditing();
    void OnDrawLine();
    void OnDrawBox();
    void OnAnnotate();
    void OnBitmap();
    void OnDelete();
    void OnDevices();
    // The print commands are the view base's; the drawing prints once the
    // view is set up.
    bool IsPrintable() const override { return true; }
    bool CanPrint() const override { return m_Initialized; }
    QString GetPrintFailureText() const override;
    // The drawing on one page: its extent (largest end x + 20, largest end
    // y + 20) scaled alike on both axes to fit the page. False when the
    // view has no document or the printer could not be started.
    bool PrintTo(QPrinter& printer) override;

    // What the timer does every 250 ms while idle: each shown device whose
    // item's display state has another state image takes it, and its
    // status image is repainted.
    void RefreshStatus();

    // ---- State ---------------------------------------------------------------------------
    // The drawing surface (its coordinates are the elements').
    QWidget* GetCanvas() const;
    // The line above the drawing that says whose layout it is: the one
    // layout every network window shares, or a class's own.
    QLabel* GetScopeLine() const { return m_ScopeLine; }
    QScrollArea* GetScrollArea() const { return m_ScrollArea; }
    bool IsInitialized() const { return m_Initialized; }
    bool IsEditing() const { return m_Editing; }
    int GetDrawMode() const { return m_DrawMode; }
    int GetCursorKind() const { return m_CursorKind; }
    LayoutElement* GetSelected() const { return m_Selected; }
    LayoutElement* GetPreviousSelected() const { return m_PreviousSelected; }
    CDisplayDoc* GetDisplayDocument() const;
    // The view's index in the tab window it sits in (kTabIndex outside one):
    // what the document keeps as its active tab while the view is shown.
    int GetTabIndex() const;

    // The rectangle of an element (start to end) and its focus rectangle
    // (start to end + 2).
    static QRect ElementRect(const LayoutElement& element);
    static QRect FocusRect(const LayoutElement& element);
    // Devices count only when they have an item and are enabled; free
    // elements always.
    static bool IsShown(const LayoutElement& element);

protected:
    // The dialogs, replaceable: the bitmap file chosen (empty: none), the
    // text dialog over an element (true when the element took a text), the
    // devices dialog over the document's elements.
    virtual QString ChooseBitmapFile();
    virtual bool EditText(LayoutElement& element);
    virtual void EditDevices(std::list<std::unique_ptr<LayoutElement>>& elements);
    // Draws one element that is shown, in list order.
    virtual void DrawElement(QPainter& painter, const LayoutElement& element);

    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    class Canvas;
    friend class Canvas;

    std::list<std::unique_ptr<LayoutElement>>* Elements() const;
    // The canvas's paint: the pending move goes into the element, then
    // Paint with the overlays.
    void PaintCanvas(QPainter& painter);
    // Every shown element in list order, then (on the screen) the rubber
    // band or the selection's focus rectangle.
    void Paint(QPainter& painter, bool overlays);
    // The text of a text element or a box's label at its top-left corner,
    // in the element's font when it has one.
    void DrawText(QPainter& painter, const LayoutElement& element, const QPoint& topLeft);
    QFont FontFor(const LayoutElement& element) const;
    // The status image's place of a device element.
    QRect StatusRect(const LayoutElement& element) const;
    // The last shown element containing the point (a click), or the first
    // element of any kind containing it (a double-click).
    LayoutElement* LastShownAt(const QPoint& point) const;
    LayoutElement* FirstAt(const QPoint& point) const;
    // Selection changes: the previous selection is recorded, the new one
    // set; both are repainted.
    void Select(LayoutElement* element);
    void ReleaseSelection();
    // Forgets the element wherever the view points at it; its place is
    // repainted.
    void Forget(const LayoutElement* element);
    // The pending offsets of the element moved or resized go into its
    // points.
    void ApplyPendingOffset(LayoutElement& element, bool resize);
    // Start <= end on both axes.
    static void Normalize(LayoutElement& element);
    // A text element's end: its start plus the text's extent.
    void SizeText(LayoutElement& element);
    // Appends a new free element of the type, selected.
    LayoutElement& AppendFreeElement(int type);
    void SaveLayout();
    void SetCursorKind(int kind);
    // The scope line's text for the document's layout section.
    void UpdateScopeLine();
    // The area of the canvas an element occupies on the screen (its focus
    // rectangle, widened by its label or name).
    QRect PaintArea(const LayoutElement& element) const;
    void RepaintElement(const LayoutElement* element);
    void RepaintAll();

    QLabel* m_ScopeLine = nullptr;
    QScrollArea* m_ScrollArea = nullptr;
    Canvas* m_Canvas = nullptr;
    bool m_Initialized = false;
    bool m_Editing = false;
    std::vector<QPixmap> m_LargeImages;
    std::vector<QPixmap> m_SmallImages;
    LayoutElement* m_Selected = nullptr;
    LayoutElement* m_PreviousSelected = nullptr;
    int m_DrawMode = MODE_IDLE;
    int m_NextMode = MODE_IDLE;
    QPoint m_Anchor;
    QPoint m_RubberPoint;
    int m_CursorKind = CURSOR_ARROW;
    QBasicTimer m_Timer;
};
