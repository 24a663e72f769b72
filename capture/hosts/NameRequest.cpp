// Host-name look-ups: requests, the request tables and the socket interface
// with its worker threads.
#include "capture/hosts/NameRequest.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "foundation/Diagnostics.h"
#include "foundation/KV_Thread.h"
#include "foundation/TimeSpan.h"

WinSockIf g_WinSockIf(true);

namespace {

// The threads that run look-ups: a few, started as they are first needed
// and kept for the life of the process, never one per look-up. A job is one
// resolver call and the posting of its reply; jobs run in the order given.
// Never destroyed: a worker may still sit in the resolver when the program
// ends.
class LookupWorkers {
public:
    static constexpr int kWorkers = WinSockIf::kWorkerThreads;

    static LookupWorkers& Instance()
    {
        static LookupWorkers* const workers = new LookupWorkers;
        return *workers;
    }

    // Queues the job and wakes or starts a worker for it. Throws (and keeps
    // nothing) when no worker runs and none can be started.
    void Run(std::function<void()> job)
    {
        std::unique_lock lock(m_Lock);
        m_Jobs.push_back(std::move(job));
        if (static_cast<int>(m_Jobs.size()) > m_Idle && m_Threads < kWorkers) {
            try {
                std::thread([this] { Work(); }).detach();
                ++m_Threads;
                return;
            } catch (const std::system_error&) {
                if (m_Threads == 0) {
                    m_Jobs.pop_back();
                    throw;
                }
                // The workers there are take it in turn.
            }
        }
        m_Ready.notify_one();
    }

private:
    void Work()
    {
        std::unique_lock lock(m_Lock);
        for (;;) {
            ++m_Idle;
            m_Ready.wait(lock, [this] { return !m_Jobs.empty(); });
            --m_Idle;
            std::function<void()> job = std::move(m_Jobs.front());
            m_Jobs.pop_front();
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
        }
    }

    std::mutex m_Lock;
    std::condition_variable m_Ready;
    std::deque<std::function<void()>> m_Jobs;
    int m_Threads = 0;
    int m_Idle = 0;
};

void RouteIpNameReply(KV_Thread& owner, std::uintptr_t wParam, std::intptr_t lParam)
{
    auto* target = dynamic_cast<IpNameReplyTarget*>(&owner);
    if (target == nullptr)
        return;
    try {
        target->OnIpNameReply(wParam, lParam);
    } catch (const std::bad_alloc&) {
        // One reply lost; the look-up times out and is tried again.
    }
}

} // namespace

void RegisterIpNameReply()
{
    ThreadWindow::RegisterMessage(WM_NameTable_IpNameReply, "WM_NameTable_IpNameReply", &RouteIpNameReply);
}

std::atomic<int> WinSockIf::s_ActiveWorkers{0};

namespace {

constexpr bool IsAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

Timestamp Later(const Timestamp& now, std::int64_t milliseconds)
{
    return Timestamp(now, TimeSpan(milliseconds, TimeUnitMilliseconds));
}

} // namespace

// ---------------------------------------------------------------------------
// Names

bool IsValidHostName(std::string_view text)
{
    if (text.empty() || !IsAsciiAlnum(static_cast<unsigned char>(text.front())))
        return false;
    if (text.size() <= 15)
        return std::none_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
    if (text.size() > 253)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return IsAsciiAlnum(u) || c == '-' || c == '.' || c == '_';
    });
}

std::string CleanHostName(std::string_view text)
{
    static constexpr std::string_view kSeparators = "/\\,;:|\"'<>*?` ";
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            continue;
        clean.push_back(kSeparators.find(c) != std::string_view::npos ? '_' : c);
    }
    return clean;
}

// ---------------------------------------------------------------------------
// Requests

NameRequest::NameRequest(NameEntry* entry)
    : m_Entry(entry)
{
}

NameRequest::~NameRequest() = default;

IpNameRequest::IpNameRequest(NameEntry* entry)
    : NameRequest(entry)
{
    m_Result = std::make_shared<HostNames>();
}

void NameRetryTable::Add(std::unique_ptr<NameRequest> request)
{
    if (request)
        m_Requests.push_back(std::move(request));
}

std::deque<std::unique_ptr<NameRequest>> NameRetryTable::TakeDue(const Timestamp& now)
{
    std::deque<std::unique_ptr<NameRequest>> due;
    std::deque<std::unique_ptr<NameRequest>> waiting;
    for (std::unique_ptr<NameRequest>& request : m_Requests) {
        // Due when the retry time is not later than now.
        if (request->m_RetryTime.Compare(now) >= 0)
            due.push_back(std::move(request));
        else
            waiting.push_back(std::move(request));
    }
    m_Requests.swap(waiting);
    return due;
}

Timestamp NameRetryTable::GetEarliestRetryTime() const
{
    Timestamp earliest;
    for (const std::unique_ptr<NameRequest>& request : m_Requests)
        if (earliest.IsNull() || request->m_RetryTime < earliest)
            earliest = request->m_RetryTime;
    return earliest;
}

std::size_t NameRetryTable::RemoveEntry(const NameEntry* entry)
{
    const auto before = m_Requests.size();
    std::erase_if(m_Requests, [entry](const std::unique_ptr<NameRequest>& r) { return r->m_Entry == entry; });
    return before - m_Requests.size();
}

// ---------------------------------------------------------------------------
// NameRequestTable

NameRequestTable::NameRequestTable()
    : m_Clock(&GetCurrentTimestamp)
{
}

NameRequestTable::~NameRequestTable()
{
    Clear();
}

void NameRequestTable::Attach(ThreadWindowHandle window)
{
    m_Window = window;
    g_WinSockIf.Attach(window, 0, WM_NameTable_IpNameReply, WinSockIf::kDefaultFamily);
}

void NameRequestTable::SetClock(Clock clock)
{
    m_Clock = clock ? std::move(clock) : Clock(&GetCurrentTimestamp);
}

Timestamp NameRequestTable::Now() const
{
    return m_Clock();
}

const NameRequest* NameRequestTable::FindRequest(std::uint32_t id) const
{
    const auto found = m_Requests.find(id);
    return found != m_Requests.end() ? found->second.get() : nullptr;
}

void NameRequestTable::StartRequest(NameEntry* entry)
{
    if (entry == nullptr)
        return;
    std::unique_ptr<NameRequest> request = CreateRequest(entry);
    entry->SetStatus(NameEntry::StatusLookupPending);
    BeginLookup(std::move(request));
}

bool NameRequestTable::BeginLookup(std::unique_ptr<NameRequest> request)
{
    NameEntry* entry = request->m_Entry;
    request->m_Deadline = Timestamp();
    // Running, queued or waiting for a retry: the next sweep looks at it.
    m_SweepNeeded = true;
    const std::uint32_t id = StartLookup(*request);
    if (id != 0) {
        request->m_LookupId = id;
        entry->SetStatus(NameEntry::StatusLookupInProgress);
        m_Requests[id] = std::move(request);
        return true;
    }

    request->m_LookupId = 0;
    entry->SetStatus(NameEntry::StatusLookupFailed);
    const int error = g_WinSockIf.GetLastError();
    switch (error) {
    case 0:
    case WSAEWOULDBLOCK:
    case WSAEINPROGRESS:
    case WSAENETDOWN:
        request->m_RetryTime = Later(Now(), kStartRetryDelayMs);
        m_RetryTable.Add(std::move(request));
        return false;
    case WSANOTINITIALISED:
        ReportNotification(7, 0, "WSANOTINITIALISED: WSAStartup() not run or was not successful",
                           "NameRequestTable", "Insert");
        return false;
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "unexpected WSAGetLastError() return: %d", error);
        ReportNotification(7, 0, text, "NameRequestTable", "Insert");
        return false;
    }
    }
}

NameEntry* NameRequestTable::OnReply(std::uint32_t id, std::uint32_t resultWord)
{
    const auto found = m_Requests.find(id);
    if (found == m_Requests.end() || !found->second || found->second->m_Entry == nullptr)
        return nullptr;
    std::unique_ptr<NameRequest> request = std::move(found->second);
    m_Requests.erase(found);
    NameEntry* entry = request->m_Entry;
    // Finishing lets a queued look-up start, and a retry may be scheduled.
    m_SweepNeeded = true;

    // Whatever happens below, the socket interface forgets the look-up and
    // starts the next queued one.
    struct FinishLookup {
        std::uint32_t id;
        ~FinishLookup() { g_WinSockIf.Finish(id); }
    } finish{id};

    bool retry = false;
    if (NameEntry::CheckError(resultWord, retry)) {
        entry->SetStatus(NameEntry::StatusResolved);
        OnResolved(*request);
        return entry;
    }
    entry->SetStatus(NameEntry::StatusLookupFailed);
    if (retry) {
        request->m_LookupId = 0;
        request->m_Deadline = Timestamp();
        request->m_RetryTime = Later(Now(), kReplyRetryDelayMs);
        m_RetryTable.Add(std::move(request));
    }
    return entry;
}

void NameRequestTable::ExpireRequests(const Timestamp& now)
{
    // The same comparison as below: a sweep is skipped only when it would
    // find nothing due.
    if (!m_SweepNeeded && g_WinSockIf.GetQueuedCount() == 0 &&
        (m_NextSweep.IsNull() || m_NextSweep.Compare(now) < 0))
        return;
    bool failed = false;
    std::deque<std::unique_ptr<NameRequest>> due;
    try {
        // Time out look-ups that ran too long. A look-up gets its deadline
        // when a sweep first sees it running (not while it waits in the
        // queue of the socket interface).
        for (auto it = m_Requests.begin(); it != m_Requests.end();) {
            NameRequest& request = *it->second;
            if (request.m_Deadline.IsNull()) {
                if (g_WinSockIf.IsRunning(request.m_LookupId))
                    request.m_Deadline = Later(now, kLookupTimeoutMs);
                ++it;
                continue;
            }
            if (request.m_Deadline.Compare(now) < 0) {
                ++it;
                continue;
            }
            request.m_Entry->SetStatus(NameEntry::StatusLookupTimedOut);
            if (CancelLookup(request))
                it = m_Requests.erase(it);
            else
                ++it;
        }

        // Only what is due now: a retry that fails again waits for a later
        // sweep, whatever the clock says.
        due = m_RetryTable.TakeDue(now);
        while (!due.empty()) {
            std::unique_ptr<NameRequest> request = std::move(due.front());
            due.pop_front();
            BeginLookup(std::move(request));
        }
    } catch (const std::bad_alloc&) {
        // This pass stops; what it did not reach waits for the next tick.
        for (std::unique_ptr<NameRequest>& request : due)
            if (request)
                m_RetryTable.Add(std::move(request));
        failed = true;
    }
    g_WinSockIf.ServeQueueIfAllowed();
    PlanNextSweep(failed);
}

void NameRequestTable::PlanNextSweep(bool again)
{
    bool waiting = false;
    Timestamp next = m_RetryTable.GetEarliestRetryTime();
    for (const auto& [id, request] : m_Requests) {
        if (request->m_Deadline.IsNull())
            waiting = true; // queued, or started after the loop above
        else if (next.IsNull() || request->m_Deadline < next)
            next = request->m_Deadline;
    }
    m_SweepNeeded = waiting || again;
    m_NextSweep = next;
}

void NameRequestTable::Clear()
{
    g_WinSockIf.CancelAll(true);
    m_RetryTable.RemoveAll();
    m_Requests.clear();
    m_SweepNeeded = false;
    m_NextSweep = Timestamp();
}

void NameRequestTable::ForgetEntry(const NameEntry* entry)
{
    for (auto it = m_Requests.begin(); it != m_Requests.end();) {
        if (it->second->m_Entry == entry) {
            CancelLookup(*it->second);
            it = m_Requests.erase(it);
        } else {
            ++it;
        }
    }
    m_RetryTable.RemoveEntry(entry);
}

// ---------------------------------------------------------------------------
// IpNameRequestTable

std::unique_ptr<NameRequest> IpNameRequestTable::CreateRequest(NameEntry* entry)
{
    return std::make_unique<IpNameRequest>(entry);
}

std::uint32_t IpNameRequestTable::StartLookup(NameRequest& request)
{
    // A fresh slot for every look-up: an abandoned worker keeps writing only
    // into its own.
    request.m_Result = std::make_shared<HostNames>();
    return g_WinSockIf.Lookup(request.m_Entry->GetAddressBytes(), request.m_Entry->GetAddressLength(),
                              request.m_Result);
}

void IpNameRequestTable::OnResolved(NameRequest& request)
{
    if (!request.m_Result)
        return;
    const HostNames& found = *request.m_Result;
    NameEntry& entry = *request.m_Entry;

    const std::string official = CleanHostName(found.m_OfficialName);
    const bool officialAccepted = IsValidHostName(official);
    if (officialAccepted)
        entry.SetName(official, 0);
    std::string firstAlias;
    bool aliasAccepted = false;
    for (const std::string& alias : found.m_Aliases) {
        std::string clean = CleanHostName(alias);
        if (!IsValidHostName(clean))
            continue;
        entry.AddAlias(clean);
        if (!aliasAccepted) {
            firstAlias = std::move(clean);
            aliasAccepted = true;
        }
    }
    if (!officialAccepted && aliasAccepted)
        entry.SetName(firstAlias, 0);
}

bool IpNameRequestTable::CancelLookup(NameRequest& request)
{
    if (request.m_LookupId == 0)
        return false;
    return g_WinSockIf.Cancel(request.m_LookupId, true);
}

// ---------------------------------------------------------------------------
// The system resolver

int SocketErrorOfLookup(int returnCode, int hostError)
{
    switch (hostError) {
    case HOST_NOT_FOUND:
        return WSAHOST_NOT_FOUND;
    case TRY_AGAIN:
        return WSATRY_AGAIN;
    case NO_RECOVERY:
        return WSANO_RECOVERY;
    case NO_DATA:
        return WSANO_DATA;
    default:
        break;
    }
    // NETDB_INTERNAL (or nothing said): the return code tells.
    switch (returnCode) {
    case ERANGE:
        return WSAENOBUFS;
    case EAGAIN:
    case ETIMEDOUT:
    case ECONNREFUSED:
        return WSATRY_AGAIN;
    default:
        return WSANO_RECOVERY;
    }
}

int ResolveHostAddress(std::span<const std::uint8_t> address, int family, HostNames& names)
{
    names = HostNames{};
    if (address.empty())
        return WSAEFAULT;
    std::vector<char> buffer(1024);
    hostent entry{};
    hostent* result = nullptr;
    int rc = 0;
    int hostError = 0;
    for (;;) {
        hostError = 0;
        rc = ::gethostbyaddr_r(address.data(), static_cast<socklen_t>(address.size()), family, &entry, buffer.data(),
                               buffer.size(), &result, &hostError);
        if (rc == ERANGE && buffer.size() < 65536) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0)
            result = nullptr;
        break;
    }
    if (result == nullptr)
        return SocketErrorOfLookup(rc, hostError);

    // Accept the answer only when it lists the address asked about; an
    // answer about another address says nothing a later try would change.
    const std::size_t compared = std::min<std::size_t>(address.size(), 4);
    bool listed = false;
    if (result->h_addr_list != nullptr && result->h_length >= static_cast<int>(compared)) {
        for (char** listedAddress = result->h_addr_list; *listedAddress != nullptr; ++listedAddress)
            if (std::memcmp(*listedAddress, address.data(), compared) == 0)
                listed = true;
    }
    if (!listed)
        return WSANO_DATA;

    if (result->h_name != nullptr)
        names.m_OfficialName = result->h_name;
    if (result->h_aliases != nullptr)
        for (char** alias = result->h_aliases; *alias != nullptr; ++alias)
            names.m_Aliases.emplace_back(*alias);
    return 0;
}

// ---------------------------------------------------------------------------
// WinSockIf

WinSockIf::WinSockIf(bool queueingAllowed)
    : m_QueueingAllowed(queueingAllowed)
{
}

WinSockIf::~WinSockIf()
{
    CancelAll(true);
}

void WinSockIf::Attach(ThreadWindowHandle window, int maximum, std::uint32_t message, int family)
{
    RegisterIpNameReply();
    m_Window = window;
    m_Family = family;
    m_Message = message;
    if (maximum != 0)
        m_Maximum = maximum;
}

void WinSockIf::SetResolver(HostResolver resolver)
{
    m_Resolver = std::move(resolver);
}

std::uint32_t WinSockIf::NextId()
{
    ++m_LastId;
    if (m_LastId == 0)
        m_LastId = 1;
    return m_LastId;
}

bool WinSockIf::IsQueued(std::uint32_t id) const
{
    return std::any_of(m_Queue.begin(), m_Queue.end(),
                       [id](const std::unique_ptr<LookupInfo>& lookup) { return lookup->m_Id == id; });
}

std::uint32_t WinSockIf::Lookup(const std::uint8_t* address, int length, std::shared_ptr<HostNames> result)
{
    if (address == nullptr || length <= 0 || length > kMaximumAddressLength || !result) {
        m_LastError = WSAEFAULT;
        return 0;
    }
    const std::uint32_t id = NextId();
    try {
        auto lookup = std::make_unique<LookupInfo>();
        lookup->m_Id = id;
        lookup->m_Window = m_Window;
        lookup->m_Message = m_Message;
        lookup->m_Family = m_Family;
        lookup->m_Address.assign(address, address + length);
        lookup->m_Result = std::move(result);

        if (static_cast<int>(m_Running.size()) < m_Maximum && Start(lookup))
            return id;
        if (m_QueueingAllowed) {
            m_Queue.push_back(std::move(lookup));
            return id;
        }
        m_LastError = WSAEWOULDBLOCK;
        return 0;
    } catch (const std::bad_alloc&) {
        m_LastError = 0;
        return 0;
    }
}

bool WinSockIf::Start(std::unique_ptr<LookupInfo>& lookup)
{
    const std::uint32_t id = lookup->m_Id;
    const auto [slot, inserted] = m_Running.try_emplace(id, std::move(lookup));
    if (!inserted) {
        // An id still running (after a wrap of the counter): the look-up
        // stays with the caller.
        m_LastError = WSAEWOULDBLOCK;
        return false;
    }
    const LookupInfo& info = *slot->second;
    ++s_ActiveWorkers;
    try {
        // The worker gets copies of everything it uses and the shared
        // result slot; it never reaches back into this object.
        LookupWorkers::Instance().Run([id, window = info.m_Window, message = info.m_Message,
                                       family = info.m_Family, address = info.m_Address, result = info.m_Result,
                                       resolver = m_Resolver ? m_Resolver : HostResolver(&ResolveHostAddress)]() {
            int error = WSATRY_AGAIN;
            try {
                error = resolver(address, family, *result);
            } catch (...) {
                error = WSATRY_AGAIN;
            }
            if (error != 0)
                *result = HostNames{};
            const std::uint32_t word = 16u + (static_cast<std::uint32_t>(error & 0xFFFF) << 16);
            // Fails harmlessly when the window's thread has gone.
            PostWindowMessage(window, message, id, static_cast<std::intptr_t>(word));
            --s_ActiveWorkers;
        });
    } catch (const std::exception&) {
        --s_ActiveWorkers;
        lookup = std::move(slot->second);
        m_Running.erase(slot);
        m_LastError = WSAEWOULDBLOCK;
        return false;
    }
    return true;
}

bool WinSockIf::Cancel(std::uint32_t id, bool /*terminate*/)
{
    // A running worker cannot be stopped safely; forgetting the look-up is
    // enough, since its reply will name an id nobody waits for.
    const auto found = m_Running.find(id);
    if (found == m_Running.end())
        return false;
    m_Running.erase(found);
    ServeQueueIfAllowed();
    return true;
}

void WinSockIf::ServeQueueIfAllowed()
{
    if (m_QueueingAllowed)
        ServeQueue();
}

void WinSockIf::ServeQueue()
{
    std::deque<std::unique_ptr<LookupInfo>> setAside;
    try {
        int places = m_Maximum - static_cast<int>(m_Running.size());
        while (places > 0 && !m_Queue.empty()) {
            std::unique_ptr<LookupInfo> lookup = std::move(m_Queue.front());
            m_Queue.pop_front();
            if (Start(lookup))
                --places;
            else if (lookup)
                setAside.push_back(std::move(lookup));
        }
        for (std::unique_ptr<LookupInfo>& lookup : setAside)
            m_Queue.push_back(std::move(lookup));
    } catch (const std::bad_alloc&) {
        // What was in hand or set aside is dropped with setAside.
    }
}

void WinSockIf::CancelAll(bool terminate)
{
    if (terminate)
        m_Running.clear();
    m_Queue.clear();
}
