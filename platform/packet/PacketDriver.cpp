// The packet driver on libpcap: adapter handles, reads into receive slots
// and requests, and the offline adapter on pcap/pcapng files (libpcap) and
// snoop version 2 files (a reader of our own).
#include "platform/PacketDriver.h"

#include "platform/packet/DriverAdapter.h"

#include <string_view>

namespace platform {

namespace detail {

std::mutex g_SettingsMutex;
int g_BufferSize = kPacketDriverBufferSize;
int g_BlockTimeout = kPacketDriverBlockTimeout;
std::shared_ptr<PacketClock> g_ReplayClock;

namespace {

thread_local std::uint32_t t_LastError = 0;
thread_local std::string t_LastErrorText;

} // namespace

void SetLastError(int code, std::string text)
{
    t_LastError = static_cast<std::uint32_t>(code);
    t_LastErrorText = std::move(text);
}

} // namespace detail

using namespace detail;

namespace {

// An adapter name with this prefix names a capture file to read.
constexpr std::string_view kFilePrefix = "file:";

class MonotonicClock : public PacketClock {
public:
    std::uint64_t Now() const override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
    }
};

std::mutex g_HandlesMutex;
std::map<int, std::shared_ptr<DriverAdapter>> g_Handles;
int g_NextHandle = 1;

// Handles closed so far (changed under g_HandlesMutex): a look-up a thread
// remembers holds only while the count it saw stands.
std::atomic<std::uint64_t> g_HandlesClosed{0};

// The calling thread's last look-up of a receive call.
struct LastLookup {
    int m_Handle = -1;
    std::uint64_t m_Closed = 0;
    DriverAdapter* m_Adapter = nullptr;
};
thread_local LastLookup t_LastLookup;

std::shared_ptr<DriverAdapter> Find(int handle)
{
    std::lock_guard lock(g_HandlesMutex);
    const auto it = g_Handles.find(handle);
    return it == g_Handles.end() ? nullptr : it->second;
}

// A look-up under the lock that the thread then remembers.
DriverAdapter* LookUpForReceive(int handle);

// The adapter of a handle for the receive calls, which its owning thread
// makes for every frame: the thread's last look-up stands until any handle
// is closed, so they take no lock. (A handle is used and closed by one
// thread; its reads are never touched from another.) Only the remembered
// look-up is inline.
inline DriverAdapter* FindForReceive(int handle)
{
    if (handle == t_LastLookup.m_Handle && g_HandlesClosed.load(std::memory_order_acquire) == t_LastLookup.m_Closed)
        return t_LastLookup.m_Adapter;
    return LookUpForReceive(handle);
}

[[gnu::noinline]] DriverAdapter* LookUpForReceive(int handle)
{
    std::lock_guard lock(g_HandlesMutex);
    const auto it = g_Handles.find(handle);
    if (it == g_Handles.end())
        return nullptr;
    t_LastLookup = {handle, g_HandlesClosed.load(std::memory_order_relaxed), it->second.get()};
    return t_LastLookup.m_Adapter;
}

} // namespace


std::shared_ptr<PacketClock> GetMonotonicPacketClock()
{
    static const auto clock = std::make_shared<MonotonicClock>();
    return clock;
}

int W32N_OpenAdapterA(const char* deviceName)
{
    if (!deviceName || !*deviceName) {
        SetLastError(EINVAL, "no device name");
        return -1;
    }
    const std::string name(deviceName);
    std::shared_ptr<DriverAdapter> adapter;
    try {
        adapter = std::make_shared<DriverAdapter>();
    } catch (const std::system_error& error) {
        SetLastError(error.code().value(), error.what());
        return -1;
    }
    adapter->m_Epoll.Reset(epoll_create1(EPOLL_CLOEXEC));
    if (adapter->m_Epoll.get() < 0 || !AddToEpoll(adapter->m_Epoll.get(), adapter->m_Ready.fd())) {
        SetLastError(errno, std::string("epoll: ") + std::strerror(errno));
        return -1;
    }
    const bool opened = name.starts_with(kFilePrefix) ? OpenOffline(*adapter, name.substr(kFilePrefix.size()))
                                                      : OpenLive(*adapter, name);
    if (!opened)
        return -1;
    if (adapter->m_Offline && !IsFileLinkTypeAccepted(adapter->m_Dlt)) {
        SetLastError(EPROTONOSUPPORT, adapter->m_Name + ": " + LinkTypeText(*adapter) + " is not supported");
        return -1;
    }
    std::lock_guard lock(g_HandlesMutex);
    const int handle = g_NextHandle++;
    if (g_NextHandle <= 0)
        g_NextHandle = 1;
    g_Handles.emplace(handle, std::move(adapter));
    SetLastError(0);
    return handle;
}

std::uint8_t W32N_CloseAdapter(int handle)
{
    std::shared_ptr<DriverAdapter> adapter;
    {
        std::lock_guard lock(g_HandlesMutex);
        const auto it = g_Handles.find(handle);
        if (it == g_Handles.end()) {
            SetLastError(EBADF, "unknown adapter handle");
            return 1;
        }
        adapter = std::move(it->second);
        g_Handles.erase(it);
        g_HandlesClosed.fetch_add(1, std::memory_order_release);
    }
    adapter->m_Reads.ForEach([](const PendingRead& read) { read.m_Overlapped->m_State = PacketOverlapped::Idle; });
    adapter->m_Reads.clear();
    return 0;
}

std::uint32_t W32N_MakeNdisRequest(int handle, NdisRequestBlock& block, void* /*overlapped*/, int /*wait*/)
{
    const auto adapter = Find(handle);
    if (!adapter)
        return kNdisStatusAdapterNotOpen;
    NdisRequest& request = block.m_Request;
    request.m_BytesWritten = 0;
    request.m_BytesNeeded = 0;
    switch (request.m_RequestType) {
    case kNdisRequestQueryInformation:
        return adapter->Query(request);
    case kNdisRequestSetInformation:
        return adapter->Set(request);
    default:
        return kNdisStatusNotSupported;
    }
}

namespace {

// The refusal of a read, out of line: W32N_PacketRead runs for every frame.
[[gnu::noinline]] std::uint32_t FailRead(int code, const char* text)
{
    SetLastError(code, text);
    return 1;
}

} // namespace

std::uint32_t W32N_PacketRead(int handle, PacketDriverArea* area, std::uint32_t* byteCount,
                              PacketOverlapped* overlapped, int /*flags*/)
{
    DriverAdapter* const adapter = FindForReceive(handle);
    if (!adapter)
        return FailRead(EBADF, "unknown adapter handle");
    if (!area || !overlapped)
        return FailRead(EINVAL, "no receive slot");
    if (overlapped->m_State == PacketOverlapped::Pending)
        adapter->m_Reads.Remove(overlapped);
    overlapped->m_State = PacketOverlapped::Pending;
    overlapped->m_BytesTransferred = 0;
    adapter->m_Reads.push_back({area, byteCount, overlapped});
    return 0;
}

std::uint32_t W32N_GetLastError()
{
    return t_LastError;
}

std::string W32N_GetLastErrorText()
{
    return t_LastErrorText;
}

bool GetOverlappedResult(int handle, PacketOverlapped* overlapped, std::uint32_t* byteCount, bool /*wait*/)
{
    if (!overlapped) {
        errno = EINVAL;
        return false;
    }
    DriverAdapter* const adapter = FindForReceive(handle);
    if (!adapter) {
        errno = EBADF;
        return false;
    }
    if (overlapped->m_State == PacketOverlapped::Pending)
        adapter->Pump(overlapped);
    if (overlapped->m_State == PacketOverlapped::Completed) {
        if (byteCount)
            *byteCount = overlapped->m_BytesTransferred;
        return true;
    }
    errno = kErrorIoIncomplete;
    return false;
}

bool CancelIo(int handle)
{
    const auto adapter = Find(handle);
    if (!adapter)
        return false;
    adapter->m_Reads.ForEach([](const PendingRead& read) { read.m_Overlapped->m_State = PacketOverlapped::Idle; });
    adapter->m_Reads.clear();
    return true;
}

int W32N_GetSelectableFd(int handle)
{
    const auto adapter = Find(handle);
    return adapter ? adapter->m_Epoll.get() : -1;
}

std::string W32N_GetAdapterErrorText(int handle)
{
    const auto adapter = Find(handle);
    return adapter ? adapter->m_ErrorText : std::string();
}

std::string W32N_GetLinkTypeText(int handle)
{
    const auto adapter = Find(handle);
    return adapter ? LinkTypeText(*adapter) : std::string();
}

bool W32N_IsAtEnd(int handle)
{
    const auto adapter = Find(handle);
    return adapter && adapter->m_Offline && (adapter->m_AtEnd || adapter->m_Failed) && !adapter->m_HaveHeld;
}

void SetPacketDriverBufferSize(int bytes)
{
    std::lock_guard lock(g_SettingsMutex);
    g_BufferSize = bytes;
}

void SetPacketDriverBlockTimeout(int milliseconds)
{
    std::lock_guard lock(g_SettingsMutex);
    g_BlockTimeout = milliseconds;
}

void SetOfflineReplayClock(std::shared_ptr<PacketClock> clock)
{
    std::lock_guard lock(g_SettingsMutex);
    g_ReplayClock = std::move(clock);
}

std::uint64_t GetDirectlyReadFrames(int handle)
{
    const auto adapter = Find(handle);
    return adapter ? adapter->m_Direct.GetFrameCount() : 0;
}

bool SetOfflineReplayClock(int handle, std::shared_ptr<PacketClock> clock)
{
    const auto adapter = Find(handle);
    if (!adapter || !adapter->m_Offline)
        return false;
    adapter->m_Clock = std::move(clock);
    adapter->m_PaceStarted = false;
    return true;
}

} // namespace platform
