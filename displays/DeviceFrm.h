// DeviceFrm, ClassFrm: the window of one open device or device class, a
// display frame whose views share the frame's display document. A device
// window has the tabs " : Summary", " : Trends", " : Conversations",
// " : Protocols" and " : Log" (those the device's item switches off are
// removed when the frame is bound); a class window " : Summary" and
// " : Layout".
//
// User-interface thread only.
#pragma once

#include "displays/DisplayFrm.h"

class DeviceFrm : public DisplayFrm {
    Q_OBJECT
public:
    // The tabs in the order they are made.
    enum Tab : int { TAB_SUMMARY = 0, TAB_TRENDS = 1, TAB_CONVERSATIONS = 2, TAB_PROTOCOLS = 3, TAB_LOG = 4 };

    explicit DeviceFrm(QWidget* parent = nullptr);
    ~DeviceFrm() override;

    ui::View* GetLogView() const { return GetEventLogView(); }

protected:
    // The device's display title as the caption and the log tab on the
    // device's events.
    void BindWindow(CDisplayDoc* document) override;
};

class ClassFrm : public DisplayFrm {
    Q_OBJECT
public:
    enum Tab : int { TAB_SUMMARY = 0, TAB_LAYOUT = 1 };

    explicit ClassFrm(QWidget* parent = nullptr);
    ~ClassFrm() override;

    ui::View* GetLayoutView() const { return GetTabView(TAB_LAYOUT); }

protected:
    // "Class View: " and the class's name as the caption.
    void BindWindow(CDisplayDoc* document) override;
    // The tab the document keeps as its active one.
    int OpeningTab(const CDisplayDoc* document) const override;
};
