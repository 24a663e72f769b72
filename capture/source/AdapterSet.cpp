// AdapterSet: opening the adapters, sharing the receive buffers, the event
// table, and capture control over lists of adapters.
#include "capture/source/AdapterSet.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "capture/source/AdapterStateSink.h"
#include "capture/source/Channel.h"
#include "capture/source/RegistryNdis.h"
#include "capture/source/WD_Adapter.h"
#include "foundation/Diagnostics.h"
#include "foundation/IpAddress.h"
#include "foundation/MacAddress.h"
#include "foundation/RunFlags.h"

// Turns a list of device descriptions into open adapters that capture into one shared pool of
// receive buffers. Open builds the adapters, ShareBuffers cuts the global positions 0 to
// m_TotalBufferCount - 1 into one range per adapter, and the channels are opened after that.
// RegisterEvent fills two parallel tables indexed by those positions, and OnEvent reads them to
// find the channel to service. Start, Stop, Pause, Resume and the capture file calls go through
// ForEach, which counts the adapters for which a per-adapter step gave true; each caller decides
// what that count means. m_BuffersShared gates Start, so Open must have succeeded with at least
// one adapter first.
const AdapterList g_AllAdapters;

AdapterSet::AdapterSet(unsigned totalBufferCount)
    : m_TotalBufferCount(totalBufferCount)
{
}

AdapterSet::~AdapterSet()
{
    // Each adapter is stopped before it is closed, and closed before it is deleted. The flags are
    // the set's own: after an earlier Close of the set m_Opened is 0, so the adapters are not
    // closed a second time here.
    for (auto& adapter : m_Adapters) {
        if (m_Running)
            adapter->Stop();
        if (m_Opened)
            adapter->Close();
        adapter.reset();
    }
    m_Adapters.clear();
}

bool AdapterSet::Initialise(RegistryNdis& enumerator)
{
    const bool opened = Open(enumerator);
    // The enumerator is closed whether or not Open succeeded, hence before the result is looked
    // at. The adapters do not need it any longer, as each holds its own copy of its description.
    enumerator.Close();
    if (!opened)
        return false;
    AnnounceAdapters();
    return true;
}

void AdapterSet::AnnounceAdapters()
{
    // The shared pointer keeps the sink alive for the length of the call. With no sink installed
    // the set is simply not announced.
    if (const std::shared_ptr<AdapterStateSink> sink = GetAdapterStateSink())
        sink->OnAdaptersOpened(*this);
}

bool AdapterSet::Initialise()
{
    RegistryNdisLinux enumerator(this);
    return Initialise(enumerator);
}

// Open:
// 1. Not opened, total link speed 0, tables cleared.
// 2. The enumerator collects the devices; failure: "could not open registry".
// 3. No device: "no adapters discovered". More than 31: only the first 31.
// 4. For each device description: a new adapter at the next position; kept
//    (and its link speed counted) when it opens, otherwise dropped (the
//    adapter reports its own failure). Positions count the kept adapters.
// 5. Opened. With at least one adapter the buffers are shared and every
//    channel opened; when they cannot be shared that is reported, no channel
//    is opened and the result is false, so the set never starts.
bool AdapterSet::Open(RegistryNdis& enumerator)
{
    m_Opened = 0;
    m_TotalLinkSpeed = 0;
    m_BuffersShared = false;
    // Both tables get their size here and keep it. Before the first Open they are empty, so
    // RegisterEvent and GetChannel turn down every position.
    m_EventTable.assign(m_TotalBufferCount, nullptr);
    m_ChannelTable.assign(m_TotalBufferCount, nullptr);

    if (!enumerator.Open()) {
        ReportNotification(7, 0, "could not open registry", "AdapterSet", "Open");
        return false;
    }
    int count = enumerator.GetKeyCount();
    if (count <= 0) {
        ReportNotification(3, 0, "no adapters discovered", "AdapterSet", "Open");
        return false;
    }
    if (count > kMaxAdapters) {
        char text[96];
        std::snprintf(text, sizeof text, "Too many adapters (%d); using only the first %d", count, kMaxAdapters);
        ReportNotification(4, 0, text, "AdapterSet", "Open");
        count = kMaxAdapters;
    }

    for (int key = 0; key < count; ++key) {
        const AdapterInfo* description = enumerator.NextDevice();
        if (description == nullptr)
            break;
        // The position is the number of adapters kept so far, so a device that fails to open
        // leaves no gap: if the second of three devices fails, the third is created with position
        // 1 as well, and the kept adapters are numbered 0 and 1.
        std::unique_ptr<Adapter> adapter = CreateAdapter(GetCount(), *description);
        if (!adapter || !adapter->Open())
            continue;
        const std::uint64_t speed = adapter->GetLinkSpeed();
        // The room left below the largest 64-bit value is worked out first, so that the addition
        // cannot wrap; a speed that does not fit adds just the room.
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - m_TotalLinkSpeed;
        m_TotalLinkSpeed += speed < room ? speed : room;
        m_Adapters.push_back(std::move(adapter));
    }

    // Set before the buffers are shared, so that the destructor still closes the adapters when
    // sharing fails. A set without adapters returns true below, but its buffers stay unshared and
    // Start will not set it running.
    m_Opened = 1;
    if (m_Adapters.empty())
        return true;
    if (!ShareBuffers()) {
        ReportNotification(3, 0,
                           "cannot share " + std::to_string(m_TotalBufferCount) + " receive buffers among " +
                               std::to_string(m_Adapters.size()) + " adapters (at least " +
                               std::to_string(kMinimumShare) + " each); capture cannot start",
                           "AdapterSet", "Open");
        return false;
    }
    for (auto& adapter : m_Adapters)
        adapter->OpenChannel();
    return true;
}

bool AdapterSet::Close()
{
    for (auto& adapter : m_Adapters)
        adapter->Close();
    m_Opened = 0;
    // The channels' events are gone; nothing may be serviced any more.
    m_BuffersShared = false;
    // The adapters stay in the set after Close, so GetCount and GetAdapter answer as before; just
    // their table entries go.
    ClearTables();
    return true;
}

void AdapterSet::ClearTables()
{
    // The entries are emptied but the sizes stay, so a position in range now yields a null channel
    // and OnEvent gives false for it.
    std::fill(m_EventTable.begin(), m_EventTable.end(), nullptr);
    std::fill(m_ChannelTable.begin(), m_ChannelTable.end(), nullptr);
}

std::unique_ptr<Adapter> AdapterSet::CreateAdapter(int position, const AdapterInfo& description)
{
    // The description is const and comes from the enumerator, so the number is written into a
    // copy.
    AdapterInfo numbered = description;
    numbered.m_InterfaceNumber = position;
    return std::make_unique<WD_Adapter>(this, numbered);
}

// Works in two steps: a proportional share rounded down and raised to the minimum, then
// single-buffer corrections until the sum is exact. With 48 buffers and speeds of 1 Gb/s and 100
// Mb/s the first step gives 43 and 4, together 47, and the correction makes it 43 and 5. With 10
// Gb/s and 10 Mb/s it gives 47 and 0, the 0 is raised to 2, and one buffer is taken back from the
// first: 46 and 2.
bool AdapterSet::ComputeBufferShares(const std::vector<std::uint64_t>& linkSpeeds, unsigned totalBuffers,
                                     std::vector<unsigned>* shares)
{
    shares->clear();
    const std::size_t n = linkSpeeds.size();
    // The product is formed in 64 bits. For 48 buffers the limit is 24 adapters; 25 would need 50.
    if (n == 0 || totalBuffers < std::uint64_t{kMinimumShare} * n)
        return false;

    // Exact integer arithmetic: 31 speeds of up to 2^64 - 1 sum to less than
    // 2^69, and a speed times the buffer count to less than 2^96.
    unsigned __int128 totalSpeed = 0;
    for (const std::uint64_t speed : linkSpeeds)
        totalSpeed += speed;

    shares->resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned share;
        if (totalSpeed == 0)
            share = totalBuffers / static_cast<unsigned>(n); // no adapter reports a speed: equal shares
        else
            share = static_cast<unsigned>(static_cast<unsigned __int128>(linkSpeeds[i]) * totalBuffers / totalSpeed);
        (*shares)[i] = share < kMinimumShare ? kMinimumShare : share;
    }

    // Bring the sum to the buffer count one buffer at a time: take from the
    // first largest share, or give to the first smallest.
    for (;;) {
        // Each pass recounts and moves the sum one step towards the total, so the loop ends. The
        // strict comparisons let the earliest adapter win a tie: five adapters without a speed
        // start at 9 of 48 buffers each and end at 10, 10, 10, 9, 9.
        std::uint64_t sum = 0;
        std::size_t smallest = 0;
        std::size_t largest = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sum += (*shares)[i];
            if ((*shares)[i] < (*shares)[smallest])
                smallest = i;
            if ((*shares)[i] > (*shares)[largest])
                largest = i;
        }
        if (sum == totalBuffers)
            return true;
        if (sum > totalBuffers) {
            // Keeps a share from falling below the minimum. The check on entry already ensures
            // that shares all at the minimum cannot sum to more than the total.
            if ((*shares)[largest] <= kMinimumShare) {
                shares->clear();
                return false;
            }
            --(*shares)[largest];
        } else {
            ++(*shares)[smallest];
        }
    }
}

bool AdapterSet::ShareBuffers()
{
    std::vector<std::uint64_t> speeds;
    speeds.reserve(m_Adapters.size());
    for (const auto& adapter : m_Adapters)
        speeds.push_back(adapter->GetLinkSpeed());

    std::vector<unsigned> shares;
    m_BuffersShared = ComputeBufferShares(speeds, m_TotalBufferCount, &shares);
    if (!m_BuffersShared)
        return false;

    // The ranges follow each other without gap or overlap, and because the shares sum to the total
    // they fill the tables exactly. Shares of 43 and 5 give positions 0 to 42 and 43 to 47.
    int first = 0;
    for (std::size_t i = 0; i < m_Adapters.size(); ++i) {
        m_Adapters[i]->SetBufferRange(first, shares[i]);
        first += static_cast<int>(shares[i]);
    }
    return true;
}

// The call through the member pointer is still virtual, so an overridden step is the one that
// runs. A position listed twice is run and counted twice, and one outside the set counts as a
// failure.
int AdapterSet::ForEach(AdapterOperation operation, const AdapterList& list)
{
    int succeeded = 0;
    if (list.empty()) {
        for (int index = 0; index < GetCount(); ++index)
            succeeded += (this->*operation)(index) ? 1 : 0;
    } else {
        for (const std::uint16_t index : list)
            succeeded += (this->*operation)(index) ? 1 : 0;
    }
    return succeeded;
}

bool AdapterSet::Start(const AdapterList& list)
{
    // Without buffers an adapter would "run" without ever receiving.
    if (!m_BuffersShared)
        return m_Running != 0;
    if (ForEach(&AdapterSet::StartAdapter, list) > 0)
        m_Running = 1;
    return m_Running != 0;
}

bool AdapterSet::Stop(const AdapterList& list)
{
    // Success is measured against the number of positions named, so one failure, or one position
    // outside the set, leaves m_Running as it was. Adapters that were not running count as
    // stopped.
    const int named = list.empty() ? GetCount() : static_cast<int>(list.size());
    if (ForEach(&AdapterSet::StopAdapter, list) == named)
        m_Running = 0;
    return m_Running == 0;
}

bool AdapterSet::Pause(const AdapterList& list)
{
    const bool paused = ForEach(&AdapterSet::PauseAdapter, list) > 0;
    // The list is compared with the set by length alone, so callers should name each position
    // once. In a set of three, pausing positions 0 and 1 leaves the flag untouched.
    if (paused && (list.empty() || static_cast<int>(list.size()) == GetCount()))
        g_RunFlags.m_CaptureActive.store(false);
    return paused;
}

bool AdapterSet::Resume(const AdapterList& list)
{
    const bool resumed = ForEach(&AdapterSet::ResumeAdapter, list) > 0;
    if (resumed && (list.empty() || static_cast<int>(list.size()) == GetCount()))
        g_RunFlags.m_CaptureActive.store(true);
    return resumed;
}

bool AdapterSet::AfterStop(const AdapterList& list)
{
    return ForEach(&AdapterSet::AfterStopAdapter, list) > 0;
}

bool AdapterSet::OpenDumps(const AdapterList& list)
{
    return ForEach(&AdapterSet::OpenDumpAdapter, list) > 0;
}

bool AdapterSet::CloseDumps(const AdapterList& list)
{
    return ForEach(&AdapterSet::CloseDumpAdapter, list) > 0;
}

bool AdapterSet::StartAdapter(int index)
{
    Adapter* adapter = GetAdapter(index);
    if (adapter == nullptr)
        return false;
    // A running adapter counts as started without being touched. Any other state, paused included,
    // leads to a full Start rather than a Resume.
    return adapter->GetState() != AdapterInfo::StateRunning ? adapter->Start() : true;
}

bool AdapterSet::StopAdapter(int index)
{
    Adapter* adapter = GetAdapter(index);
    if (adapter == nullptr)
        return false;
    return adapter->GetState() == AdapterInfo::StateRunning ? adapter->Stop() : true;
}

bool AdapterSet::PauseAdapter(int index)
{
    Adapter* adapter = GetAdapter(index);
    if (adapter == nullptr)
        return false;
    // An adapter that is not running gives true without a call, so Pause counts it among the
    // successes.
    return adapter->GetState() == AdapterInfo::StateRunning ? adapter->Pause() : true;
}

bool AdapterSet::ResumeAdapter(int index)
{
    Adapter* adapter = GetAdapter(index);
    if (adapter == nullptr)
        return false;
    return adapter->GetState() == AdapterInfo::StatePaused ? adapter->Resume() : true;
}

bool AdapterSet::AfterStopAdapter(int index)
{
    Adapter* adapter = GetAdapter(index);
    return adapter != nullptr && adapter->AfterStop();
}

bool AdapterSet::OpenDumpAdapter(int index)
{
    Adapter* adapter = GetAdapter(index);
    if (adapter == nullptr || adapter->GetState() != AdapterInfo::StateRunning)
        return false;
    // Network names that differ only in characters the file name replaces
    // give two adapters one file: the file stays with the adapter that
    // writes it, so that two writers never interleave their records in it.
    const std::filesystem::path path = PacketDump::PathFor(m_CaptureSettings, *adapter);
    // An empty path skips the search and leaves the answer to Adapter::OpenDump. The adapter's own
    // channel is passed over, so its own open file is not taken for another writer's. Between two
    // adapters with the same path, the one that opened its file first keeps it.
    for (int other = 0; !path.empty() && other < GetCount(); ++other) {
        const Channel* channel = other != index ? GetAdapter(other)->GetChannel() : nullptr;
        const PacketDump* dump = channel != nullptr ? channel->GetDump() : nullptr;
        if (dump != nullptr && dump->IsOpen() && dump->GetPath() == path) {
            ReportNotification(4, 0, "capture file already written for another adapter: " + path.string(),
                               "AdapterSet", "OpenDumpAdapter");
            return false;
        }
    }
    return adapter->OpenDump(m_CaptureSettings);
}

bool AdapterSet::CloseDumpAdapter(int index)
{
    Adapter* adapter = GetAdapter(index);
    // Unlike opening, closing does not ask for a running adapter, so a file can still be closed
    // after its adapter has stopped.
    return adapter != nullptr && adapter->CloseDump();
}

bool AdapterSet::RegisterEvent(Channel* channel, platform::PacketEvent event, int /*bufferIndex*/,
                               int globalPosition)
{
    // One check serves both tables because they are always sized together. Registering a position
    // again replaces its earlier entry.
    if (globalPosition < 0 || static_cast<std::size_t>(globalPosition) >= m_ChannelTable.size())
        return false;
    m_ChannelTable[static_cast<std::size_t>(globalPosition)] = channel;
    m_EventTable[static_cast<std::size_t>(globalPosition)] = event;
    return true;
}

bool AdapterSet::OnEvent(int globalPosition)
{
    Channel* channel = GetChannel(globalPosition);
    if (channel == nullptr || !channel->IsReceiveChannel())
        return false;
    // The position selects a channel, not a buffer: ServiceBuffers is not told which position was
    // signalled. ServiceBuffers belongs to RecvChannel, hence the cast, and a channel of another
    // type gives false.
    auto* receiver = dynamic_cast<RecvChannel*>(channel);
    return receiver != nullptr && receiver->ServiceBuffers();
}

Channel* AdapterSet::GetChannel(int globalPosition) const
{
    if (globalPosition < 0 || static_cast<std::size_t>(globalPosition) >= m_ChannelTable.size())
        return nullptr;
    return m_ChannelTable[static_cast<std::size_t>(globalPosition)];
}

Adapter* AdapterSet::GetAdapter(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    // The set keeps ownership; the pointer is good until the set is destroyed.
    return m_Adapters[static_cast<std::size_t>(index)].get();
}

bool AdapterSet::IsOwnMacAddress(const MacAddress& address, const Adapter* except) const
{
    for (const auto& adapter : m_Adapters) {
        // Passing false makes the adapter answer for itself alone. With true it would put the
        // question back to this set. A null `except` leaves no adapter out.
        if (adapter.get() != except && adapter->IsOwnMacAddress(address, false))
            return true;
    }
    return false;
}

bool AdapterSet::IsOwnIpAddress(const IpAddress& address, const Adapter* except) const
{
    for (const auto& adapter : m_Adapters) {
        if (adapter.get() != except && adapter->IsOwnIpAddress(address, false))
            return true;
    }
    return false;
}

// --- AdapterInfoSet -------------------------------------------------------

AdapterInfoSet::AdapterInfoSet(const AdapterSet& set)
{
    m_Infos.reserve(static_cast<std::size_t>(set.GetCount()));
    // Each info is copied, so the snapshot stays usable when the adapters change or are deleted.
    for (int index = 0; index < set.GetCount(); ++index)
        m_Infos.push_back(set.GetAdapter(index)->GetInfo());
}

AdapterInfoSet::AdapterInfoSet(const Adapter& adapter)
{
    m_Infos.push_back(adapter.GetInfo());
}

const AdapterInfo* AdapterInfoSet::GetInfo(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_Infos.size())
        return nullptr;
    // Points into the snapshot, so it must not be used after the snapshot is gone.
    return &m_Infos[static_cast<std::size_t>(index)];
}
