// ScheduleTimeEdit: a QDateTimeEdit that the schedule helpers can set up
// (display format and range in the date-time picker's notation), and the
// conversions between schedule values and the edit's date-times.
//
// The edit works in UTC so that the calendar fields of a schedule (whose
// years 1899 to 1910 lie before most time-zone rules) come back exactly as
// they were set.
#pragma once

#include <QDateTime>
#include <QDateTimeEdit>

#include <string_view>

#include "foundation/DateTimeControl.h"
#include "platform/DateTime.h"

class ScheduleTimeEdit : public QDateTimeEdit, public DateTimeControl {
    Q_OBJECT
public:
    explicit ScheduleTimeEdit(QWidget* parent = nullptr);

    // From now on the edit keeps this display format whatever the
    // schedule helpers ask for (the monitor page shows every reset time as
    // "HH:mm").
    void KeepFormat(const QString& format);

    // DateTimeControl.
    void SetFormat(std::string_view format) override;
    void SetRange(const platform::OleDateTime& earliest, const platform::OleDateTime& latest) override;
    void Refresh() override;

    // The value shown, to the second; a value outside the range is brought
    // into it.
    void SetValue(const platform::OleDateTime& value);
    platform::OleDateTime GetValue() const;

    // The picker's format tokens in Qt's notation ("tt" is the AM/PM mark,
    // "D" the day of the month); blanks around the format are dropped.
    static QString ToQtFormat(std::string_view format);
    static QDateTime ToQt(const platform::OleDateTime& value);
    static platform::OleDateTime FromQt(const QDateTime& value);

private:
    bool m_FormatKept = false;
};
