// CCfgLogGroup: the configuration record of a log group, a named set of
// levels that events report to. One row of CFGLOGGROUP; the name is the
// group's key and is kept exactly as given ("/" included).
#pragma once

#include <string>

class CCfgLogGroup {
public:
    CCfgLogGroup() = default;
    // The source's name and description; the copy is a new record.
    CCfgLogGroup(const CCfgLogGroup& source);
    CCfgLogGroup& operator=(const CCfgLogGroup&) = delete;
    virtual ~CCfgLogGroup() = default;

    std::string GetName() const { return m_Name; }
    void SetName(std::string value) { m_Name = std::move(value); }
    std::string GetDescription() const { return m_Description; }
    void SetDescription(std::string value) { m_Description = std::move(value); }
    bool IsNew() const { return m_New; }
    void SetNew(bool value) { m_New = value; }

    // Every field, the new flag included.
    bool operator==(const CCfgLogGroup& other) const;

private:
    bool m_New = true;
    std::string m_Description;
    std::string m_Name;
};
