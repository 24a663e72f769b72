// CDlg_AssignAdapterChoose: pick an unbound network interface by name.
#include "editors/CDlg_AssignAdapterChoose.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

CDlg_AssignAdapterChoose::CDlg_AssignAdapterChoose(const std::vector<std::pair<std::string, int>>& names,
                                                   QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Network I/F Name"));
    setModal(true);

    m_List = new QComboBox(this);
    m_List->setObjectName(QStringLiteral("m_List"));
    m_List->setMinimumWidth(220);
    for (const auto& [name, position] : names)
        m_List->addItem(QString::fromStdString(name), position);
    // The drop-down list is sorted; the first entry is chosen.
    m_List->model()->sort(0);
    m_List->setCurrentIndex(m_List->count() > 0 ? 0 : -1);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), m_List);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlg_AssignAdapterChoose::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlg_AssignAdapterChoose::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CDlg_AssignAdapterChoose::accept()
{
    // Nothing chosen (no unbound interface): the dialog stays.
    if (m_List->currentIndex() < 0)
        return;
    m_Name = m_List->currentText().toStdString();
    QDialog::accept();
}
