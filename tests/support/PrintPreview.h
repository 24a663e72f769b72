// PrintPreview: what a view's print preview shows, read without showing it.
// The preview window is made as the print preview command makes it; its
// widget is asked for its pages, and its paint request is run once more
// onto a PDF printer, whose file pdfinfo and pdftotext read back.
#pragma once

#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "platform/ui/View.h"
#include "tests/support/CommandRunner.h"

struct PreviewPages {
    // Pages the preview widget holds.
    int shown = -1;
    // Pages of the PDF file its paint request printed, and their text.
    int printed = -1;
    std::string text;
};

inline int PdfPageCount(const std::string& path)
{
    std::istringstream info(CommandOutput("pdfinfo " + Quote(path) + " 2>&1"));
    for (std::string line; std::getline(info, line);)
        if (line.rfind("Pages:", 0) == 0)
            return std::stoi(line.substr(6));
    return -1;
}

inline std::string PdfText(const std::string& path)
{
    return CommandOutput("pdftotext -layout " + Quote(path) + " - 2>&1");
}

// The preview of `view`; its paint request prints to the PDF file `pdf`.
inline PreviewPages PreviewOf(ui::View& view, const std::string& pdf)
{
    PreviewPages pages;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    std::unique_ptr<QPrintPreviewDialog> preview = view.MakePrintPreview(printer);
    if (auto* widget = preview->findChild<QPrintPreviewWidget*>()) {
        widget->updatePreview();
        pages.shown = widget->pageCount();
    }
    QPrinter file(QPrinter::HighResolution);
    file.setOutputFormat(QPrinter::PdfFormat);
    file.setOutputFileName(QString::fromStdString(pdf));
    file.setPageSize(QPageSize(QPageSize::A4));
    Q_EMIT preview->paintRequested(&file);
    pages.printed = PdfPageCount(pdf);
    pages.text = PdfText(pdf);
    return pages;
}

// An action on the printer dialog: keeps the PDF file name it offers in
// `offered`, chooses the PDF file (the last entry) and prints.
inline std::function<void(QWidget*)> PrintToOfferedPdf(std::string* offered)
{
    return [offered](QWidget* dialog) {
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        if (printers != nullptr)
            printers->setCurrentIndex(printers->count() - 1);
        if (file != nullptr)
            *offered = file->text().toStdString();
        if (auto* printDialog = qobject_cast<QDialog*>(dialog))
            printDialog->accept();
    };
}
