// CCfgReport: the stored definition of one scheduled report: its name, when
// it runs (weekly on a day at a time, and optionally every N hours or days
// from that time), where its output goes (printer, file, e-mail) and whether
// it covers all data or only selected devices and networks. One row of
// CFGREPORT; the selected items are kept as report-membership bits in the
// device and network rows, not here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"

class ExplorerInfo;

class CCfgReport {
public:
    enum FrequencyUnit : int { UNIT_HOURS = 0, UNIT_DAYS = 1 };
    enum Content : int { CONTENT_ALL_DATA = 0, CONTENT_ITEMS = 1 };

    CCfgReport() = default;
    // Every stored field, the id and the new flag; the item list (items are
    // not owned) and the schedule memory of IsDue are not copied, so a copy
    // decides its due minutes on its own.
    CCfgReport(const CCfgReport& source);
    CCfgReport& operator=(const CCfgReport& source);
    virtual ~CCfgReport() = default;

    int GetId() const { return m_Id; }
    void SetId(int value) { m_Id = value; }
    std::string GetName() const { return m_Name; }
    void SetName(std::string value) { m_Name = std::move(value); }

    // Day of the week 0 (Sunday) ... 6 (Saturday). A day outside 1 ... 7
    // (0 for one) is first made Sunday, so that what is stored is a day.
    int GetDayIndex();
    void SetDayIndex(int index) { m_Day = index + 1; }
    // 1 (Sunday) ... 7 (Saturday).
    int GetDay() const { return m_Day; }

    // Only the hour and minute name the time of day; the whole value is the
    // moment the repeat count starts from.
    platform::OleDateTime GetScheduleTime() const { return m_Time; }
    void SetScheduleTime(const platform::OleDateTime& value) { m_Time = value; }
    int GetFrequencyUnit() const { return m_Unit; }
    void SetFrequencyUnit(int value) { m_Unit = value; }
    // Repeat every N units; 0 is weekly only.
    int GetFrequency() const { return m_Frequency; }
    void SetFrequency(int value) { m_Frequency = value; }

    bool IsPrintToPrinter() const { return m_Printer; }
    void SetPrintToPrinter(bool value) { m_Printer = value; }
    bool IsPrintToFile() const { return m_PrintToFile; }
    void SetPrintToFile(bool value) { m_PrintToFile = value; }
    bool IsSendEmail() const { return m_SendEmail; }
    void SetSendEmail(bool value) { m_SendEmail = value; }
    std::string GetEmailAddress() const { return m_EmailAddress; }
    void SetEmailAddress(std::string value) { m_EmailAddress = std::move(value); }
    int GetContent() const { return m_Content; }
    void SetContent(int value) { m_Content = value; }

    bool IsNew() const { return m_New; }
    void SetNew(bool value) { m_New = value; }
    // The selected devices and networks (not owned); the caller fills and
    // reads the list.
    std::vector<ExplorerInfo*>& GetItemList() { return m_Items; }
    const std::vector<ExplorerInfo*>& GetItemList() const { return m_Items; }
    bool IsHidden() const { return false; }

    // True once for each due minute of the schedule, at the first call in
    // or after it: the weekly day and time, and with a frequency N also
    // every N hours (or N days) counted in whole minutes from the schedule
    // time. Minutes are read on the local wall clock. A due minute that no
    // call saw (the caller was blocked, or the clock jumped forward over it
    // at a daylight-saving change) makes the next call due, once for all
    // minutes missed together; a minute seen again after the clock went
    // back is not due again. The first call only looks at its own minute.
    bool IsDue();
    // The same for the given moment (UTC file time) in the local time zone.
    bool IsDue(platform::FileTime nowUtc);

    // Stored fields, id and new flag (not the items or the due memory); two
    // null schedule times are equal whatever value they hold.
    bool operator==(const CCfgReport& other) const;

private:
    // Last due minute at or before `minute` (local wall minutes since
    // 1601-01-01), if there is one.
    std::optional<std::int64_t> LastDueMinute(std::int64_t minute) const;

    int m_Id = 0;
    std::vector<ExplorerInfo*> m_Items;
    // Schedule memory of IsDue: the minute of the previous call and the due
    // minute last answered.
    std::optional<std::int64_t> m_LastAskedMinute;
    std::optional<std::int64_t> m_LastDueMinute;
    int m_Content = CONTENT_ALL_DATA;
    bool m_PrintToFile = false;
    bool m_New = true;
    std::string m_EmailAddress;
    bool m_SendEmail = false;
    bool m_Printer = false;
    int m_Frequency = 0;
    int m_Unit = UNIT_HOURS;
    platform::OleDateTime m_Time{0.0};
    int m_Day = 1;
    std::string m_Name;
};
