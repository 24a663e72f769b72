// CDlg_LogGroupSelect: listing the log groups and opening or making the one
// named.
#include "editors/CDlg_LogGroupSelect.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/ApplicationState.h"
#include "config/CCfgLogGroup.h"
#include "config/CWardlineSystemDoc.h"
#include "editors/LogGroupEditorHost.h"
#include "platform/ui/MessageBox.h"

namespace cdlg_log_group_select {

// String 192, which the string table does not carry.
constexpr const char* kEnterNameText = "Please enter or select a name";

// The string table is asked first and the built-in text is used only when the lookup gives
// nothing, so the box still has words without string 192. Both "Edit" and "New" report an empty
// name through here.
void ShowEnterName()
{
    const QString text = ui::LoadString(CDlg_LogGroupSelect::kStringEnterName);
    ui::MessageBox(text.isEmpty() ? QString::fromLatin1(kEnterNameText) : text, ui::MB_OK);
}

// The id becomes the object name. With auto-default off, a focused "New" or "Cancel" does not take
// over Enter, which goes to the button set as default ("Edit").
QPushButton* MakeButton(const QString& text, const QString& id, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(id);
    button->setAutoDefault(false);
    return button;
}

} // namespace cdlg_log_group_select

CDlg_LogGroupSelect::CDlg_LogGroupSelect(LogGroupEditorHost& host, QWidget* parent) : QDialog(parent), m_Host(host)
{
    setWindowTitle(QStringLiteral("Configure Log Group"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_Group = new QComboBox(this);
    m_Group->setObjectName(QStringLiteral("1100"));
    m_Group->setEditable(true);
    // Without this policy, Enter in the edit field would add the typed text to the list as if it
    // were a configured group.
    m_Group->setInsertPolicy(QComboBox::NoInsert);
    // lineEdit() is null until the box is editable, so the limit has to follow setEditable(true).
    m_Group->lineEdit()->setMaxLength(kNameLimit);
    for (const auto& group : m_Host.GetSystemDoc().GetLogGroups())
        m_Group->addItem(QString::fromStdString(group->GetName()));
    if (m_Group->count() > 0)
        m_Group->setCurrentIndex(0);
    form->addRow(tr("Group"), m_Group);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    QPushButton* edit = cdlg_log_group_select::MakeButton(tr("Edit"), QStringLiteral("1"), this);
    QPushButton* create = cdlg_log_group_select::MakeButton(tr("New"), QStringLiteral("1078"), this);
    QPushButton* cancel = cdlg_log_group_select::MakeButton(tr("Cancel"), QStringLiteral("2"), this);
    edit->setDefault(true);
    buttons->addWidget(edit);
    buttons->addWidget(create);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(edit, &QPushButton::clicked, this, &CDlg_LogGroupSelect::OnEdit);
    connect(create, &QPushButton::clicked, this, &CDlg_LogGroupSelect::OnNew);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_Group->setFocus();
}

// Returns what the edit field holds, picked or typed, as UTF-8 and untrimmed: a name of spaces
// alone does not count as empty.
std::string CDlg_LogGroupSelect::Name() const
{
    return m_Group->currentText().toStdString();
}

void CDlg_LogGroupSelect::OnEdit()
{
    const std::string name = Name();
    if (name.empty()) {
        cdlg_log_group_select::ShowEnterName();
        reject();
        return;
    }
    // The dialog goes first: the editor opens as the next window.
    accept();
    ApplicationState::NameMap& groups = m_Host.GetApplicationState().GetLogGroupMap();
    // A name mapped to null is treated like an unknown one, so the pointer is tested before it is
    // dereferenced and a new group is made instead.
    auto mapped = groups.find(name);
    if (mapped != groups.end() && mapped->second != nullptr)
        m_Host.OpenLogGroupConfiguration(*mapped->second);
    else
        m_Host.GetSystemDoc().CreateNewLogGroup(name);
}

void CDlg_LogGroupSelect::OnNew()
{
    const std::string name = Name();
    if (name.empty()) {
        cdlg_log_group_select::ShowEnterName();
        return;
    }
    // The key alone decides here: a name that is in the map counts as in use even if it maps to
    // null.
    if (m_Host.GetApplicationState().GetLogGroupMap().count(name) != 0) {
        ui::MessageBox(kStringNameInUse, ui::MB_OK, ui::MB_ICONNONE, name);
        return;
    }
    // Only a name that passed both checks closes the dialog; the refusals above return first, so
    // the user can correct the text.
    accept();
    m_Host.GetSystemDoc().CreateNewLogGroup(name);
}
