// ScheduleTimeEdit: the schedule helpers' date-time control on a QDateTimeEdit.
#include "editors/ScheduleTimeEdit.h"

#include <string>

ScheduleTimeEdit::ScheduleTimeEdit(QWidget* parent) : QDateTimeEdit(parent)
{
    setTimeSpec(Qt::UTC);
    // Schedules live in the years 1899 to 1910; fixed dates later.
    setMinimumDate(QDate(1800, 1, 1));
}

QString ScheduleTimeEdit::ToQtFormat(std::string_view format)
{
    QString text = QString::fromUtf8(format.data(), static_cast<qsizetype>(format.size())).trimmed();
    text.replace(QStringLiteral("tt"), QStringLiteral("AP"));
    text.replace(QLatin1Char('D'), QLatin1Char('d'));
    return text;
}

QDateTime ScheduleTimeEdit::ToQt(const platform::OleDateTime& value)
{
    platform::SystemTime fields{};
    if (!value.GetAsSystemTime(fields))
        return QDateTime(QDate(1899, 1, 1), QTime(0, 0), Qt::UTC);
    return QDateTime(QDate(fields.year, fields.month, fields.day), QTime(fields.hour, fields.minute, fields.second),
                     Qt::UTC);
}

platform::OleDateTime ScheduleTimeEdit::FromQt(const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    return platform::OleDateTime(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second());
}

void ScheduleTimeEdit::KeepFormat(const QString& format)
{
    setDisplayFormat(format);
    m_FormatKept = true;
}

void ScheduleTimeEdit::SetFormat(std::string_view format)
{
    if (!m_FormatKept)
        setDisplayFormat(ToQtFormat(format));
}

void ScheduleTimeEdit::SetRange(const platform::OleDateTime& earliest, const platform::OleDateTime& latest)
{
    QDateTime from = ToQt(earliest);
    QDateTime to = ToQt(latest);
    // A time-of-day range "00:00 to 00:00 of the next day" ends at 23:59:59
    // of the first day: an edit that shows only the time limits the time
    // of day, and would otherwise allow nothing but 00:00.
    if (to.time() == QTime(0, 0) && to.date() == from.date().addDays(1) && from.time() == QTime(0, 0))
        to = QDateTime(from.date(), QTime(23, 59, 59), Qt::UTC);
    setDateTimeRange(from, to);
}

void ScheduleTimeEdit::Refresh()
{
    update();
}

void ScheduleTimeEdit::SetValue(const platform::OleDateTime& value)
{
    setDateTime(ToQt(value));
}

platform::OleDateTime ScheduleTimeEdit::GetValue() const
{
    return FromQt(dateTime());
}
