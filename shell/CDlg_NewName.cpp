// The "Paste" dialog: the name of a pasted object.
#include "shell/CDlg_NewName.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/MessageBox.h"
#include "shell/CWardlineApp.h"
#include "shell/ItemClipboard.h"

namespace {

// Asks for the name of a pasted object and ends only with one that is not yet in use. The
// clipboard format given to the constructor picks both the prompt and the name map that Finish
// checks. Both OK buttons go through Finish and differ only in the result code, while Cancel ends
// the dialog directly.
constexpr unsigned kStringNameInUse = 206;

unsigned PromptOf(int format)
{
    switch (format) {
    case ItemClipboard::FORMAT_DEVICE: return 235;
    case ItemClipboard::FORMAT_CLASS: return 236;
    case ItemClipboard::FORMAT_NETWORK: return 237;
    default: return 141;
    }
}

} // namespace

CDlg_NewName::CDlg_NewName(int format, CWardlineApp& app, QWidget* parent)
    : QDialog(parent), m_Format(format), m_App(app)
{
    setWindowTitle(QStringLiteral("Paste"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter new name"), this));
    m_Edit = new QLineEdit(this);
    m_Edit->setObjectName(QStringLiteral("name"));
    // The limit counts UTF-16 units, but GetName returns UTF-8: an "ä" counts once here and takes
    // two bytes there.
    m_Edit->setMaxLength(kMaxName);
    layout->addWidget(m_Edit);
    m_Prompt = new QLabel(ui::LoadString(PromptOf(format)), this);
    m_Prompt->setTextFormat(Qt::PlainText);
    layout->addWidget(m_Prompt);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setText(QStringLiteral("OK"));
    QPushButton* okEdit = buttons->addButton(QStringLiteral("OK - Edit"), QDialogButtonBox::ActionRole);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setText(QStringLiteral("Cancel"));
    // Enter in the name field therefore acts as plain OK.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { Finish(kResultOk); });
    connect(okEdit, &QPushButton::clicked, this, [this] { Finish(kResultOkEdit); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ui::IDCANCEL); });
    layout->addWidget(buttons);
    m_Edit->setFocus();
}

QString CDlg_NewName::PromptText() const
{
    return m_Prompt->text();
}

void CDlg_NewName::Finish(int result)
{
    const std::string name = m_Edit->text().toStdString();
    // Stays null for a format without a name map; then only an empty name is refused.
    const ApplicationState::NameMap* names = nullptr;
    switch (m_Format) {
    case ItemClipboard::FORMAT_DEVICE: names = &m_App.GetDeviceMap(); break;
    case ItemClipboard::FORMAT_CLASS: names = &m_App.GetClassMap(); break;
    case ItemClipboard::FORMAT_NETWORK: names = &m_App.GetNetworkMap(); break;
    default: break;
    }
    if (name.empty() || (names != nullptr && names->count(name) != 0)) {
        ui::MessageBox(kStringNameInUse, ui::MB_OK, ui::MB_ICONERROR);
        return;
    }
    // Stored only on acceptance, so GetName stays empty after a refused name or Cancel.
    m_Name = name;
    done(result);
}
