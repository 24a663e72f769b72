// The capture settings copy of a start-capture request.
#include "config/MakeCaptureSettings.h"

#include "config/CCfgNet.h"
#include "config/CCfgWardline.h"
#include "config/ExplorerInfo.h"

// Fills the limits from the settings record, then filters the name map into the network list,
// which stays empty when no network qualifies.
CaptureSettings MakeCaptureSettings(const CCfgWardline& settings, const ApplicationState::NameMap& networks,
                                    const std::filesystem::path& folder)
{
    CaptureSettings copy;
    copy.m_Folder = folder;
    copy.m_Limits.m_FixedLength = settings.IsFixedLengthCaptureFile();
    const std::int32_t size = settings.GetCaptureFileSize();
    // Tested before the cast: -1 converted to unsigned would become a limit of 4294967295 instead
    // of 0.
    copy.m_Limits.m_SizeLimit = size > 0 ? static_cast<std::uint32_t>(size) : 0;
    copy.m_Limits.m_SnapLength = settings.GetMaxPacketSize();
    for (const auto& [name, item] : networks) {
        // A map entry may hold no item, or an item without a network record; both are passed over.
        const CCfgNet* network = item != nullptr ? item->GetNetwork() : nullptr;
        if (network == nullptr || !network->IsCaptureEnabled())
            continue;
        std::string address = network->GetAdapterAddress();
        if (address.empty())
            continue;
        copy.m_Networks.push_back({std::move(address), network->GetName()});
    }
    return copy;
}
