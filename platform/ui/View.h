// The base of every view: a widget that shows (part of) one document, lives
// in a frame and is told about changes of its document. A view that prints
// gives its pages (PrintTo); the print commands (the printer dialog, the
// default printer at once, the preview) are the base's.
#pragma once

#include <memory>

#include <QString>
#include <QWidget>

#include "platform/ui/CommandTarget.h"

class QPrinter;
class QPrintPreviewDialog;

namespace ui {

class Document;
class Frame;

class View : public QWidget, public CommandTarget {
    Q_OBJECT

public:
    explicit View(QWidget* parent = nullptr);
    // Leaves its document (which may close when this was its last view).
    ~View() override;

    Document* GetDocument() const { return m_pDocument; }
    // The frame the view sits in (the nearest Frame among its parents), or null.
    Frame* GetParentFrame() const;

    // Once, when the view's frame is first shown; the default asks OnUpdate
    // with no sender and hint 0.
    virtual void OnInitialUpdate();
    // The document changed; `hint` and `object` say what. The default repaints.
    virtual void OnUpdate(View* sender, long hint, void* object);

    // ---- Printing -------------------------------------------------------------------
    static constexpr unsigned ID_FILE_PRINT = 57607;
    static constexpr unsigned ID_FILE_PRINT_DIRECT = 57608;
    static constexpr unsigned ID_FILE_PRINT_PREVIEW = 57609;

    // Whether the view prints at all; only a view that does takes the print
    // commands (others leave them to the rest of the route).
    virtual bool IsPrintable() const { return false; }
    // Whether it has something to print now: the print commands are enabled.
    virtual bool CanPrint() const { return IsPrintable(); }
    // Paints the pages (those of the printer's page range, all when none is
    // set) onto `printer`; false when nothing could be printed.
    virtual bool PrintTo(QPrinter& printer);
    // The printed document's name: the job's title and the name of a PDF
    // file printed. The document's title, else the window's.
    virtual QString GetPrintDocumentName() const;
    // What the user is told when printing fails.
    virtual QString GetPrintFailureText() const;

    // The printer dialog (a printer, or a PDF file in the output folder),
    // then the pages.
    void OnFilePrint();
    // The pages on the default printer without a dialog; with no default
    // printer, the dialog.
    void OnFilePrintDirect();
    // The pages in a preview window, from which they can be printed.
    void OnFilePrintPreview();
    // The preview window on `printer`, not shown yet: its pages are painted
    // by PrintTo whenever it asks for them.
    std::unique_ptr<QPrintPreviewDialog> MakePrintPreview(QPrinter& printer);

    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(CmdUI& ui) override;

private:
    friend class Document;
    Document* m_pDocument = nullptr;
};

} // namespace ui
