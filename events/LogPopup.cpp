// LogPopup: the "Event Report" window.
#include "events/LogPopup.h"

#include <utility>

LogPopup::LogPopup(Texts texts, bool modal, std::function<void()> onClosed)
    : m_Texts(std::move(texts)), m_Modal(modal), m_OnClosed(std::move(onClosed))
{
}

LogPopup::~LogPopup() = default;

QString LogPopup::GetControlText(int) const { return QString(); }

void LogPopup::done(int result) { QDialog::done(result); }
