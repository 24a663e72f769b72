// DeviceFrm, ClassFrm: the window of one open device or device class, a
// frame of the workbook holding a tabbed window with one view per tab; all
// views share the frame's display document. A device window has the tabs
// " : Summary", " : Trends", " : Conversations", " : Protocols" and
// " : Log" (those the device's item switches off are removed when the frame
// is bound); a class window " : Summary" and " : Layout".
//
// User-interface thread only.
#pragma once

#include <QPointer>
#include <QTabWidget>

#include <array>

#include "platform/ui/Frame.h"
#include "platform/ui/View.h"

class CDisplayDoc;

class DeviceFrm : public ui::Frame {
    Q_OBJECT
public:
    // The tabs in the order they are made.
    enum Tab : int { TAB_SUMMARY = 0, TAB_TRENDS = 1, TAB_CONVERSATIONS = 2, TAB_PROTOCOLS = 3, TAB_LOG = 4 };
    // The refresh-display message.
    static constexpr unsigned WM_Display_Refresh = 0x40E;

    explicit DeviceFrm(QWidget* parent = nullptr);
    ~DeviceFrm() override;

    // The tab window and its five views.
    bool OnCreateClient(ui::CreateContext& context) override;
    void InitialUpdateFrame(ui::Document* document, bool makeVisible) override;
    // Remembers the document, sets the caption and removes the tabs whose
    // view the item switches off. Only the first call binds.
    void BindDocument(CDisplayDoc* document);
    CDisplayDoc* GetDocument() const { return m_Document; }
    QTabWidget* GetTabWindow() const { return m_TabWindow; }
    ui::View* GetLogView() const { return m_LogView; }

public Q_SLOTS:
    // The refresh-display message: every view of the bound document.
    void OnRefreshDisplay();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<QTabWidget> m_TabWindow;
    // The view of each tab as made (by Tab); a removed tab's view is gone.
    std::array<QPointer<ui::View>, 5> m_TabViews;
    QPointer<ui::View> m_LogView;
    CDisplayDoc* m_Document = nullptr;
    bool m_Bound = false;
};

class ClassFrm : public ui::Frame {
    Q_OBJECT
public:
    enum Tab : int { TAB_SUMMARY = 0, TAB_LAYOUT = 1 };

    explicit ClassFrm(QWidget* parent = nullptr);
    ~ClassFrm() override;

    bool OnCreateClient(ui::CreateContext& context) override;
    void InitialUpdateFrame(ui::Document* document, bool makeVisible) override;
    // Remembers the document, sets the caption and opens the tab the
    // document keeps as its active one. Only the first call binds.
    void BindDocument(CDisplayDoc* document);
    CDisplayDoc* GetDocument() const { return m_Document; }
    QTabWidget* GetTabWindow() const { return m_TabWindow; }
    ui::View* GetLayoutView() const { return m_LayoutView; }

private:
    QPointer<QTabWidget> m_TabWindow;
    QPointer<ui::View> m_LayoutView;
    CDisplayDoc* m_Document = nullptr;
    bool m_Bound = false;
};
