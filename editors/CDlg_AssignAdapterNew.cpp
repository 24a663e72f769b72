// CDlg_AssignAdapterNew: name a new network interface.
#include "editors/CDlg_AssignAdapterNew.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CDlg_AssignAdapterNew::CDlg_AssignAdapterNew(const std::string& defaultName, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Network I/F Name"));
    setModal(true);

    m_Edit = new QLineEdit(QString::fromStdString(defaultName), this);
    m_Edit->setObjectName(QStringLiteral("m_Name"));
    m_Edit->setMinimumWidth(220);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), m_Edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlg_AssignAdapterNew::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlg_AssignAdapterNew::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CDlg_AssignAdapterNew::accept()
{
    const std::string name = m_Edit->text().toStdString();
    if (name.empty())
        return;
    m_Name = name;
    QDialog::accept();
}
