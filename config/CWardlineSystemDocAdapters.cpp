// CWardlineSystemDoc: the bindings of networks to adapters and their capture
// switches, as the adapter dialogs and the start-up's adapter matching
// change them.
//
// Each operation stores the changed rows in one transaction, made from
// copies of the records, and changes the records, the network map and the
// tree only once that transaction is committed; a refused store takes it
// back, shows the database-error box and leaves memory as it was.
#include <cstddef>

#include "config/CWardlineSystemDoc.h"
#include "config/StoreTransaction.h"

namespace {

// Stores, in one transaction, a copy of each network with `change` made to
// it (`change(copy, position in the list)`). True when all are stored.
template <class Change>
bool StoreChangedNetworks(CConfig& store, const std::vector<CCfgNet*>& networks, Change change)
{
    return StoreInOneTransaction(store, [&] {
        for (std::size_t i = 0; i < networks.size(); ++i) {
            CCfgNet changed;
            changed.CopyAll(*networks[i]);
            change(changed, i);
            if (!store.SaveNetwork(changed))
                return false;
        }
        return true;
    });
}

} // namespace

ExplorerInfo* CWardlineSystemDoc::CreateNetworkForAdapter(const std::string& name, const std::string& description,
                                                          const std::string& macText, int adapterIndex)
{
    auto record = std::make_unique<CCfgNet>();
    record->SetName(name);
    const std::string key = record->GetName();
    if (key.empty() || m_Services.application->GetNetworkMap().count(key) != 0)
        return nullptr;
    for (const auto& network : m_Networks)
        if (network->GetName() == key)
            return nullptr;
    record->SetDescription(description);
    record->SetAdapterAddress(macText);
    record->SetAdapterIndex(adapterIndex);
    m_Networks.reserve(m_Networks.size() + 1);

    if (!StoreInOneTransaction(*m_Store, [&] { return m_Store->SaveNetwork(*record); })) {
        ShowDatabaseError("CreateNetworkForAdapter");
        return nullptr;
    }
    record->SetNew(false);
    CCfgNet& network = *record;
    m_Networks.push_back(std::move(record));
    // Bound to an adapter of the running monitor: shown as running.
    ExplorerInfo* item = NewItem();
    InsertNetworkNode(network, *item, 1);
    return item;
}

bool CWardlineSystemDoc::AssignAdapter(CCfgNet& network, const std::string& macText, int adapterIndex)
{
    if (FindIn(m_Networks, &network) == nullptr)
        return false;
    const auto bind = [&](CCfgNet& record, std::size_t) {
        record.SetAdapterAddress(macText);
        record.SetAdapterIndex(adapterIndex);
    };
    if (!StoreChangedNetworks(*m_Store, {&network}, bind)) {
        ShowDatabaseError("AssignAdapter");
        return false;
    }
    bind(network, 0);
    return true;
}

bool CWardlineSystemDoc::ReleaseAdapter(CCfgNet& network, StoreErrorBox box)
{
    if (FindIn(m_Networks, &network) == nullptr)
        return false;
    const auto release = [](CCfgNet& record, std::size_t) {
        record.SetAdapterAddress(std::string());
        record.SetAdapterIndex(CCfgNet::kNoAdapter);
    };
    if (!StoreChangedNetworks(*m_Store, {&network}, release)) {
        if (box == StoreErrorBox::Shown)
            ShowDatabaseError("ReleaseAdapter");
        return false;
    }
    release(network, 0);
    return true;
}

bool CWardlineSystemDoc::SetCaptureEnabled(const std::vector<std::pair<CCfgNet*, bool>>& switches)
{
    std::vector<CCfgNet*> networks;
    networks.reserve(switches.size());
    for (const auto& [network, enabled] : switches) {
        if (network == nullptr || FindIn(m_Networks, network) == nullptr)
            return false;
        networks.push_back(network);
    }
    const auto apply = [&switches](CCfgNet& record, std::size_t i) { record.SetCaptureEnabled(switches[i].second); };
    if (!StoreChangedNetworks(*m_Store, networks, apply)) {
        ShowDatabaseError("SetCaptureEnabled");
        return false;
    }
    for (std::size_t i = 0; i < networks.size(); ++i)
        apply(*networks[i], i);
    return true;
}

bool CWardlineSystemDoc::SetAdapterIndex(CCfgNet& network, int adapterIndex)
{
    if (FindIn(m_Networks, &network) == nullptr)
        return false;
    network.SetAdapterIndex(adapterIndex);
    return true;
}
