// The view base: its document and frame, and the default update.
#include "platform/ui/View.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PrintPage.h"

namespace ui {

View::View(QWidget* parent) : QWidget(parent) {}

View::~View()
{
    // By now the derived part of the view is already destroyed, so a virtual call made on it from
    // RemoveView reaches only View's own versions.
    if (m_pDocument != nullptr)
        m_pDocument->RemoveView(this); // may delete the document
}

Frame* View::GetParentFrame() const
{
    // The search starts at the parent, so with nested frames the innermost one wins.
    for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (auto* frame = qobject_cast<Frame*>(parent))
            return frame;
    }
    return nullptr;
}

void View::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void View::OnUpdate(View*, long, void*)
{
    // Only schedules a repaint; several updates before the next paint event are merged into one.
    update();
}

// ---- Printing ------------------------------------------------------------------------

bool View::PrintTo(QPrinter&)
{
    // A view that overrides IsPrintable but not this ends in the failure message.
    return false;
}

QString View::GetPrintDocumentName() const
{
    if (m_pDocument != nullptr && !m_pDocument->GetTitle().empty())
        return QString::fromStdString(m_pDocument->GetTitle());
    // window() is the top-level ancestor, so an embedded view takes the title of the window around
    // it.
    return window()->windowTitle();
}

QString View::GetPrintFailureText() const
{
    return QStringLiteral("The window could not be printed.");
}

void View::OnFilePrint()
{
    if (!CanPrint())
        return;
    // The lambda may hold this because it runs, if at all, before PrintWithDialog returns;
    // cancelling the dialog skips it.
    print_page::PrintWithDialog(this, GetPrintDocumentName(), [this](QPrinter& printer) { return PrintTo(printer); },
                                GetPrintFailureText());
}

void View::OnFilePrintDirect()
{
    if (!CanPrint())
        return;
    QPrinter printer(QPrinter::HighResolution);
    // Without a default printer there is nowhere to print to at once: the
    // dialog offers the printers there are and a PDF file.
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty()) {
        OnFilePrint();
        return;
    }
    // Set before PrintTo, because the job takes its name when painting begins.
    printer.setDocName(GetPrintDocumentName());
    if (!PrintTo(printer))
        MessageBox(GetPrintFailureText(), MB_OK, MB_ICONERROR);
}

std::unique_ptr<QPrintPreviewDialog> View::MakePrintPreview(QPrinter& printer)
{
    // The dialog keeps a pointer to the printer, which must therefore outlive it.
    auto preview = std::make_unique<QPrintPreviewDialog>(&printer, this);
    preview->setWindowTitle(QStringLiteral("Print Preview"));
    // The preview can ask more than once, for example after a change of page setup, so PrintTo
    // must be repeatable. Its result is dropped here: a failure shows no message.
    connect(preview.get(), &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) {
        if (target != nullptr)
            PrintTo(*target);
    });
    return preview;
}

void View::OnFilePrintPreview()
{
    if (!CanPrint())
        return;
    // Printing from the preview opens the printer dialog on this printer.
    QPrinter printer(QPrinter::HighResolution);
    print_page::PrepareForDialog(printer, GetPrintDocumentName());
    // Declared after the printer, so it is destroyed first.
    std::unique_ptr<QPrintPreviewDialog> preview = MakePrintPreview(printer);
    preview->exec();
}

bool View::OnCommand(unsigned id)
{
    if (!IsPrintable())
        return CommandTarget::OnCommand(id);
    switch (id) {
    case ID_FILE_PRINT:
        OnFilePrint();
        // Handled even when the user cancels or CanPrint refuses.
        return true;
    case ID_FILE_PRINT_DIRECT:
        OnFilePrintDirect();
        return true;
    case ID_FILE_PRINT_PREVIEW:
        OnFilePrintPreview();
        return true;
    default:
        return CommandTarget::OnCommand(id);
    }
}

bool View::OnUpdateCommand(CmdUI& ui)
{
    const unsigned id = ui.GetId();
    if (IsPrintable() && (id == ID_FILE_PRINT || id == ID_FILE_PRINT_DIRECT || id == ID_FILE_PRINT_PREVIEW)) {
        // With nothing to print the command is still answered here, but disabled.
        ui.Enable(CanPrint());
        return true;
    }
    return CommandTarget::OnUpdateCommand(ui);
}

} // namespace ui
