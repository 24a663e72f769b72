// CCfgWardlinePSLog: event defaults, messaging logon, CSV logging and the
// mail server settings of the settings record.
#include "editors/CCfgWardlinePSLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdint>
#include <string>

#include "config/CCfgLogGroupLevel.h"
#include "config/CCfgWardline.h"
#include "config/CWardlineSystemDoc.h"
#include "editors/ConfigCombos.h"
#include "editors/SystemSettingsHost.h"
#include "platform/ui/MessageBox.h"

namespace {
namespace log_page {

// String 593.
constexpr unsigned kStringCsvWarning = 593;
// Used by TableText when the string table yields no text for the number above.
constexpr const char* kCsvWarning = "CSV Logging frequncy may impact system performance!";

// The position in this list is the value kept in the record: "1 Second" is 0, "1 Minute" is 4, "12
// Hours" is 14. Reordering or inserting entries would change the meaning of stored settings and
// shift the limit below which SaveSettings asks.
constexpr const char* kFrequencyTexts[CCfgWardlinePSLog::kCsvFrequencyCount] = {
    "1 Second", "5 Seconds", "15 Seconds", "30 Seconds", "1 Minute", "5 Minutes", "10 Minutes", "15 Minutes",
    "30 Minutes", "1 Hour", "2 Hours", "3 Hours", "4 Hours", "8 Hours", "12 Hours",
};

constexpr const char* kPortRefused = "The mail server port must be a number from 1 to 65535.";
constexpr const char* kSenderRefused = "The mail sender address must contain \"@\".";
constexpr const char* kPasswordNotSealed =
    "The messaging password could not be encrypted; the settings on the Log page were not saved.";

// The string table comes first; the built-in text stands in when the loaded string is empty, so
// the message box is never blank for want of a table entry.
QString TableText(unsigned id, const char* fallback)
{
    const QString text = ui::LoadString(id);
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const char* text)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QLineEdit* LineEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// The range also binds values set by code: QSpinBox moves a value outside it to the nearest end.
QSpinBox* NumberBox(QWidget* parent, const char* name, int minimum, int maximum)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(minimum, maximum);
    return box;
}

// The focus is set after the message box has closed, so the user lands on the field to correct.
// The caller still has to return false itself.
void Refuse(const char* text, QWidget* focus)
{
    ui::MessageBox(text, ui::MB_OK, ui::MB_ICONWARNING);
    focus->setFocus();
}

} // namespace log_page
} // namespace

// Builds the controls and the fixed choices of the frequency and security lists. The group and
// level list stays empty until OnInitialUpdate, which fills it from the system document along with
// the stored values.
CCfgWardlinePSLog::CCfgWardlinePSLog(SystemSettingsHost& host, QWidget* parent) : QWidget(parent), m_Host(host)
{
    using namespace log_page;
    setWindowTitle(QStringLiteral("Log"));

    m_UseDefault = CheckBox(this, "1198", "Use Default Log Group:Level");
    m_GroupLevel = new QComboBox(this);
    m_GroupLevel->setObjectName(QStringLiteral("1076"));
    // A stored value above the range is shown at its end and saved that way: 90 minutes would load
    // as 60, and the next SaveSettings would write 60.
    m_ClearMinutes = NumberBox(this, "1199", 0, 60);
    m_SaveStatus = CheckBox(this, "1200", "Save event status changes in memory.");
    m_Entries = NumberBox(this, "1201", 0, 1000);
    m_DisableEventMonitor = CheckBox(this, "1202", "Disable Event Monitor");
    m_UserName = LineEdit(this, "1171");
    m_Password = LineEdit(this, "1172");
    m_Password->setEchoMode(QLineEdit::Password);
    m_DefaultLogon = CheckBox(this, "1203", "Use default messaging logon");
    m_CsvOn = CheckBox(this, "1204", "Enable CSV file logging. Frequency");
    m_CsvFrequency = new QComboBox(this);
    m_CsvFrequency->setObjectName(QStringLiteral("1077"));
    for (const char* text : kFrequencyTexts)
        m_CsvFrequency->addItem(QString::fromUtf8(text));

    m_SmtpServer = LineEdit(this, "smtpServer");
    m_SmtpPort = LineEdit(this, "smtpPort");
    // At most nine digits can be typed, so the number always fits an int (999999999 at most). The
    // validator lets an empty field and numbers over 65535 through; SaveSettings checks for those.
    m_SmtpPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), m_SmtpPort));
    m_SmtpSender = LineEdit(this, "smtpSender");
    m_SmtpTlsMode = new QComboBox(this);
    m_SmtpTlsMode->setObjectName(QStringLiteral("smtpTlsMode"));
    // Each entry carries its mode constant as item data, and loading and saving go by that data.
    // The entries may thus be reordered, unlike those of the frequency list.
    m_SmtpTlsMode->addItem(QStringLiteral("None (plain text)"), CCfgWardline::kSmtpTlsNone);
    m_SmtpTlsMode->addItem(QStringLiteral("STARTTLS"), CCfgWardline::kSmtpTlsStartTls);
    m_SmtpTlsMode->addItem(QStringLiteral("Implicit TLS"), CCfgWardline::kSmtpTlsImplicit);

    auto* events = new QGridLayout;
    events->addWidget(m_UseDefault, 0, 0);
    events->addWidget(m_GroupLevel, 0, 1, 1, 2);
    events->addWidget(new QLabel(QStringLiteral("OR Clear automatically after"), this), 1, 0);
    events->addWidget(m_ClearMinutes, 1, 1);
    events->addWidget(new QLabel(QStringLiteral("minutes"), this), 1, 2);
    events->addWidget(m_SaveStatus, 2, 0);
    events->addWidget(new QLabel(QStringLiteral("Entries"), this), 3, 0, Qt::AlignRight);
    events->addWidget(m_Entries, 3, 1);
    events->addWidget(m_DisableEventMonitor, 4, 0);

    auto* messaging = new QGridLayout;
    messaging->addWidget(new QLabel(QStringLiteral("Messaging User Name"), this), 0, 0);
    messaging->addWidget(m_UserName, 0, 1);
    messaging->addWidget(new QLabel(QStringLiteral("Password"), this), 1, 0);
    messaging->addWidget(m_Password, 1, 1);
    messaging->addWidget(m_DefaultLogon, 2, 0, 1, 2);

    auto* csv = new QHBoxLayout;
    csv->addWidget(m_CsvOn);
    csv->addWidget(m_CsvFrequency);
    csv->addStretch(1);

    auto* mailBox = new QGroupBox(QStringLiteral("Mail Server"), this);
    auto* mail = new QGridLayout(mailBox);
    mail->addWidget(new QLabel(QStringLiteral("Server"), mailBox), 0, 0);
    mail->addWidget(m_SmtpServer, 0, 1);
    mail->addWidget(new QLabel(QStringLiteral("Port"), mailBox), 0, 2);
    mail->addWidget(m_SmtpPort, 0, 3);
    mail->addWidget(new QLabel(QStringLiteral("Sender Address"), mailBox), 1, 0);
    mail->addWidget(m_SmtpSender, 1, 1);
    mail->addWidget(new QLabel(QStringLiteral("Security"), mailBox), 1, 2);
    mail->addWidget(m_SmtpTlsMode, 1, 3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(events);
    layout->addLayout(messaging);
    layout->addLayout(csv);
    layout->addWidget(mailBox);
    layout->addStretch(1);
}

// Loads every control from the record; SaveSettings writes them all back, so it must not run
// before this has. The document is needed only for the group and level list.
void CCfgWardlinePSLog::OnInitialUpdate()
{
    CCfgWardline& settings = m_Host.GetSettings();
    CWardlineSystemDoc& doc = m_Host.GetSystemDoc();

    // The entry to select is named by its text, "group:level". It stays empty when the document
    // knows no such pair, and so no stored default is asked for.
    std::string select;
    if (const CCfgLogGroupLevel* level =
            doc.FindLogGroupLevel(settings.GetDefaultLogGroup(), settings.GetDefaultLogLevel()))
        select = level->GetGroupName() + ":" + level->GetLevelName();
    FillLogGroupLevelCombo(*m_GroupLevel, select, doc);
    // A sorted list: the empty entry sorts first and the selection follows
    // its entry.
    m_GroupLevel->model()->sort(0);

    m_UseDefault->setChecked(settings.IsUseDefaultLogGroupLevel());
    m_ClearMinutes->setValue(settings.GetEventClearMinutes());
    m_SaveStatus->setChecked(settings.IsSaveEventStatus());
    m_Entries->setValue(settings.GetEventStatusEntries());
    m_DisableEventMonitor->setChecked(settings.IsEventMonitorDisabled());
    m_UserName->setText(QString::fromStdString(settings.GetMessagingUserName()));
    // The stored password is not shown. The edit opens empty, and SaveSettings takes an empty edit
    // as "keep the stored one".
    m_Password->clear();
    m_DefaultLogon->setChecked(settings.IsUseDefaultMessagingLogon());

    m_CsvOn->setChecked(settings.IsCsvLoggingEnabled());
    const int frequency = settings.GetCsvLoggingFrequency();
    // An index outside the list, negative or too large, falls back to the first frequency that
    // SaveSettings accepts without a warning.
    m_CsvFrequency->setCurrentIndex(frequency >= 0 && frequency < kCsvFrequencyCount ? frequency
                                                                                      : kCsvFrequencyNoWarning);

    m_SmtpServer->setText(QString::fromStdString(settings.GetSmtpServer()));
    m_SmtpPort->setText(QString::number(settings.GetSmtpPort()));
    m_SmtpSender->setText(QString::fromStdString(settings.GetSmtpSender()));
    // findData returns -1 for a mode that is not in the list, which leaves the combo with no
    // selection; SaveSettings then keeps the stored mode.
    m_SmtpTlsMode->setCurrentIndex(m_SmtpTlsMode->findData(settings.GetSmtpTlsMode()));
}

// Checks the port and the sender, asks about a fast CSV frequency, then fills a copy of the record
// and assigns it back in one step. False means that a field was refused or the question was
// cancelled, and the record is unchanged.
bool CCfgWardlinePSLog::SaveSettings()
{
    using namespace log_page;
    CCfgWardline& settings = m_Host.GetSettings();

    bool portOk = false;
    const int port = m_SmtpPort->text().trimmed().toInt(&portOk);
    // An empty field fails the conversion and is refused like 0 or 70000, even when no mail server
    // is named.
    if (!portOk || port < 1 || port > 65535) {
        Refuse(kPortRefused, m_SmtpPort);
        return false;
    }
    const std::string sender = m_SmtpSender->text().trimmed().toStdString();
    // An empty sender is accepted. Otherwise only the presence of "@" is checked, on the trimmed
    // text that is also what gets stored.
    if (!sender.empty() && sender.find('@') == std::string::npos) {
        Refuse(kSenderRefused, m_SmtpSender);
        return false;
    }

    const bool csvOn = m_CsvOn->isChecked();
    const int frequency = m_CsvFrequency->currentIndex();
    // Lower positions mean more frequent writing, so the warning covers those before the limit,
    // and only while logging is on. It depends on the current choice, not on a change, and so
    // comes up at every save with such a frequency.
    if (csvOn && frequency < kCsvFrequencyNoWarning &&
        ui::MessageBox(TableText(kStringCsvWarning, kCsvWarning), ui::MB_OKCANCEL, ui::MB_ICONWARNING) != ui::IDOK)
        return false;

    std::string groupName;
    std::string levelName;
    // Position 0 is the empty entry, which the sort in OnInitialUpdate put first. It leaves both
    // names empty, which clears the stored default; position -1, no selection, does the same.
    if (m_GroupLevel->currentIndex() > 0) {
        // The item data is the address of a group level held as an integer, so the object must
        // still exist when the page is saved. Its names are copied out at once and no pointer is
        // kept.
        const auto* level = reinterpret_cast<const CCfgLogGroupLevel*>(m_GroupLevel->currentData().value<quintptr>());
        if (level != nullptr) {
            groupName = level->GetGroupName();
            levelName = level->GetLevelName();
        }
    }

    // Everything goes into a copy first, so that a refusal below leaves the
    // record as it was.
    CCfgWardline edited = settings;
    edited.SetDefaultLogLevel(levelName);
    edited.SetDefaultLogGroup(groupName);
    edited.SetUseDefaultLogGroupLevel(m_UseDefault->isChecked());
    edited.SetEventMonitorDisabled(m_DisableEventMonitor->isChecked());
    edited.SetSaveEventStatus(m_SaveStatus->isChecked());
    edited.SetEventStatusEntries(m_Entries->value());
    edited.SetEventClearMinutes(m_ClearMinutes->value());
    edited.SetMessagingUserName(m_UserName->text().toStdString());
    const std::string password = m_Password->text().toStdString();
    // An empty edit skips the call and keeps the stored password. A failure here comes after
    // several setters have run, but they changed only the copy, which is dropped on return.
    if (!password.empty() && !edited.SetMessagingPassword(password)) {
        Refuse(kPasswordNotSealed, m_Password);
        return false;
    }
    edited.SetUseDefaultMessagingLogon(m_DefaultLogon->isChecked());
    edited.SetCsvLoggingEnabled(csvOn);
    edited.SetCsvLoggingFrequency(frequency);
    edited.SetSmtpServer(m_SmtpServer->text().trimmed().toStdString());
    edited.SetSmtpPort(static_cast<std::int32_t>(port));
    edited.SetSmtpSender(sender);
    // With no selection there is no item data to read, and toInt would yield 0; skipping the call
    // leaves the mode copied from the record.
    if (m_SmtpTlsMode->currentIndex() >= 0)
        edited.SetSmtpTlsMode(m_SmtpTlsMode->currentData().toInt());
    // The only write to the record. Any new step that can refuse has to come before it.
    settings = edited;
    return true;
}
