// MemoryApplicationState: the application state held in plain members: the
// name maps, the settings record and the protocol maps. The application
// object derives from it; a command-line tool or a test uses it alone. The
// data-monitor switch and the MAC-only addresses are ignored unless a
// derived class keeps them.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "config/ApplicationState.h"
#include "config/CCfgWardline.h"

class MemoryApplicationState : public ApplicationState {
public:
    NameMap& GetClassMap() override { return m_ClassMap; }
    NameMap& GetDeviceMap() override { return m_DeviceMap; }
    NameMap& GetNetworkMap() override { return m_NetworkMap; }
    NameMap& GetLogGroupMap() override { return m_LogGroupMap; }
    CCfgWardline* GetSystemSettings() override { return m_Settings.get(); }
    void SetSystemSettings(std::unique_ptr<CCfgWardline> settings) override { m_Settings = std::move(settings); }
    ProtocolRowMap& GetProtocolRowMap() override { return m_RowMap; }
    ProtocolBitMap& GetProtocolBitMap() override { return m_BitMap; }
    void SetDataMonitorDisabled(bool) override {}
    void AddMacOnlyAddress(const std::string&) override {}
    void RemoveMacOnlyAddress(const std::string&) override {}

    NameMap m_ClassMap;
    NameMap m_DeviceMap;
    NameMap m_NetworkMap;
    NameMap m_LogGroupMap;
    std::unique_ptr<CCfgWardline> m_Settings;
    ProtocolRowMap m_RowMap;
    ProtocolBitMap m_BitMap;
};
