// CfgSelectDialog: the name box and buttons of the configuration selection
// dialogs, and the "New" road they share.
#include "editors/CfgSelectDialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "config/ApplicationState.h"
#include "editors/ConfigSelectHost.h"
#include "platform/ui/MessageBox.h"

namespace {

// Used when the string table has no text 192.
constexpr const char* kCfgSelectEnterNameText = "Please enter or select a name";

} // namespace

// The subclass passes in the title, label, box id and names. The buttons reach its OnOK and
// CreateAndOpen through virtual calls made only on a click, when the subclass is fully
// constructed.
CfgSelectDialog::CfgSelectDialog(ConfigSelectHost& host, const QString& title, const QString& label, int boxId,
                                 const std::vector<std::string>& names, QWidget* parent)
    : QDialog(parent), m_Host(host)
{
    setWindowTitle(title);
    setModal(true);

    m_NameBox = new QComboBox(this);
    m_NameBox->setObjectName(QString::number(boxId));
    m_NameBox->setEditable(true);
    // A typed name is only read, never added to the list.
    m_NameBox->setInsertPolicy(QComboBox::NoInsert);
    // The edit field exists only once the box is editable, so this must stay after
    // setEditable(true).
    m_NameBox->lineEdit()->setMaxLength(kMaxNameLength);
    m_NameBox->setMinimumContentsLength(kMaxNameLength / 2);
    // The box lists the names sorted, whatever the order of the records.
    std::vector<std::string> sorted = names;
    // Plain byte order, so case matters: "Zeta" comes before "alpha".
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& name : sorted)
        m_NameBox->addItem(QString::fromStdString(name));
    if (m_NameBox->count() > 0)
        m_NameBox->setCurrentIndex(0);

    auto* caption = new QLabel(label, this);
    caption->setBuddy(m_NameBox);

    m_NewButton = new QPushButton(QStringLiteral("New"), this);
    m_NewButton->setObjectName(QString::number(IDC_NEW));
    m_NewButton->setAutoDefault(false);
    m_EditButton = new QPushButton(QStringLiteral("Edit"), this);
    m_EditButton->setObjectName(QStringLiteral("1"));
    // Enter therefore means "Edit", even while "New" or "Cancel" has the focus, since both have
    // auto-default off.
    m_EditButton->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setAutoDefault(false);

    auto* row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(m_NameBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_NewButton);
    buttons->addWidget(m_EditButton);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    connect(m_NewButton, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_EditButton, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_NameBox->setFocus();
}

// The cut is made in QString characters before the conversion to UTF-8, so the result can be
// longer than 32 bytes when the name has non-ASCII letters.
std::string CfgSelectDialog::GetName() const
{
    return m_NameBox->currentText().left(kMaxNameLength).toStdString();
}

void CfgSelectDialog::OnNew()
{
    // The dialog must end through End: accept is overridden to run OnOK, so calling it here would
    // start "Edit" after the record was made.
    if (NewRecord())
        End();
}

// Checks only for an empty name; a name already taken is for the subclass's CreateAndOpen to
// refuse. False means the dialog stays open for another try.
bool CfgSelectDialog::NewRecord()
{
    const std::string name = GetName();
    if (name.empty()) {
        QString text = ui::LoadString(kStringEnterName);
        if (text.isEmpty())
            text = QString::fromUtf8(kCfgSelectEnterNameText);
        ui::MessageBox(text, ui::MB_OK, ui::MB_ICONNONE);
        return false;
    }
    return CreateAndOpen(name);
}

// An empty name gives null without a lookup, so callers can pass the box's text unchecked. They
// still have to test the result.
ExplorerInfo* CfgSelectDialog::FindLive(const std::string& name, int kind) const
{
    if (name.empty())
        return nullptr;
    return m_Host.GetApplicationState().FindItem(kind, name);
}

// The name fills the %1 of the message; the caller picks the icon.
void CfgSelectDialog::ShowNameInUse(const std::string& name, unsigned icon)
{
    ui::MessageBox(kStringNameInUse, ui::MB_OK, icon, name);
}
