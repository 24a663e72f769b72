// The log-group editor's notification pages: their controls, and moving
// their values between the controls and the level record they show.
#include "editors/ConfigLogPSNotifyPage.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/CCfgLogGroupLevel.h"

namespace config_log_ps_notify_page {

QLineEdit* MakeLineEdit(const QString& objectName, int limit, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    // QLineEdit applies the limit to setText() as well: a stored text of 100 characters shows as
    // 80 in a field limited to 80, and the next Store() writes the shortened text.
    edit->setMaxLength(limit);
    return edit;
}

std::string Text(const QLineEdit* edit)
{
    return edit->text().toStdString();
}

// Lines come back separated by a single newline character, which also counts towards the limit of
// MakeLimitedTextEdit().
std::string Text(const QPlainTextEdit* edit)
{
    return edit->toPlainText().toStdString();
}

// Left out of the using declarations below and called by its qualified name, because a global
// function of this name would clash with Qt's namespace.
QString Qt(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace config_log_ps_notify_page

using config_log_ps_notify_page::MakeLineEdit;
using config_log_ps_notify_page::Text;

void ConfigLogPSNotifyPage::SetLevel(CCfgLogGroupLevel* level, bool noStore)
{
    // Must run before m_Level changes, as the controls still hold the old record's values. That
    // record therefore has to be alive unless noStore is set.
    if (!noStore)
        Store();
    m_Level = level;
    Show();
}

void ConfigLogPSNotifyPage::Store()
{
    if (m_Level != nullptr)
        StoreInto(*m_Level);
}

// Unrelated to QWidget::show(): it fills controls and leaves visibility alone. Without a record
// the controls keep what they last showed.
void ConfigLogPSNotifyPage::Show()
{
    if (m_Level != nullptr)
        ShowFrom(*m_Level);
}

QPlainTextEdit* MakeLimitedTextEdit(const QString& objectName, int limit, QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setObjectName(objectName);
    // QPlainTextEdit has no length limit of its own, so each change is checked afterwards,
    // including those made by setPlainText() in ShowFrom(). With a limit of 240, a text of 250
    // loses its last 10 characters, wherever the new ones were typed. The count is in QString's
    // UTF-16 units.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit] {
        const QString text = edit->toPlainText();
        if (text.size() <= limit)
            return;
        // Without this, setPlainText() would emit textChanged and enter this handler again.
        QSignalBlocker blocker(edit);
        edit->setPlainText(text.left(limit));
        // setPlainText() leaves the cursor at the start; moving it to the end lets the user go on
        // typing there.
        QTextCursor cursor = edit->textCursor();
        cursor.movePosition(QTextCursor::End);
        edit->setTextCursor(cursor);
    });
    return edit;
}

// ---- E Mail --------------------------------------------------------------------------

ConfigLogPSNotifyEmail::ConfigLogPSNotifyEmail(QWidget* parent) : ConfigLogPSNotifyPage(parent)
{
    auto* layout = new QFormLayout(this);
    m_Address = MakeLineEdit(QStringLiteral("1103"), kAddressLimit, this);
    m_Text = MakeLimitedTextEdit(QStringLiteral("1104"), kTextLimit, this);
    layout->addRow(tr("E Mail Address"), m_Address);
    layout->addRow(tr("Insert Text in message"), m_Text);
}

void ConfigLogPSNotifyEmail::StoreInto(CCfgLogGroupLevel& level)
{
    level.SetEmailAddress(Text(m_Address));
    level.SetEmailText(Text(m_Text));
}

void ConfigLogPSNotifyEmail::ShowFrom(const CCfgLogGroupLevel& level)
{
    m_Address->setText(config_log_ps_notify_page::Qt(level.GetEmailAddress()));
    m_Text->setPlainText(config_log_ps_notify_page::Qt(level.GetEmailText()));
}

// ---- Program -------------------------------------------------------------------------

ConfigLogPSNotifyProg::ConfigLogPSNotifyProg(QWidget* parent) : ConfigLogPSNotifyPage(parent)
{
    auto* layout = new QFormLayout(this);
    m_Program = MakeLineEdit(QStringLiteral("1095"), kLimit, this);
    m_Arguments = MakeLineEdit(QStringLiteral("1106"), kLimit, this);
    m_Parameters = new QToolButton(this);
    m_Parameters->setObjectName(QStringLiteral("1236"));
    m_Parameters->setText(tr("Parameters"));
    m_Parameters->setPopupMode(QToolButton::InstantPopup);
    // Parented to the button because setMenu() does not take ownership.
    auto* menu = new QMenu(m_Parameters);
    for (const Placeholder& placeholder : kPlaceholders) {
        QAction* action = menu->addAction(tr(placeholder.entry));
        action->setData(placeholder.command);
        const unsigned command = placeholder.command;
        // The command number, not the menu position, identifies the entry, so kPlaceholders can be
        // reordered freely.
        connect(action, &QAction::triggered, this, [this, command] { OnParameter(command); });
    }
    m_Parameters->setMenu(menu);
    auto* parameters = new QHBoxLayout;
    parameters->addWidget(m_Arguments, 1);
    parameters->addWidget(m_Parameters);
    layout->addRow(m_Program);
    layout->addRow(parameters);
}

void ConfigLogPSNotifyProg::OnParameter(unsigned command)
{
    for (const Placeholder& placeholder : kPlaceholders) {
        if (placeholder.command != command)
            continue;
        // The placeholder goes to the end whatever the cursor's place; one
        // that would pass the field's limit is not cut in half.
        const QString appended = m_Arguments->text() + QString::fromLatin1(placeholder.text) + QLatin1Char(' ');
        // Each placeholder takes 5 characters with its blank. With the limit of 80, a text of 75
        // grows to exactly 80 and is accepted; at 76 it would need 81, and the field stays
        // unchanged without a message.
        if (appended.size() <= m_Arguments->maxLength())
            m_Arguments->setText(appended);
        return;
    }
}

void ConfigLogPSNotifyProg::StoreInto(CCfgLogGroupLevel& level)
{
    level.SetProgramName(Text(m_Program));
    // Placeholders are stored as their bracketed text, along with the trailing blank; nothing is
    // replaced or trimmed here.
    level.SetProgramParameters(Text(m_Arguments));
}

void ConfigLogPSNotifyProg::ShowFrom(const CCfgLogGroupLevel& level)
{
    m_Program->setText(config_log_ps_notify_page::Qt(level.GetProgramName()));
    m_Arguments->setText(config_log_ps_notify_page::Qt(level.GetProgramParameters()));
}

// ---- Dialog --------------------------------------------------------------------------

ConfigLogPSNotifyDialog::ConfigLogPSNotifyDialog(QWidget* parent) : ConfigLogPSNotifyPage(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* type = new QGroupBox(tr("Dialog Type"), this);
    auto* typeLayout = new QHBoxLayout(type);
    m_Info = new QRadioButton(tr("Info"), type);
    m_Info->setObjectName(QStringLiteral("1048"));
    m_Confirm = new QRadioButton(tr("Confirm"), type);
    m_Confirm->setObjectName(QStringLiteral("1049"));
    typeLayout->addWidget(m_Info);
    typeLayout->addWidget(m_Confirm);
    // The group is exclusive by default: checking one button clears the other, so StoreInto()
    // needs to look at m_Confirm only.
    auto* buttons = new QButtonGroup(this);
    buttons->addButton(m_Info);
    buttons->addButton(m_Confirm);
    // Gives the pair a defined state before the first record is shown.
    m_Info->setChecked(true);
    m_Message = MakeLimitedTextEdit(QStringLiteral("1102"), kMessageLimit, this);
    layout->addWidget(type);
    layout->addWidget(new QLabel(tr("Message"), this));
    layout->addWidget(m_Message);
}

void ConfigLogPSNotifyDialog::StoreInto(CCfgLogGroupLevel& level)
{
    level.SetDialogType(m_Confirm->isChecked() ? CCfgLogGroupLevel::kDialogConfirm : CCfgLogGroupLevel::kDialogInfo);
    level.SetDialogMessage(Text(m_Message));
}

void ConfigLogPSNotifyDialog::ShowFrom(const CCfgLogGroupLevel& level)
{
    // Any type other than confirm appears as Info, and the next Store() then writes the info type.
    if (level.GetDialogType() == CCfgLogGroupLevel::kDialogConfirm)
        m_Confirm->setChecked(true);
    else
        m_Info->setChecked(true);
    m_Message->setPlainText(config_log_ps_notify_page::Qt(level.GetDialogMessage()));
}

// ---- Multimedia ----------------------------------------------------------------------

ConfigLogPSNotifyMultimedia::ConfigLogPSNotifyMultimedia(QWidget* parent) : ConfigLogPSNotifyPage(parent)
{
    auto* layout = new QFormLayout(this);
    m_Clip = MakeLineEdit(QStringLiteral("1105"), kLimit, this);
    layout->addRow(tr("Clip"), m_Clip);
}

void ConfigLogPSNotifyMultimedia::StoreInto(CCfgLogGroupLevel& level)
{
    // The clip goes into the record as typed; the page does not check that it exists.
    level.SetMultimediaClip(Text(m_Clip));
}

void ConfigLogPSNotifyMultimedia::ShowFrom(const CCfgLogGroupLevel& level)
{
    m_Clip->setText(config_log_ps_notify_page::Qt(level.GetMultimediaClip()));
}
