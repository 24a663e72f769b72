// CDlg_LogGroupLevelName: the level-name dialog's controls.
#include "editors/CDlg_LogGroupLevelName.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

// Asks for a single name, with the field limited to kNameLimit characters. OK and Cancel go
// directly to QDialog's accept and reject without checking the text, so the caller judges the
// result and reads it through GetName.
CDlg_LogGroupLevelName::CDlg_LogGroupLevelName(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Log Group  Level Name"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_Name = new QLineEdit(this);
    m_Name->setObjectName(QStringLiteral("1230"));
    m_Name->setMaxLength(kNameLimit);
    form->addRow(tr("New Name"), m_Name);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    m_Name->setFocus();
}

std::string CDlg_LogGroupLevelName::GetName() const
{
    // Returns the current text untrimmed, possibly empty, as UTF-8. It does so after Cancel as
    // well, so the dialog's result has to be checked first.
    return m_Name->text().toStdString();
}
