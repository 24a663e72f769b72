// CaptureSettings: what the capture files need of the configuration, copied
// on the user-interface thread and handed to the monitor thread inside the
// start-capture message (the monitor reads no user-interface data): the
// folder the files go to, the limits of the system settings, and the
// networks whose capture switch is on, by adapter MAC text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "capture/source/PacketDump.h"

struct CaptureSettings {
    // One capturing network: the adapter MAC address text it is bound to
    // (six lower-case two-digit groups joined by ":") and its name, which
    // names the capture file.
    struct Network {
        std::string m_AdapterAddress;
        std::string m_Name;
    };

    // The first network whose adapter MAC text equals `macText` exactly
    // (case-sensitive); null when none does.
    const Network* FindNetwork(std::string_view macText) const
    {
        for (const Network& network : m_Networks)
            if (network.m_AdapterAddress == macText)
                return &network;
        return nullptr;
    }
    // The folder the files go to: m_Folder, or PacketDump::DefaultFolder()
    // when that is empty.
    std::filesystem::path GetFolder() const { return m_Folder.empty() ? PacketDump::DefaultFolder() : m_Folder; }

    std::filesystem::path m_Folder;
    PacketDump::Limits m_Limits;
    // In the order of the walk; the first match wins.
    std::vector<Network> m_Networks;
};
