// The bar-title dialog of the shortcut bars.
#include "shell/CDlgAddSCBar.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/MessageBox.h"

// Asks for one line of text and ends its two buttons with the ui layer's IDOK and IDCANCEL. The
// rename flag changes only the window title here and is kept for the caller to ask about.
CDlgAddSCBar::CDlgAddSCBar(bool rename, QWidget* parent) : QDialog(parent), m_Rename(rename)
{
    setWindowTitle(rename ? QStringLiteral("Rename Bar") : QStringLiteral("Add Bar"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Title"), this));
    m_Edit = new QLineEdit(this);
    m_Edit->setObjectName(QStringLiteral("title"));
    layout->addWidget(m_Edit);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CDlgAddSCBar::OnOk);
    connect(cancel, &QPushButton::clicked, this, [this] { done(ui::IDCANCEL); });
    layout->addWidget(buttons);
    m_Edit->setFocus();
}

void CDlgAddSCBar::OnOk()
{
    m_Title = m_Edit->text();
    // The title is stored first because done() ends a running exec(), after which the caller reads
    // it. The text is taken as typed, without trimming, so only a zero-length title turns OK into
    // a cancel.
    done(m_Title.isEmpty() ? ui::IDCANCEL : ui::IDOK);
}
