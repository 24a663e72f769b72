// LogPopup: the "Event Report" window.
#include "events/LogPopup.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace {

QLabel* PlainLabel(const std::string& text, QWidget* parent, int control)
{
    auto* label = new QLabel(QString::fromStdString(text), parent);
    // Object names and messages may come from the network: never rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->setObjectName(QString::number(control));
    return label;
}

} // namespace

LogPopup::LogPopup(Texts texts, bool modal, std::function<void()> onClosed)
    : QDialog(nullptr), m_Texts(std::move(texts)), m_Modal(modal), m_OnClosed(std::move(onClosed))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Event Report"));
    setModal(m_Modal);

    auto* form = new QFormLayout;
    m_Controls[0] = PlainLabel(m_Texts.m_DateTime, this, IDC_DATETIME);
    m_Controls[1] = PlainLabel(m_Texts.m_Object, this, IDC_OBJECT);
    m_Controls[2] = PlainLabel(m_Texts.m_Event, this, IDC_EVENT);
    m_Controls[3] = PlainLabel(m_Texts.m_UserEventText, this, IDC_USER_EVENT_TEXT);
    m_Controls[4] = PlainLabel(m_Texts.m_LevelText, this, IDC_LEVEL_TEXT);
    form->addRow(QStringLiteral("Date/Time:"), m_Controls[0]);
    form->addRow(QStringLiteral("Event:"), m_Controls[2]);
    form->addRow(QStringLiteral("Object:"), m_Controls[1]);
    form->addRow(QStringLiteral("User Event Text:"), m_Controls[3]);
    form->addRow(m_Controls[4]);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

LogPopup::~LogPopup()
{
    // A popup deleted without having closed still tells its row.
    NotifyClosed();
}

void LogPopup::ShowPopup()
{
    // Modal or not, the window is shown and the caller goes on: a modal
    // popup blocks input to the other windows, not the event log.
    show();
    raise();
    activateWindow();
}

QString LogPopup::GetControlText(int control) const
{
    if (control < IDC_DATETIME || control > IDC_LEVEL_TEXT)
        return QString();
    return m_Controls[static_cast<std::size_t>(control - IDC_DATETIME)]->text();
}

void LogPopup::done(int result)
{
    // OK and closing both end here; the window then frees itself
    // (WA_DeleteOnClose).
    NotifyClosed();
    QDialog::done(result);
}

void LogPopup::NotifyClosed()
{
    std::function<void()> onClosed = std::move(m_OnClosed);
    m_OnClosed = nullptr;
    if (onClosed)
        onClosed();
}
