// CDlgCfgPassword: the masked password edit and the access switch.
#include "editors/CDlgCfgPassword.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "config/CWardlineSystemDoc.h"
#include "editors/ConfigSelectHost.h"

CDlgCfgPassword::CDlgCfgPassword(ConfigSelectHost& host, QWidget* parent) : QDialog(parent), m_Host(host)
{
    setWindowTitle(QStringLiteral("Configuration Password"));
    setModal(true);

    m_PasswordEdit = new QLineEdit(this);
    m_PasswordEdit->setObjectName(QString::number(IDC_PASSWORD));
    m_PasswordEdit->setEchoMode(QLineEdit::Password);
    // Neither offered to input methods nor kept by them.
    m_PasswordEdit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    auto* label = new QLabel(QStringLiteral("Password"), this);
    label->setBuddy(m_PasswordEdit);
    m_DisableCheck = new QCheckBox(QStringLiteral("Disable Configuration Mode"), this);
    m_DisableCheck->setObjectName(QString::number(IDC_DISABLE));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgCfgPassword::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(label, 0, 0);
    layout->addWidget(m_PasswordEdit, 0, 1);
    layout->addWidget(m_DisableCheck, 1, 1);
    layout->addWidget(buttons, 2, 0, 1, 2);
    m_PasswordEdit->setFocus();
}

CDlgCfgPassword::~CDlgCfgPassword()
{
    // The typed password does not outlive the dialog in its edit.
    m_PasswordEdit->clear();
}

void CDlgCfgPassword::OnOK()
{
    if (m_DisableCheck->isChecked()) {
        m_Host.SetConfigAccessGranted(false);
    } else {
        std::string typed = m_PasswordEdit->text().toStdString();
        m_Host.SetConfigAccessGranted(m_Host.GetSystemDoc().CheckConfigPassword(typed));
        typed.assign(typed.size(), '\0');
    }
    m_PasswordEdit->clear();
    QDialog::accept();
}
