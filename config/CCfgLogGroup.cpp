// The log-group record: its copy and comparison.
#include "config/CCfgLogGroup.h"

CCfgLogGroup::CCfgLogGroup(const CCfgLogGroup& source)
    : m_New(true), m_Description(source.m_Description), m_Name(source.m_Name)
{
}

bool CCfgLogGroup::operator==(const CCfgLogGroup& other) const
{
    return m_New == other.m_New && m_Description == other.m_Description && m_Name == other.m_Name;
}
