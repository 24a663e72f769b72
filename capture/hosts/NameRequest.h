// Reverse host-name look-ups for the name tables. A request table starts a
// look-up for a new address entry and keeps the request until its reply;
// the process-wide socket interface g_WinSockIf runs a bounded number of
// look-ups at once on a small fixed pool of worker threads and queues the
// rest. Each look-up takes a copy of the address and a result slot of its
// own, and reports back to the owning thread only by posting
// WM_NameTable_IpNameReply (id, result word) to its window; the tables are
// never touched off their thread. A look-up in progress is never killed:
// cancelling abandons it, and its late reply finds no request and is
// dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/NameEntry.h"
#include "foundation/ThreadMessage.h"
#include "foundation/ThreadWindow.h"
#include "foundation/Timestamp.h"

// Socket error numbers that look-ups report (the high half of a result word).
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// The names one look-up found: the official name and the aliases, as the
// resolver gave them (cleaned and checked only when they are stored).
struct HostNames {
    std::string m_OfficialName;
    std::vector<std::string> m_Aliases;
};

// The rule for names taken from a look-up: not empty, starting with a letter
// or digit; up to 15 characters any 7-bit characters, longer ones (at most
// 253) only letters, digits, "-", "." and "_".
bool IsValidHostName(std::string_view text);

// A name from the network made safe to store and show: control characters
// are removed, and separators that would split or redirect it in file
// names, lists or programs ("/", "\", ",", ";", ":", "|", quotes, "<", ">",
// "*", "?", "`", blanks) become "_".
std::string CleanHostName(std::string_view text);

// One reverse look-up the socket interface runs or queues.
class NameRequest {
public:
    explicit NameRequest(NameEntry* entry);
    virtual ~NameRequest();

    NameRequest(const NameRequest&) = delete;
    NameRequest& operator=(const NameRequest&) = delete;

    // The address whose name is looked up; owned by its name table, which
    // outlives its request table.
    NameEntry* m_Entry;
    // Where the running look-up leaves its result; shared with its worker,
    // so that abandoning the request never frees what the worker writes.
    std::shared_ptr<HostNames> m_Result;
    // The id g_WinSockIf gave the running look-up; 0 while none.
    std::uint32_t m_LookupId = 0;
    // When a request in the retry table starts again.
    Timestamp m_RetryTime;
    // Null unless set; a running request past its deadline is timed out.
    Timestamp m_Deadline;
};

class IpNameRequest : public NameRequest {
public:
    explicit IpNameRequest(NameEntry* entry);
};

// Requests waiting for their retry time; owns them.
class NameRetryTable {
public:
    void Add(std::unique_ptr<NameRequest> request);
    // Takes out, in their order, the requests whose retry time is not later
    // than now.
    std::deque<std::unique_ptr<NameRequest>> TakeDue(const Timestamp& now);
    // Deletes the requests of the entry; returns how many.
    std::size_t RemoveEntry(const NameEntry* entry);
    void RemoveAll() { m_Requests.clear(); }
    std::size_t GetCount() const { return m_Requests.size(); }
    // The earliest retry time; null when the table is empty.
    Timestamp GetEarliestRetryTime() const;

private:
    std::deque<std::unique_ptr<NameRequest>> m_Requests;
};

// Running requests by look-up id (owned), the retry table and the window
// that receives the replies. Belongs to the thread of its name table.
class NameRequestTable {
public:
    // Where the table takes "now" when a look-up cannot start or fails. It
    // must run on the same time base as the times given to ExpireRequests
    // (by default the current time, as the monitor tick passes it).
    using Clock = std::function<Timestamp()>;

    // Delay of a retry after a look-up that could not start.
    static constexpr std::int64_t kStartRetryDelayMs = 60'000;
    // Delay of a retry after a passing look-up failure.
    static constexpr std::int64_t kReplyRetryDelayMs = 5'000;
    // How long a look-up may run (from the first sweep that sees it
    // running) before it is timed out and abandoned.
    static constexpr std::int64_t kLookupTimeoutMs = 30'000;

    NameRequestTable();
    // Clear.
    virtual ~NameRequestTable();

    NameRequestTable(const NameRequestTable&) = delete;
    NameRequestTable& operator=(const NameRequestTable&) = delete;

    // Keeps the window and attaches g_WinSockIf to it (message 0x8011,
    // family AF_INET, maximum unchanged).
    void Attach(ThreadWindowHandle window);
    ThreadWindowHandle GetWindow() const { return m_Window; }

    // Makes a request for the entry, sets its status to 1 (pending) and
    // begins the look-up.
    virtual void StartRequest(NameEntry* entry);
    // A reply: stores the names (status 128), schedules a retry (129) or
    // drops the request; then lets g_WinSockIf start what is queued. Null,
    // and nothing done, when the id is unknown (cancelled or cleared).
    virtual NameEntry* OnReply(std::uint32_t id, std::uint32_t resultWord);
    // The sweep of each monitor tick: times out running requests past their
    // deadline (status 130), restarts due retries, serves the queue. Returns
    // at once while nothing can be due: no request waits for its first
    // deadline, the socket interface queues nothing, and the earliest
    // deadline or retry time lies ahead.
    virtual void ExpireRequests(const Timestamp& now);
    // Abandons every running and queued look-up of g_WinSockIf and deletes
    // every request.
    void Clear();
    // Drops the requests of one entry (before the entry goes away).
    void ForgetEntry(const NameEntry* entry);

    void SetClock(Clock clock);
    Timestamp Now() const;

    // The time before which a sweep has nothing to do, null when there is
    // none (nothing waits); a sweep runs whatever the time while a request
    // waits for its first deadline.
    const Timestamp& GetNextSweepTime() const { return m_NextSweep; }
    bool IsSweepNeeded() const { return m_SweepNeeded; }

    std::size_t GetRunningCount() const { return m_Requests.size(); }
    std::size_t GetRetryCount() const { return m_RetryTable.GetCount(); }
    // The running request of the id, or null.
    const NameRequest* FindRequest(std::uint32_t id) const;

protected:
    virtual std::unique_ptr<NameRequest> CreateRequest(NameEntry* entry) = 0;
    // Starts the look-up; its id, or 0 when it could not start (the reason
    // is g_WinSockIf's last error).
    virtual std::uint32_t StartLookup(NameRequest& request) = 0;
    // Stores the names of a successful look-up in the entry.
    virtual void OnResolved(NameRequest& request) = 0;
    // Abandons the request's running look-up; true when there was one.
    virtual bool CancelLookup(NameRequest& request) = 0;

    // Starts the look-up and keeps the request under its id (status 2), or
    // puts it in the retry table or drops it (status 129). False when it
    // did not start.
    bool BeginLookup(std::unique_ptr<NameRequest> request);

private:
    // After a sweep: the earliest deadline or retry time, and whether a
    // request still waits for its deadline (or `again`: a sweep that
    // stopped short runs again at the next tick).
    void PlanNextSweep(bool again);

    std::unordered_map<std::uint32_t, std::unique_ptr<NameRequest>> m_Requests;
    NameRetryTable m_RetryTable;
    // Set by whatever adds a request or lets a queued look-up start; the
    // next sweep runs then.
    bool m_SweepNeeded = true;
    Timestamp m_NextSweep;
    ThreadWindowHandle m_Window;
    Clock m_Clock;
};

class IpNameRequestTable : public NameRequestTable {
protected:
    std::unique_ptr<NameRequest> CreateRequest(NameEntry* entry) override;
    std::uint32_t StartLookup(NameRequest& request) override;
    void OnResolved(NameRequest& request) override;
    bool CancelLookup(NameRequest& request) override;
};

// The window message a look-up's reply is posted as: wParam the look-up id,
// lParam the result word. Not a thread message: it carries no message object.
inline constexpr std::uint32_t WM_NameTable_IpNameReply = 0x8011;

// A thread that takes host-name look-up replies: its thread window hands
// WM_NameTable_IpNameReply to OnIpNameReply, on that thread. A thread that
// is not one ignores the reply.
class IpNameReplyTarget {
public:
    virtual void OnIpNameReply(std::uintptr_t wParam, std::intptr_t lParam) = 0;

protected:
    IpNameReplyTarget() = default;
    IpNameReplyTarget(const IpNameReplyTarget&) = default;
    IpNameReplyTarget& operator=(const IpNameReplyTarget&) = default;
    ~IpNameReplyTarget() = default;
};

// Makes WM_NameTable_IpNameReply a window message of every thread window,
// routed to the owner's OnIpNameReply (exhausted memory there loses the one
// reply; the look-up times out and is tried again). Done by WinSockIf::Attach,
// before any look-up can reply; repeating it is harmless.
void RegisterIpNameReply();

// The resolver a worker runs: looks up the names of the address and returns
// 0 with the names filled, or the socket error of the failure.
using HostResolver = std::function<int(std::span<const std::uint8_t> address, int family, HostNames& names)>;

// The system's reverse look-up (gethostbyaddr_r): 0 when the answer lists
// the queried address; else the socket error that says what the resolver
// answered (SocketErrorOfLookup), so that only a passing failure is tried
// again. An answer that does not list the address is WSANO_DATA.
int ResolveHostAddress(std::span<const std::uint8_t> address, int family, HostNames& names);

// The socket error of a failed gethostbyaddr_r: its h_errno (no such name
// WSAHOST_NOT_FOUND, a passing failure WSATRY_AGAIN, a lasting one
// WSANO_RECOVERY, a name without the record WSANO_DATA); for an internal
// error the return code decides (a result too large WSAENOBUFS, a resolver
// that was busy, unreachable or late WSATRY_AGAIN, anything else
// WSANO_RECOVERY).
int SocketErrorOfLookup(int returnCode, int hostError);

// The socket interface: runs at most a maximum of look-ups at once on a
// small fixed pool of worker threads, and queues the rest. Used on one
// thread (the one its request tables belong to); workers share nothing with
// it but the result slot they were given.
class WinSockIf {
public:
    static constexpr std::uint32_t kDefaultMessage = WM_NameTable_IpNameReply;
    static constexpr int kDefaultFamily = 2; // AF_INET
    static constexpr int kDefaultMaximum = 1;
    // The longest address a look-up takes.
    static constexpr int kMaximumAddressLength = 16;
    // The worker threads that run the look-ups of every socket interface.
    static constexpr int kWorkerThreads = 4;

    // One look-up, running or queued.
    struct LookupInfo {
        std::uint32_t m_Id = 0;
        ThreadWindowHandle m_Window;
        std::uint32_t m_Message = 0;
        int m_Family = 0;
        std::vector<std::uint8_t> m_Address;
        std::shared_ptr<HostNames> m_Result;
    };

    explicit WinSockIf(bool queueingAllowed);
    // Abandons what runs and drops what is queued.
    ~WinSockIf();

    WinSockIf(const WinSockIf&) = delete;
    WinSockIf& operator=(const WinSockIf&) = delete;

    // Stores window, message and family; a non-zero maximum replaces the
    // maximum.
    void Attach(ThreadWindowHandle window, int maximum, std::uint32_t message, int family);
    bool IsAttached() const { return static_cast<bool>(m_Window); }

    // Starts a look-up of the address (or queues it) and returns its id,
    // never 0; 0 when it could neither start nor be queued (GetLastError
    // says why). The result slot receives the names; it must be the
    // look-up's own (the worker writes it until it replies).
    std::uint32_t Lookup(const std::uint8_t* address, int length, std::shared_ptr<HostNames> result);
    // Forgets a running look-up (false when the id does not run); the
    // worker is left to finish on its own and its reply will find nothing.
    // Then starts queued look-ups when queueing is allowed.
    bool Cancel(std::uint32_t id, bool terminate);
    // Cancel without termination, after every reply.
    bool Finish(std::uint32_t id) { return Cancel(id, false); }
    // Starts queued look-ups while fewer than the maximum run; those that
    // fail to start go back to the end of the queue in their order.
    void ServeQueue();
    void ServeQueueIfAllowed();
    // With terminate, abandons every running look-up; in both forms drops
    // every queued one.
    void CancelAll(bool terminate);

    bool IsRunning(std::uint32_t id) const { return m_Running.count(id) != 0; }
    bool IsQueued(std::uint32_t id) const;
    std::size_t GetRunningCount() const { return m_Running.size(); }
    std::size_t GetQueuedCount() const { return m_Queue.size(); }
    int GetMaximum() const { return m_Maximum; }
    std::uint32_t GetMessage() const { return m_Message; }
    int GetFamily() const { return m_Family; }

    // The error of the last look-up that could not start (0 when none).
    int GetLastError() const { return m_LastError; }
    void SetLastError(int error) { m_LastError = error; }

    // Replaces the resolver that later workers run (tests); an empty one
    // restores ResolveHostAddress.
    void SetResolver(HostResolver resolver);
    // The id counter: the next look-up gets the following id (tests).
    void SetLastId(std::uint32_t id) { m_LastId = id; }

    // Look-ups of every socket interface handed to the workers that have
    // not ended yet, abandoned ones included.
    static int GetActiveWorkers() { return s_ActiveWorkers.load(); }

private:
    // Puts the look-up in the running map and starts its worker; false
    // (and out of the map) when no worker could be started.
    bool Start(std::unique_ptr<LookupInfo>& lookup);
    std::uint32_t NextId();

    ThreadWindowHandle m_Window;
    std::uint32_t m_Message = kDefaultMessage;
    int m_Family = kDefaultFamily;
    int m_Maximum = kDefaultMaximum;
    std::unordered_map<std::uint32_t, std::unique_ptr<LookupInfo>> m_Running;
    std::deque<std::unique_ptr<LookupInfo>> m_Queue;
    const bool m_QueueingAllowed;
    std::uint32_t m_LastId = 0;
    int m_LastError = 0;
    HostResolver m_Resolver;

    static std::atomic<int> s_ActiveWorkers;
};

// The program's socket interface, with queueing.
extern WinSockIf g_WinSockIf;
