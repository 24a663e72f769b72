// The destination chooser of text printing.
#include "events/CDlgChoosePrinter.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

CDlgChoosePrinter::CDlgChoosePrinter(const std::vector<std::string>& printers, const std::string& defaultPrinter,
                                     QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Print"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(printers.empty() ? tr("No printer is available.") : tr("&Printer:"), this);
    layout->addWidget(label);
    m_Printers = new QListWidget(this);
    m_Printers->setObjectName(QStringLiteral("printers"));
    m_Printers->setSelectionMode(QAbstractItemView::SingleSelection);
    label->setBuddy(m_Printers);
    layout->addWidget(m_Printers);
    for (const std::string& name : printers) {
        auto* item = new QListWidgetItem(QString::fromStdString(name), m_Printers);
        if (name == defaultPrinter)
            m_Printers->setCurrentItem(item);
    }
    if (m_Printers->currentItem() == nullptr && m_Printers->count() > 0)
        m_Printers->setCurrentRow(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_Ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_Printers, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(m_Printers, &QListWidget::itemSelectionChanged, this, [this] { UpdateOk(); });
    UpdateOk();
}

void CDlgChoosePrinter::UpdateOk()
{
    m_Ok->setEnabled(!m_Printers->selectedItems().isEmpty());
}

std::string CDlgChoosePrinter::GetPrinterName() const
{
    const QList<QListWidgetItem*> selected = m_Printers->selectedItems();
    return selected.isEmpty() ? std::string() : selected.first()->text().toStdString();
}
