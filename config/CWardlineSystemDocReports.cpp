// CWardlineSystemDoc: editing operations on reports.
//
// A report's row and the membership bits it gives devices and networks are
// written in one transaction; memory takes the new id and bits only once
// that transaction is committed, and a failure leaves store and memory as
// they were.
#include "config/CWardlineSystemDoc.h"

#include <algorithm>

#include "config/StoreTransaction.h"
#include "resources/StringTable.h"

namespace {

constexpr unsigned kStringNameInUse = 206;

// Membership bits changed in memory while a save is under way, so that a
// failed save can put them back.
class MembershipUndo {
public:
    void Remember(CCfgDevice* device, bool was) { m_Devices.emplace_back(device, was); }
    void Remember(CCfgNet* network, bool was) { m_Networks.emplace_back(network, was); }
    void Restore(int reportId)
    {
        for (auto& [device, was] : m_Devices)
            device->SetReportMember(reportId, was);
        for (auto& [network, was] : m_Networks)
            network->SetReportMember(reportId, was);
    }

private:
    std::vector<std::pair<CCfgDevice*, bool>> m_Devices;
    std::vector<std::pair<CCfgNet*, bool>> m_Networks;
};

} // namespace

bool CWardlineSystemDoc::SaveReport(CCfgReport& report, const std::optional<std::string>& oldName)
{
    // Only a report of the list is saved here (a new one goes through
    // SaveNewReport, which puts it in the list).
    if (FindIn(m_Reports, &report) == nullptr)
        return false;
    const std::string name = report.GetName();
    const bool nameTaken = std::any_of(m_Reports.begin(), m_Reports.end(), [&](const std::unique_ptr<CCfgReport>& r) {
        return r.get() != &report && r->GetName() == name;
    });
    if (name.empty() || nameTaken) {
        m_Services.messages->ShowMessage(LoadResourceString(kStringNameInUse));
        return false;
    }

    StoreTransaction transaction(*m_Store);
    if (!transaction.IsOpen() || !m_Store->SaveReport(report, oldName)) {
        transaction.Rollback();
        ShowDatabaseError("SaveReport");
        return false;
    }
    const int reportId = m_Store->FindReportId(name);
    if (reportId == 0) {
        transaction.Rollback();
        ShowDatabaseError("SaveReport");
        return false;
    }

    MembershipUndo undo;
    if (report.GetContent() != CCfgReport::CONTENT_ALL_DATA) {
        // A report of selected items records them as bits; an id past the
        // last bit could record none of them.
        if (!ReportMembership::IsValidId(reportId)) {
            transaction.Rollback();
            m_Services.messages->ShowDatabaseError(kStringDatabaseError,
                                                   "Report " + std::to_string(reportId) +
                                                       " has no membership bit (only reports 1 to " +
                                                       std::to_string(ReportMembership::kMaxReportId) +
                                                       " have one), so it cannot list items",
                                                   "SaveReport");
            return false;
        }
        const std::vector<ExplorerInfo*>& selected = report.GetItemList();
        auto isSelected = [&selected](const ExplorerInfo* item) {
            return std::find(selected.begin(), selected.end(), item) != selected.end();
        };
        bool saved = true;
        for (const auto& [deviceName, item] : m_Services.application->GetDeviceMap()) {
            CCfgDevice* device = item != nullptr ? item->GetDevice() : nullptr;
            if (device == nullptr)
                continue;
            const bool was = device->IsReportMember(reportId);
            const bool member = isSelected(item);
            if (was == member)
                continue;
            undo.Remember(device, was);
            device->SetReportMember(reportId, member);
            // A device never stored keeps its bit until it is saved.
            if (!device->IsNew() && !m_Store->SaveDevice(*device)) {
                saved = false;
                break;
            }
        }
        for (auto it = m_Services.application->GetNetworkMap().begin();
             saved && it != m_Services.application->GetNetworkMap().end(); ++it) {
            CCfgNet* network = it->second != nullptr ? it->second->GetNetwork() : nullptr;
            if (network == nullptr)
                continue;
            const bool was = network->IsReportMember(reportId);
            const bool member = isSelected(it->second);
            if (was == member)
                continue;
            undo.Remember(network, was);
            network->SetReportMember(reportId, member);
            if (!network->IsNew() && !m_Store->SaveNetwork(*network))
                saved = false;
        }
        if (!saved) {
            undo.Restore(reportId);
            transaction.Rollback();
            ShowDatabaseError("SaveReport");
            return false;
        }
    }
    if (!transaction.Commit()) {
        undo.Restore(reportId);
        transaction.Rollback();
        ShowDatabaseError("SaveReport");
        return false;
    }
    report.SetId(reportId);
    report.SetNew(false);
    return true;
}

CCfgReport* CWardlineSystemDoc::SaveNewReport(std::unique_ptr<CCfgReport> report)
{
    if (!report)
        return nullptr;
    CCfgReport& record = *report;
    // In the list while it is saved (SaveReport works on listed reports);
    // out again when the store refuses it.
    m_Reports.push_back(std::move(report));
    if (!SaveReport(record)) {
        TakeFrom(m_Reports, &record);
        return nullptr;
    }
    return &record;
}

bool CWardlineSystemDoc::DeleteReport(CCfgReport& report)
{
    const std::string name = report.GetName();

    StoreTransaction transaction(*m_Store);
    if (!transaction.IsOpen()) {
        transaction.Rollback();
        ShowDatabaseError("DeleteReport");
        return false;
    }
    const int reportId = m_Store->FindReportId(name);
    if (!m_Store->DeleteReport(name) || !transaction.Commit()) {
        transaction.Rollback();
        ShowDatabaseError("DeleteReport");
        return false;
    }

    // The store cleared the report's bit in every device and network row;
    // the records in memory lose it too.
    for (const auto& device : m_Devices)
        device->SetReportMember(reportId, false);
    for (const auto& network : m_Networks)
        network->SetReportMember(reportId, false);
    TakeFrom(m_Reports, &report);
    return true;
}
