// ApplicationState: what the application object holds for the whole run and
// the system document keeps in step: the name maps of classes, devices,
// networks and log groups (name -> explorer item, names compared exactly),
// the system settings record, the two protocol look-up maps, the
// data-monitor-disabled switch and the set of MAC-only addresses.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "capture/decode/ProtocolTable.h"

class CCfgWardline;
class ExplorerInfo;

class ApplicationState {
public:
    using NameMap = std::map<std::string, ExplorerInfo*>;

    virtual ~ApplicationState() = default;

    virtual NameMap& GetClassMap() = 0;
    virtual NameMap& GetDeviceMap() = 0;
    virtual NameMap& GetNetworkMap() = 0;
    virtual NameMap& GetLogGroupMap() = 0;
    // The item of that kind (ExplorerInfo::Kind: 0 device, 1 network, 2
    // class, 3 log group) and name, or null (also for another kind).
    ExplorerInfo* FindItem(int kind, const std::string& name)
    {
        NameMap* map = kind == 0 ? &GetDeviceMap()
                       : kind == 1 ? &GetNetworkMap()
                       : kind == 2 ? &GetClassMap()
                       : kind == 3 ? &GetLogGroupMap()
                                   : nullptr;
        if (map == nullptr)
            return nullptr;
        const auto found = map->find(name);
        return found != map->end() ? found->second : nullptr;
    }

    // The system settings record (nullptr before the first load).
    virtual CCfgWardline* GetSystemSettings() = 0;
    virtual void SetSystemSettings(std::unique_ptr<CCfgWardline> settings) = 0;

    virtual ProtocolRowMap& GetProtocolRowMap() = 0;
    virtual ProtocolBitMap& GetProtocolBitMap() = 0;
    virtual void SetDataMonitorDisabled(bool disabled) = 0;

    // While MAC-only reporting is on, enters the MAC text in the set /
    // removes it; otherwise nothing.
    virtual void AddMacOnlyAddress(const std::string& macText) = 0;
    virtual void RemoveMacOnlyAddress(const std::string& macText) = 0;

    // A device's configuration was saved under its item (its name before
    // the save is `oldName`): what depends on the record follows it.
    virtual void OnDeviceSaved(ExplorerInfo& item, const std::string& oldName)
    {
        (void)item;
        (void)oldName;
    }
};
