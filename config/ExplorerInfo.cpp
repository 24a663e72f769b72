// ExplorerInfo: an explorer item and its event entries.
#include "config/ExplorerInfo.h"

#include <algorithm>

#include "config/CCfgEvent.h"
#include "config/EventInfo.h"

ExplorerInfo::ExplorerInfo() = default;

ExplorerInfo::~ExplorerInfo() = default;

CCfgDevice* ExplorerInfo::GetDevice() const
{
    const auto* record = std::get_if<CCfgDevice*>(&m_Record);
    return record != nullptr ? *record : nullptr;
}

CCfgClass* ExplorerInfo::GetClass() const
{
    const auto* record = std::get_if<CCfgClass*>(&m_Record);
    return record != nullptr ? *record : nullptr;
}

CCfgNet* ExplorerInfo::GetNetwork() const
{
    const auto* record = std::get_if<CCfgNet*>(&m_Record);
    return record != nullptr ? *record : nullptr;
}

CCfgLogGroup* ExplorerInfo::GetLogGroup() const
{
    const auto* record = std::get_if<CCfgLogGroup*>(&m_Record);
    return record != nullptr ? *record : nullptr;
}

bool ExplorerInfo::AddEvent(std::unique_ptr<EventInfo> entry)
{
    if (!entry)
        return false;
    m_Events.reserve(m_Events.size() + 1);
    entry->SetOwner(this);
    if (m_Kind != KIND_CLASS) {
        m_HasEvents = true;
        const CCfgEvent* record = entry->GetEventRecord();
        if (record != nullptr && record->IsResetWhenNormal())
            m_ResetWhenNormal = true;
    }
    m_Events.push_back(std::move(entry));
    return true;
}

std::unique_ptr<EventInfo> ExplorerInfo::TakeEvent(const EventInfo* entry)
{
    auto it = std::find_if(m_Events.begin(), m_Events.end(),
                           [entry](const std::unique_ptr<EventInfo>& held) { return held.get() == entry; });
    if (it == m_Events.end())
        return nullptr;
    std::unique_ptr<EventInfo> taken = std::move(*it);
    m_Events.erase(it);
    taken->SetOwner(nullptr);
    return taken;
}

bool ExplorerInfo::RemoveEvent(const EventInfo* entry)
{
    return TakeEvent(entry) != nullptr;
}

EventInfo* ExplorerInfo::GetEvent(int index) const
{
    if (index < 0 || index >= GetEventCount())
        return nullptr;
    return m_Events[static_cast<std::size_t>(index)].get();
}
