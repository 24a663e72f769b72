// CCfgClass: the configuration record of a device class: its name (the
// key), description, picture and access-test schedule. One row of CFGCLASS;
// it also has an archive form of its own (5 items).
#pragma once

#include <string>

#include "platform/DateTime.h"

namespace platform {
class Archive;
}

class CCfgClass {
public:
    // 1899-01-01 00:00:00 as a day count.
    static constexpr double kDefaultAccessTestSchedule = -363.0;

    CCfgClass() { SetDefaults(); }
    // The defaults, then the source's description, icon name and access test
    // (switch and schedule). The name is not copied; the new flag stays false.
    CCfgClass(const CCfgClass& source);
    CCfgClass(CCfgClass&&) noexcept = default;
    CCfgClass& operator=(const CCfgClass&) = delete;
    virtual ~CCfgClass() = default;

    void SetDefaults();
    // Every field, the name and new flag included.
    void CopyAll(const CCfgClass& source);

    // The 5 items of the archive form, in item order both ways. False once
    // the archive has failed; a failed read leaves the record as it was.
    bool Serialize(platform::Archive& archive);

    std::string GetName() const { return m_Name; }
    // Every "/" becomes "-".
    void SetName(std::string value);
    std::string GetDescription() const { return m_Description; }
    void SetDescription(std::string value) { m_Description = std::move(value); }
    std::string GetIconName() const { return m_IconName; }
    void SetIconName(std::string value) { m_IconName = std::move(value); }
    bool IsAccessTestEnabled() const { return m_AccessTestEnabled; }
    void SetAccessTestEnabled(bool value) { m_AccessTestEnabled = value; }
    // In the schedule encoding of foundation/Schedule.
    platform::OleDateTime GetAccessTestSchedule() const { return m_AccessTestSchedule; }
    void SetAccessTestSchedule(const platform::OleDateTime& value) { m_AccessTestSchedule = value; }
    bool IsNew() const { return m_New; }
    void SetNew(bool value) { m_New = value; }

    bool operator==(const CCfgClass& other) const;

private:
    bool m_New;
    platform::OleDateTime m_AccessTestSchedule;
    bool m_AccessTestEnabled;
    std::string m_IconName;
    std::string m_Description;
    std::string m_Name;
};
