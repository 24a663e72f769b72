// PartnersReplay: the partners of one station through the monitor thread.
#include "tools/replay/PartnersReplay.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "capture/accounting/Tuple.h"
#include "capture/hosts/HostAddress.h"
#include "foundation/IpAddress.h"
#include "foundation/IpxAddress.h"
#include "foundation/MacAddress.h"
#include "monitor/ConversationReplyMirror.h"
#include "monitor/MonitorActionMessage.h"
#include "monitor/MonitorConversation.h"
#include "monitor/MonitorConversationReply.h"
#include "tools/replay/ReplayMode.h"

namespace replay {
namespace {

// The address texts of a partner: the one it is shown by (IPv4, else MAC,
// else IPX) and the next one it has (the MAC after the IPv4 address, the IPX
// after the MAC). Partners are told apart by every address they have, so two
// of them may share the first text: an ARP request to the broadcast MAC
// that asks for a station is one partner, the station itself another.
struct PartnerTexts {
    std::string m_Name;
    std::string m_Qualifier;
};

PartnerTexts TextsOf(const HostAddress* host)
{
    std::vector<std::string> texts;
    if (host != nullptr) {
        if (host->HasIp())
            texts.push_back(host->GetIp()->FormatAddress());
        if (host->HasMac())
            texts.push_back(host->GetMac()->FormatAddress());
        if (host->HasIpx())
            texts.push_back(host->GetIpx()->FormatAddress());
    }
    texts.resize(std::max<std::size_t>(texts.size(), 2));
    return {texts[0], texts[1]};
}

} // namespace

std::unique_ptr<MonitorConversation> MakePartnersQuery(std::unique_ptr<Tuple> station, const DataSetClock& clock,
                                                       std::uint64_t identifier, bool deltas)
{
    const std::uint32_t flags =
        MonitorConversation::kBidirectional | (deltas ? MonitorConversation::kDeltaReplies : 0u);
    auto query = std::make_unique<MonitorConversation>(identifier, 3, 2, MonitorData::TARGET_TOTAL,
                                                       MonitorData::DATA_CUMULATIVE, flags,
                                                       TimeSpan(1, TimeUnitSeconds), 0, clock);
    if (!station || !query->AddSelection(std::move(station)) || query->IsDynamic() || !query->SelectDiscrete())
        return nullptr;
    return query;
}

void WritePartners(const MonitorConversationReply* reply, std::ostream& out)
{
    out << kPartnersHeader << '\n';
    const ConversationArray* rows = reply != nullptr ? reply->GetArray() : nullptr;
    if (rows == nullptr)
        return;
    std::vector<std::pair<const ConversationItem*, PartnerTexts>> partners;
    std::map<std::string, int> shown;
    for (std::size_t r = 0; r < rows->GetSize(); ++r) {
        const ConversationList* list = rows->GetAt(r)->GetList();
        std::size_t position = 0;
        while (const ConversationItem* item = list != nullptr ? list->GetNext(position) : nullptr) {
            partners.emplace_back(item, TextsOf(item->GetAddress()));
            ++shown[partners.back().second.m_Name];
        }
    }
    for (const auto& [item, texts] : partners) {
        std::string partner = texts.m_Name;
        if (shown[texts.m_Name] > 1 && !texts.m_Qualifier.empty())
            partner += " (" + texts.m_Qualifier + ")";
        out << CsvField(partner) << ',' << item->m_Primary.GetPackets() << ',' << item->m_Primary.GetOctets() << ','
            << item->m_Secondary.GetPackets() << ',' << item->m_Secondary.GetOctets() << '\n';
    }
}

bool RunPartnersReplay(const std::string& path, std::unique_ptr<Tuple> station, PartnersReplayResult& result)
{
    MonitorReplayOptions options;
    options.m_Path = path;
    // Past the next whole second after the last frame: the update there
    // holds every frame.
    options.m_AdvanceAfterEnd = TimeSpan(1'500, TimeUnitMilliseconds);
    options.m_MakeRequests = [&station](const DataSetClock& clock) {
        std::vector<std::unique_ptr<ThreadMessage>> requests;
        if (std::unique_ptr<MonitorConversation> query = MakePartnersQuery(std::move(station), clock, 1, true))
            requests.push_back(std::make_unique<MonitorConversationRequestMessage>(std::move(query), false, true));
        return requests;
    };
    // The partners are kept here as the updates change them.
    ConversationReplyMirror rows;
    options.m_OnReply = [&result, &rows](ThreadMessage& message) {
        if (message.m_Number != WM_Conversation_Initialize && message.m_Number != WM_Conversation_Update)
            return;
        auto* carrier = dynamic_cast<MonitorActionReplyMessage*>(&message);
        std::unique_ptr<MonitorActionReply> reply = carrier != nullptr ? carrier->TakeReply() : nullptr;
        if (auto* partners = dynamic_cast<MonitorConversationReply*>(reply.get())) {
            reply.release();
            rows.Take(*partners);
            result.m_LastReply.reset(partners);
        }
    };
    const bool replayed = RunMonitorReplay(options, result.m_Replay);
    // The last reply shows every partner kept.
    if (result.m_LastReply && result.m_LastReply->GetSequence() != 0) {
        std::unique_ptr<ConversationArray> kept = rows.TakeRows();
        result.m_LastReply->SetArray(kept ? std::move(kept) : std::make_unique<ConversationArray>());
        result.m_LastReply->SetSequence(0, false);
    }
    return replayed;
}

} // namespace replay
