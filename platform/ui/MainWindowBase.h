// The main window: a workbook of document frames (a multiple-document area
// shown as tabs), the end of every command route before the application.
#pragma once

#include <QMainWindow>

#include <vector>

#include "platform/ui/CommandTarget.h"

class QMdiArea;

namespace ui {

class Frame;

class MainWindowBase : public QMainWindow, public CommandTarget {
    Q_OBJECT

public:
    explicit MainWindowBase(QWidget* parent = nullptr);
    ~MainWindowBase() override;

    // The one main window, or null while there is none.
    static MainWindowBase* Instance();

    QMdiArea* Workbook() const { return m_Workbook; }

    // Puts a frame into the workbook (hidden until it is shown).
    void AddFrame(Frame* frame);
    // The active frame, or null when the workbook has none.
    Frame* ActiveFrame() const;
    // Makes `frame` the active window of the workbook.
    void ActivateFrame(Frame* frame);
    // Every frame in the workbook, in the order they were added.
    std::vector<Frame*> Frames() const;

    // The target asked after the main window (the application object).
    void SetApplicationTarget(CommandTarget* target) { m_pApplicationTarget = target; }
    CommandTarget* ApplicationTarget() const { return m_pApplicationTarget; }

    // Active view, its document, the active frame, this window, the application target.
    std::vector<CommandTarget*> CommandRoute() const;

protected:
    // The program ends with its main window: every other window of it
    // (modeless dialogs and lists without a parent included) closes too,
    // and the event loop is asked to end.
    void closeEvent(QCloseEvent* event) override;

private:
    QMdiArea* m_Workbook;
    CommandTarget* m_pApplicationTarget = nullptr;
};

} // namespace ui
