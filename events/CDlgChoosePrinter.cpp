// The destination chooser of text printing.
#include "events/CDlgChoosePrinter.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/PrintPage.h"

namespace {

// The list entry of the text file carries this mark as its data.
constexpr int kTextFileRole = Qt::UserRole + 1;

// Tells the text file by its mark and not by its caption, so a queue that happens to be called
// "Text file" still counts as a printer. Queue entries have no such data, which reads as false.
bool IsTextFileItem(const QListWidgetItem* item)
{
    return item != nullptr && item->data(kTextFileRole).toBool();
}

} // namespace

CDlgChoosePrinter::CDlgChoosePrinter(const std::vector<std::string>& printers, const std::string& defaultPrinter,
                                     QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Print"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(printers.empty() ? tr("No printer is available: the text can go to a file.")
                                              : tr("&Printer:"),
                             this);
    layout->addWidget(label);
    m_Printers = new QListWidget(this);
    m_Printers->setObjectName(QStringLiteral("printers"));
    m_Printers->setSelectionMode(QAbstractItemView::SingleSelection);
    label->setBuddy(m_Printers);
    layout->addWidget(m_Printers);
    for (const std::string& name : printers) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), m_Printers);
        // If no queue has the default's name, nothing becomes current here and the fallback to row
        // 0 below decides.
        if (name == defaultPrinter)
            m_Printers->setCurrentItem(item);
    }
    // Added after the queues, so it is row 0 only when there are none.
    auto* textFile = new QListWidgetItem(tr("Text file"), m_Printers);
    textFile->setData(kTextFileRole, true);

    auto* fileLabel = new QLabel(tr("&File name:"), this);
    layout->addWidget(fileLabel);
    m_FileName = new QLineEdit(print_page::OutputFilePath(QStringLiteral("Korvane"), QStringLiteral("txt")), this);
    m_FileName->setObjectName(QStringLiteral("fileName"));
    fileLabel->setBuddy(m_FileName);
    layout->addWidget(m_FileName);

    // The default queue, else the first; with no queue, the text file.
    if (m_Printers->currentItem() == nullptr)
        m_Printers->setCurrentRow(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click bypasses the OK button, so its state is checked here; otherwise the text file
    // could be accepted with a blank file name.
    connect(m_Printers, &QListWidget::itemDoubleClicked, this, [this] {
        if (m_Ok->isEnabled())
            accept();
    });
    // Connected after the initial selection, which therefore triggers no update; the direct call
    // at the end sets the first state.
    connect(m_Printers, &QListWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
    connect(m_FileName, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
    UpdateControls();
}

// A queue needs no file name, while the text file does: with "Text file" selected and only spaces
// typed, the trimmed name is empty and OK goes grey. Choosing a queue enables OK again whatever
// the field holds.
void CDlgChoosePrinter::UpdateControls()
{
    const bool textFile = IsTextFile();
    m_FileName->setEnabled(textFile);
    m_Ok->setEnabled(!m_Printers->selectedItems().isEmpty() && (!textFile || !GetFileName().empty()));
}

std::string CDlgChoosePrinter::GetPrinterName() const
{
    const QList<QListWidgetItem*> selected = m_Printers->selectedItems();
    // The item's text is the queue name exactly as passed to the constructor, so it can be
    // returned unchanged.
    return selected.isEmpty() || IsTextFile() ? std::string() : selected.first()->text().toStdString();
}

bool CDlgChoosePrinter::IsTextFile() const
{
    const QList<QListWidgetItem*> selected = m_Printers->selectedItems();
    return !selected.isEmpty() && IsTextFileItem(selected.first());
}

// Returns the field's text even while a queue is selected, so callers need IsTextFile to know
// whether it applies.
std::string CDlgChoosePrinter::GetFileName() const
{
    return m_FileName->text().trimmed().toStdString();
}
