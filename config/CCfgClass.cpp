// The class record: defaults, the partial copy, names and the archive form.
#include "config/CCfgClass.h"

#include <algorithm>

#include "platform/Archive.h"

// Holds a device class record and moves it between memory and its archive form. Copy construction
// resets everything and then takes only the descriptive fields, so the copy needs a name of its
// own; CopyAll makes a true duplicate. Names pass through SetName, also when loaded, which keeps
// slashes out.
CCfgClass::CCfgClass(const CCfgClass& source)
{
    SetDefaults();
    m_Description = source.m_Description;
    m_IconName = source.m_IconName;
    m_AccessTestEnabled = source.m_AccessTestEnabled;
    m_AccessTestSchedule = source.m_AccessTestSchedule;
}

// The constructors rely on this to give the plain members their first values, so a new field must
// be added here.
void CCfgClass::SetDefaults()
{
    m_New = false;
    m_AccessTestSchedule = platform::OleDateTime(kDefaultAccessTestSchedule);
    m_AccessTestEnabled = false;
    m_IconName.clear();
    m_Description.clear();
    m_Name.clear();
}

void CCfgClass::CopyAll(const CCfgClass& source)
{
    m_New = source.m_New;
    m_AccessTestSchedule = source.m_AccessTestSchedule;
    m_AccessTestEnabled = source.m_AccessTestEnabled;
    m_IconName = source.m_IconName;
    m_Description = source.m_Description;
    m_Name = source.m_Name;
}

void CCfgClass::SetName(std::string value)
{
    std::replace(value.begin(), value.end(), '/', '-');
    m_Name = std::move(value);
}

// Loads into locals first and assigns only on success. The new flag is not an item and keeps its
// value.
bool CCfgClass::Serialize(platform::Archive& archive)
{
    archive.SetRecord("class record");
    platform::OleDateTime schedule = m_AccessTestSchedule;
    bool enabled = m_AccessTestEnabled;
    std::string iconName = m_IconName;
    std::string description = m_Description;
    std::string name = m_Name;

    archive.DateTime(schedule, "item 1 (access-test schedule)");
    archive.Flag(enabled, "item 2 (access test enabled)");
    archive.Text(iconName, "item 3 (icon name)");
    archive.Text(description, "item 4 (description)");
    archive.Text(name, "item 5 (name)");
    if (archive.Failed())
        return false;
    // After storing there is nothing to copy back.
    if (archive.IsLoading()) {
        m_AccessTestSchedule = schedule;
        m_AccessTestEnabled = enabled;
        m_IconName = std::move(iconName);
        m_Description = std::move(description);
        SetName(std::move(name));
    }
    return true;
}

// Schedules are compared by status and day count together, so a date with a different status is
// unequal even when the number matches.
bool CCfgClass::operator==(const CCfgClass& o) const
{
    return m_New == o.m_New && m_AccessTestSchedule.GetStatus() == o.m_AccessTestSchedule.GetStatus() &&
           m_AccessTestSchedule.GetDate() == o.m_AccessTestSchedule.GetDate() &&
           m_AccessTestEnabled == o.m_AccessTestEnabled && m_IconName == o.m_IconName &&
           m_Description == o.m_Description && m_Name == o.m_Name;
}
