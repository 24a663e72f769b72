// CAboutDlg: the About box.
#include "shell/CAboutDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/ui/MessageBox.h"

namespace {
// Builds a modal box with a text from the string table above an OK button that closes it as
// accepted; the label and the buttons are children of the dialog and are deleted with it.
constexpr unsigned kStringVersion = 3;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Korvane"));
    setModal(true);
    m_VersionText = new QLabel(ui::LoadString(kStringVersion), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_VersionText);
    layout->addWidget(buttons);
}
