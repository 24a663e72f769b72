// Host-name look-ups with a resolver the test controls: states, the queue
// limit, retries, time-outs, abandoned look-ups, result decoding and the
// names that are stored.
#include "capture/hosts/NameRequest.h"

#include <netdb.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture/hosts/NameTable.h"
#include "foundation/KV_Thread.h"
#include "foundation/TimeSpan.h"
#include "tests/capture/NameLookupTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives the moment that many milliseconds after base and leaves base alone. Most tests pass the
// result straight to ExpireRequests, so a sweep can look ahead while the clock of the request
// table still reads m_Now.
Timestamp At(const Timestamp& base, std::int64_t milliseconds)
{
    return Timestamp(base, TimeSpan(milliseconds, TimeUnitMilliseconds));
}

// An IP table with look-ups on the test thread, a clock the test sets and
// the fake resolver.
class NameLookups : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ties the replies to the monitor's window. They are handled only when a test pumps that
        // window, so no entry changes its state between two checks.
        m_Table.AttachLookups(m_Monitor.Window());
        // The lambda reads m_Now through this at each call, so a test moves the clock just by
        // assigning m_Now. The clock belongs to the request table, and a test that clears the IP
        // table has to set it again.
        Requests()->SetClock([this] { return m_Now; });
    }

    NameRequestTable* Requests() { return m_Table.GetRequestTable(); }

    // Creates the entry and, while look-ups are on, starts its request at once. Only the pointer
    // is passed on and no length, so ip must hold a whole address; the tests give four bytes.
    IpAddress* Add(const Bytes& ip) { return m_Table.GetOrCreate(ip.data(), true); }

    static std::string Key(const Bytes& ip) { return FakeResolver::Key(ip); }

    // The order of these members matters: the socket interface is built with a reference to the
    // resolver, and destruction runs backwards, so the table goes first and the resolver last.
    FakeResolver m_Resolver;
    ScopedSocketInterface m_Socket{m_Resolver};
    TestMonitorThread m_Monitor;
    IpAddressTable m_Table{true};
    // A fixed start value keeps deadlines and retry times independent of the real time of the run.
    Timestamp m_Now = Timestamp::FromFileTime(133'000'000'000'000'000ULL);
};

TEST_F(NameLookups, OneLookupRunsAtATimeAndEachReplyStartsTheNext)
{
    const Bytes a{10, 0, 0, 1}, b{10, 0, 0, 2}, c{10, 0, 0, 3};
    m_Resolver.SetAnswer(a, {0, {"a.example", {}}});
    m_Resolver.SetAnswer(b, {0, {"b.example", {}}});
    m_Resolver.SetAnswer(c, {0, {"c.example", {}}});
    // Hold comes before the first Add; otherwise a worker could get its answer at once and the
    // counts below would depend on thread timing.
    m_Resolver.Hold();

    IpAddress* ea = Add(a);
    IpAddress* eb = Add(b);
    IpAddress* ec = Add(c);
    for (IpAddress* entry : {ea, eb, ec})
        EXPECT_EQ(entry->GetStatus(), NameEntry::StatusLookupInProgress);
    // The request table counts a request as running as soon as it is handed over, even while it
    // waits in the socket interface. Hence 3 here, against 1 running and 2 queued there.
    EXPECT_EQ(Requests()->GetRunningCount(), 3u);
    EXPECT_EQ(g_WinSockIf.GetRunningCount(), 1u);
    EXPECT_EQ(g_WinSockIf.GetQueuedCount(), 2u);

    ASSERT_TRUE(m_Resolver.WaitForCalls(1));
    m_Resolver.Allow(1);
    // Handling the reply for a frees the single place and starts b from the queue, which leaves
    // one running (b) and one queued (c).
    ASSERT_TRUE(m_Monitor.PumpReplies(Requests(), 1));
    EXPECT_EQ(ea->GetStatus(), NameEntry::StatusResolved);
    EXPECT_EQ(ea->GetName(0), "a.example");
    EXPECT_EQ(eb->GetStatus(), NameEntry::StatusLookupInProgress);
    EXPECT_EQ(g_WinSockIf.GetRunningCount(), 1u);
    EXPECT_EQ(g_WinSockIf.GetQueuedCount(), 1u);

    // Two permits are enough for the rest: b already runs, and c is started by the handling of b's
    // reply inside the same PumpReplies call.
    m_Resolver.Allow(2);
    ASSERT_TRUE(m_Monitor.PumpReplies(Requests(), 2));
    EXPECT_EQ(eb->GetName(0), "b.example");
    EXPECT_EQ(ec->GetName(0), "c.example");
    EXPECT_EQ(ec->GetStatus(), NameEntry::StatusResolved);
    // The calls come in the order of the Adds, so the queue is first in, first out.
    EXPECT_EQ(m_Resolver.CallOrder(), (std::vector<std::string>{Key(a), Key(b), Key(c)}));
    EXPECT_EQ(Requests()->GetRunningCount(), 0u);
    EXPECT_EQ(g_WinSockIf.GetRunningCount(), 0u);
    EXPECT_EQ(m_Monitor.m_DroppedReplies, 0);
}

// A failed look-up is 129; passing errors retry 5 s later, the others never.
struct FailureCase {
    int error;
    bool retried;
};

// GoogleTest finds this by argument-dependent look-up and prints the text in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << "error " << c.error << (c.retried ? " is retried" : " is not retried");
}

// The fixture already derives from ::testing::Test, so the parameter is added with
// WithParamInterface; TestWithParam would bring in a second Test base.
class LookupFailure : public NameLookups, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LookupFailure, FailsAndIsRetriedOnlyForPassingErrors)
{
    const Bytes ip{10, 0, 0, 7};
    m_Resolver.SetAnswer(ip, {GetParam().error, {}});
    IpAddress* entry = Add(ip);
    ASSERT_TRUE(m_Monitor.PumpReplies(Requests(), 1));
    EXPECT_EQ(entry->GetStatus(), NameEntry::StatusLookupFailed);
    EXPECT_EQ(Requests()->GetRunningCount(), 0u);
    EXPECT_EQ(Requests()->GetRetryCount(), GetParam().retried ? 1u : 0u);

    // The reply was handled at m_Now, so a retry is due at 5,000 ms. At 4,000 ms nothing may
    // happen, whichever error it was.
    Requests()->ExpireRequests(At(m_Now, 4'000));
    EXPECT_EQ(entry->GetStatus(), NameEntry::StatusLookupFailed);
    EXPECT_EQ(m_Resolver.Calls(), 1);

    Requests()->ExpireRequests(At(m_Now, 5'000));
    if (!GetParam().retried) {
        EXPECT_EQ(entry->GetStatus(), NameEntry::StatusLookupFailed);
        EXPECT_EQ(m_Resolver.Calls(), 1);
        return;
    }
    // The sweep moves the request from the retry list back to the running ones, so the retry count
    // drops to 0 until the next failure schedules it again.
    EXPECT_EQ(entry->GetStatus(), NameEntry::StatusLookupInProgress);
    EXPECT_EQ(Requests()->GetRetryCount(), 0u);
    ASSERT_TRUE(m_Monitor.PumpReplies(Requests(), 1));
    EXPECT_EQ(m_Resolver.Calls(), 2);
    EXPECT_EQ(entry->GetStatus(), NameEntry::StatusLookupFailed);

    // The name turns up on a later try.
    m_Resolver.SetAnswer(ip, {0, {"late.example", {}}});
    // 10,000 ms is 5 s after the sweep that began the second try, so the second retry is due by
    // now. A request can thus fail several times and still be resolved.
    Requests()->ExpireRequests(At(m_Now, 10'000));
    ASSERT_TRUE(m_Monitor.PumpReplies(Requests(), 1));
    EXPECT_EQ(entry->GetStatus(), NameEntry::StatusResolved);
    EXPECT_EQ(entry->GetName(0), "late.example");
}

// The generated test name holds only the error number, and names must be unique within a suite, so
// each error can be listed once.
INSTANTIATE_TEST_SUITE_P(NameLookups, LookupFailure,
                         ::testing::Values(FailureCase{WSATRY_AGAIN, true}, FailureCase{WSAENETDOWN, true},
                                           FailureCase{WSAHOST_NOT_FOUND, false}, FailureCase{WSANO_DATA, false},
                                           FailureCase{WSAEINTR, false}),
                         [](const auto& info) { return "Error" + std::to_string(info.param.error); });

TEST_F(NameLookups, ALookupThatRunsTooLongTimesOutAndItsLateReplyIsDropped)
{
    const Bytes slow{10, 0, 1, 1}, next{10, 0, 1, 2};
    m_Resolver.SetAnswer(slow, {0, {"slow.example", {}}});
    m_Resolver.SetAnswer(next, {0, {"next.example", {}}});
    m_Resolver.Hold();
    IpAddress* es = Add(slow);
    IpAddress* en = Add(next);
    ASSERT_TRUE(m_Resolver.WaitForCalls(1));

    // The first sweep sees the running look-up and gives it its deadline;
    // the queued one gets none while it waits.
    Requests()->ExpireRequests(m_Now);
    // The first sweep set the deadline to m_Now + kLookupTimeoutMs. One second earlier the look-up
    // must still be running; at exactly the deadline it is given up.
    Requests()->ExpireRequests(At(m_Now, NameRequestTable::kLookupTimeoutMs - 1'000));
    EXPECT_EQ(es->GetStatus(), NameEntry::StatusLookupInProgress);

    Requests()->ExpireRequests(At(m_Now, NameRequestTable::kLookupTimeoutMs));
    EXPECT_EQ(es->GetStatus(), NameEntry::StatusLookupTimedOut);
    // The one request left is that of next. The timed-out one is neither running nor put on the
    // retry list: a time-out is final, unlike a passing error.
    EXPECT_EQ(Requests()->GetRunningCount(), 1u);
    EXPECT_EQ(Requests()->GetRetryCount(), 0u);
    // The abandoned look-up made room for the queued one.
    ASSERT_TRUE(m_Resolver.WaitForCalls(2));
    EXPECT_EQ(g_WinSockIf.GetRunningCount(), 1u);
    EXPECT_EQ(g_WinSockIf.GetQueuedCount(), 0u);

    // Both resolver calls are let go and both replies arrive. The one for slow no longer matches a
    // request, so it is counted as dropped and neither its status nor its empty name list changes.
    m_Resolver.Allow(2);
    ASSERT_TRUE(m_Monitor.PumpReplies(Requests(), 2));
    EXPECT_EQ(m_Monitor.m_DroppedReplies, 1);
    EXPECT_EQ(es->GetStatus(), NameEntry::StatusLookupTimedOut);
    EXPECT_EQ(es->GetNames().GetSize(), 0);
    EXPECT_EQ(en->GetStatus(), NameEntry::StatusResolved);
    EXPECT_EQ(en->GetName(0), "next.example");
}

// Sweeps before the earliest deadline or retry time find nothing to do and
// change nothing; what a later change adds (a new request, a reply that
// schedules a retry) is still seen by the next sweep.
TEST_F(NameLookups, SweepsWaitForTheEarliestDeadlineButSeeEveryNewRequest)
{
    const Bytes slow{10, 0, 9, 1}, later{10, 0, 9, 2};
    m_Resolver.SetAnswer(later, {WSATRY_AGAIN, {}});
    m_Resolver.Hold();
    IpAddress* es = Add(slow);
    ASSERT_TRUE(m_Resolver.WaitForCalls(1));
    // A request without a deadline makes the next sweep necessary, because only a sweep that sees
    // it running can give it one.
    EXPECT_TRUE(Requests()->IsSweepNeeded());

    Requests()->ExpireRequests(m_Now);
    EXPECT_FALSE(Requests()->IsSweepNeeded());
    EXPECT_EQ(Requests()->GetNextSweepTime(), At(m_Now, NameRequestTable::kLookupTimeoutMs));
    Requests()->ExpireRequests(At(m_Now, 10'000));
    EXPECT_EQ(es->GetStatus(), NameEntry::StatusLookupInProgress);

    // A second request waits in the queue: every sweep looks again until it
    // runs and has its deadline.
    IpAddress* el = Add(later);
    // The new request overrides the known next sweep time; otherwise the table would sleep until
    // the first deadline and overlook it.
    EXPECT_TRUE(Requests()->IsSweepNeeded());
    Requests()->ExpireRequests(At(m_Now, 11'000));
    EXPECT_TRUE(Requests()->IsSweepNeeded());

    // This sweep times out the first look-up, which lets the second one start. The second gets its
    // deadline only from the following sweep, at kLookupTimeoutMs + 1,000, so it is due at 2 *
    // kLookupTimeoutMs + 1,000.
    Requests()->ExpireRequests(At(m_Now, NameRequestTable::kLookupTimeoutMs));
    EXPECT_EQ(es->GetStatus(), NameEntry::StatusLookupTimedOut);
    ASSERT_TRUE(m_Resolver.WaitForCalls(2));
    Requests()->ExpireRequests(At(m_Now, NameRequestTable::kLookupTimeoutMs + 1'000));
    EXPECT_FALSE(Requests()->IsSweepNeeded());
    EXPECT_EQ(Requests()->GetNextSweepTime(), At(m_Now, 2 * NameRequestTable::kLookupTimeoutMs + 1'000));

    // Its reply fails for now: the retry is due 5 s after the reply.
    m_Now = At(m_Now, NameRequestTable::kLookupTimeoutMs + 2'000);
    m_Resolver.ReleaseAll();
    // Two replies come in: the late one of the timed-out look-up, which changes nothing, and the
    // passing error for later.
    ASSERT_TRUE(m_Monitor.PumpReplies(Requests(), 2));
    EXPECT_EQ(el->GetStatus(), NameEntry::StatusLookupFailed);
    // A sweep that comes too early starts nothing, but it works out the next time again: the old
    // look-up deadline gives way to the retry time, 5 s after the reply.
    Requests()->ExpireRequests(At(m_Now, 1'000));
    EXPECT_EQ(Requests()->GetNextSweepTime(), At(m_Now, NameRequestTable::kReplyRetryDelayMs));
    EXPECT_EQ(m_Resolver.Calls(), 2);
    Requests()->ExpireRequests(At(m_Now, NameRequestTable::kReplyRetryDelayMs));
    ASSERT_TRUE(m_Resolver.WaitForCalls(3));
    // The resolver is no longer held, so the third answer may already be there. The status stays
    // in progress all the same, since no reply is pumped after the retry.
    EXPECT_EQ(el->GetStatus(), NameEntry::StatusLookupInProgress);
}

TEST_F(NameLookups, AReplyForAClearedTableIsDropped)
{
    const Bytes ip{10, 0, 2, 1};
    m_Resolver.SetAnswer(ip, {0, {"gone.example", {"alias"}}});
    m_Resolver.Hold();
    Add(ip);
    Add({10, 0, 2, 2}); // queued
    ASSERT_TRUE(m_Resolver.WaitForCalls(1));

    m_Table.Clear(true);
    // Clearing the table gives up the running look-up too, although its worker is still inside the
    // resolver and will post a reply later.
    EXPECT_EQ(g_WinSockIf.GetRunningCount(), 0u);
    EXPECT_EQ(g_WinSockIf.GetQueuedCount(), 0u);
    Requests()->SetClock([this] { return m_Now; });

    m_Resolver.Allow(1);
    ASSERT_TRUE(m_Monitor.PumpReplies(Requests(), 1));
    EXPECT_EQ(m_Monitor.m_DroppedReplies, 1);
    // The late reply must not bring an entry back into the cleared table.
    EXPECT_EQ(m_Table.GetCount(), 0u);
    // The queued look-up of the cleared table never ran.
    EXPECT_EQ(m_Resolver.Calls(), 1);

    // The rebuilt table looks up as before.
    const Bytes again{10, 0, 2, 1};
    m_Resolver.ReleaseAll();
    IpAddress* entry = Add(again);
    ASSERT_TRUE(m_Monitor.PumpReplies(Requests(), 1));
    EXPECT_EQ(entry->GetStatus(), NameEntry::StatusResolved);
    // Index 0 is the official name; the aliases follow from index 1.
    EXPECT_EQ(entry->GetName(1), "alias");
}

TEST_F(NameLookups, SwitchingLookUpsOffLeavesNothingToAskAbout)
{
    // One station waits for its retry, one is being asked, two wait in the
    // queue of the socket interface.
    const Bytes retried{10, 0, 4, 1}, running{10, 0, 4, 2};
    m_Resolver.SetAnswer(retried, {WSATRY_AGAIN, {}});
    Add(retried);
    // This reply is pumped before Hold, so the first station is already on the retry list when the
    // others are added. It also accounts for the first of the two resolver calls awaited below.
    ASSERT_TRUE(m_Monitor.PumpReplies(Requests(), 1));
    ASSERT_EQ(Requests()->GetRetryCount(), 1u);
    m_Resolver.Hold();
    Add(running);
    Add({10, 0, 4, 3});
    Add({10, 0, 4, 4});
    ASSERT_TRUE(m_Resolver.WaitForCalls(2));

    // Switching off has to empty three places: the running requests, the retry list and the queue.
    // A leftover in any of them could start another look-up later.
    m_Table.SetLookupOn(false);
    EXPECT_EQ(Requests()->GetRunningCount(), 0u);
    EXPECT_EQ(Requests()->GetRetryCount(), 0u);
    EXPECT_EQ(g_WinSockIf.GetQueuedCount(), 0u);

    // The answer already on its way finds nobody waiting and starts nothing.
    m_Resolver.ReleaseAll();
    ASSERT_TRUE(m_Monitor.PumpReplies(Requests(), 1));
    EXPECT_EQ(m_Monitor.m_DroppedReplies, 1);
    // Far past the 5 s retry delay, so a forgotten retry would be started here.
    m_Table.ExpireRequests(At(m_Now, 60'000));
    IpAddress* later = Add({10, 0, 4, 5});
    // With look-ups off a new entry is simply valid; it never goes through the in-progress state.
    EXPECT_EQ(later->GetStatus(), NameEntry::StatusValid);
    // Once the workers have ended no further reply can be posted. Only then does an empty Drain
    // prove that nothing was started.
    ASSERT_TRUE(WaitForWorkersToEnd());
    EXPECT_EQ(m_Monitor.Drain(Requests()), 0);
    EXPECT_EQ(m_Resolver.CallOrder(), (std::vector<std::string>{Key(retried), Key(running)}));
}

TEST_F(NameLookups, RemovingAnEntryDropsItsRequest)
{
    const Bytes ip{10, 0, 3, 1};
    m_Resolver.Hold();
    Add(ip);
    ASSERT_TRUE(m_Resolver.WaitForCalls(1));
    // Remove hands the entry over to the caller. It is destroyed before the request count is
    // checked and before the reply arrives, so the reply must be dropped without touching the
    // freed entry.
    std::unique_ptr<NameEntry> removed = m_Table.Remove(IpAddress("10.0.3.1", false));
    ASSERT_NE(removed, nullptr);
    removed.reset();
    EXPECT_EQ(Requests()->GetRunningCount(), 0u);

    m_Resolver.Allow(1);
    ASSERT_TRUE(m_Monitor.PumpReplies(Requests(), 1));
    EXPECT_EQ(m_Monitor.m_DroppedReplies, 1);
}

// The names a successful look-up stores: official name and aliases,
// cleaned, those that fail the host-name rule left out.
struct NamesCase {
    const char* label;
    HostNames found;
    std::vector<std::string> stored;
};

void PrintTo(const NamesCase& c, std::ostream* out)
{
    *out << c.label;
}

class StoredNames : public NameLookups, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(StoredNames, AreCleanedAndChecked)
{
    const Bytes ip{10, 0, 4, 1};
    m_Resolver.SetAnswer(ip, {0, GetParam().found});
    IpAddress* entry = Add(ip);
    ASSERT_TRUE(m_Monitor.PumpReplies(Requests(), 1));
    // The look-up counts as resolved even when no name passes the rule; only the list of names
    // stays empty then.
    EXPECT_EQ(entry->GetStatus(), NameEntry::StatusResolved);
    std::vector<std::string> names;
    for (int i = 0; i < entry->GetNames().GetSize(); ++i)
        names.push_back(entry->GetNames().GetAt(i));
    EXPECT_EQ(names, GetParam().stored);
}

// One character over the longest name the rule accepts, which is 253.
const std::string kLongLabel(254, 'a');

// HighBitInShortName has 14 bytes, so it falls under the lenient rule for short names and is
// refused only for its bytes above 127. In SeparatorsReplaced each slash, backslash and comma
// becomes an underscore while the dots stay. In ControlCharactersRemoved escape, tab and newline
// vanish without a replacement, but a space becomes an underscore.
INSTANTIATE_TEST_SUITE_P(
    NameLookups, StoredNames,
    ::testing::Values(
        NamesCase{"OfficialAndAliases", {"host.example", {"www", "mail"}}, {"host.example", "www", "mail"}},
        NamesCase{"TooLongOfficialGivesWayToAlias", {kLongLabel, {"-bad", "good.alias"}}, {"good.alias"}},
        NamesCase{"HighBitInShortName", {"caf\xc3\xa9-server-1", {}}, {}},
        NamesCase{"SeparatorsReplaced", {"evil/..\\name", {"a,b"}}, {"evil_.._name", "a_b"}},
        NamesCase{"ControlCharactersRemoved", {"term\x1b[2Jx\n", {"tab\tname", "two words"}},
                  {"term[2Jx", "tabname", "two_words"}},
        NamesCase{"NothingUsable", {"", {"*"}}, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// Look-ups that cannot start: a passing error retries after 60 s, the
// others are reported and dropped.
class FailingStarts : public IpNameRequestTable {
public:
    int m_Error = 0;
    int m_Starts = 0;

protected:
    // Returning 0 means that no look-up was started. The request table then takes the reason from
    // the last error of g_WinSockIf, so that must be set before returning.
    std::uint32_t StartLookup(NameRequest&) override
    {
        ++m_Starts;
        g_WinSockIf.SetLastError(m_Error);
        return 0;
    }
};

// A null report means that nothing may be reported for this error.
struct StartCase {
    int error;
    bool retried;
    const char* report;
};

void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << "error " << c.error << (c.retried ? " is retried" : " is reported");
}

class StartFailure : public ::testing::TestWithParam<StartCase> {
protected:
    TestMonitorThread m_Monitor;
};

TEST_P(StartFailure, RetriesOrReports)
{
    const Timestamp now = Timestamp::FromFileTime(133'000'000'000'000'000ULL);
    FailingStarts table;
    table.SetClock([now] { return now; });
    table.m_Error = GetParam().error;
    IpAddress entry("10.0.5.1", false);
    // StartLookup fails inside this call, so the entry is already in the failed state on return
    // and no reply is awaited.
    table.StartRequest(&entry);
    EXPECT_EQ(entry.GetStatus(), NameEntry::StatusLookupFailed);
    EXPECT_EQ(table.GetRunningCount(), 0u);
    EXPECT_EQ(table.GetRetryCount(), GetParam().retried ? 1u : 0u);

    // Reports reach m_Reports only when the monitor is drained. No look-up reply can come here, so
    // no request table is passed.
    m_Monitor.Drain(nullptr);
    if (GetParam().report != nullptr)
        EXPECT_EQ(m_Monitor.m_Reports, std::vector<std::string>{GetParam().report});
    else
        EXPECT_TRUE(m_Monitor.m_Reports.empty());

    // A start that failed is retried after 60 s, not after the 5 s used for a failed reply: at
    // 59,000 ms there is still one start, at 60,000 ms a second one for passing errors.
    table.ExpireRequests(At(now, 59'000));
    EXPECT_EQ(table.m_Starts, 1);
    table.ExpireRequests(At(now, 60'000));
    EXPECT_EQ(table.m_Starts, GetParam().retried ? 2 : 1);
    m_Monitor.Drain(nullptr);
    // A reported error was dropped for good, so the later sweeps must not report it again.
    EXPECT_LE(m_Monitor.m_Reports.size(), 1u);
}

// An error code of 0 with a failed start is treated as passing and retried, as for WSAEWOULDBLOCK.
INSTANTIATE_TEST_SUITE_P(
    NameLookups, StartFailure,
    ::testing::Values(StartCase{WSAEWOULDBLOCK, true, nullptr}, StartCase{0, true, nullptr},
                      StartCase{WSANOTINITIALISED, false, "WSANOTINITIALISED: WSAStartup() not run or was not successful"},
                      StartCase{WSAEFAULT, false, "unexpected WSAGetLastError() return: 10014"}),
    [](const auto& info) { return "Error" + std::to_string(info.param.error); });

// Decoding the result word.
struct WordCase {
    // The error code is in the upper 16 bits and a size in the lower 16, as Word builds it.
    std::uint32_t word;
    bool success;
    bool retry;
    const char* report;
};

// The stream is set back to decimal so that later output of the test framework is not printed in
// hexadecimal.
void PrintTo(const WordCase& c, std::ostream* out)
{
    *out << "word 0x" << std::hex << c.word << std::dec << (c.success ? " succeeds" : " fails")
         << (c.retry ? " and is retried" : "");
}

class ResultWord : public ::testing::TestWithParam<WordCase> {
protected:
    TestMonitorThread m_Monitor;
};

TEST_P(ResultWord, DecodesErrorAndRetry)
{
    // Starts as the opposite of the expected value, so the check fails if CheckError leaves retry
    // unset on some path, success included.
    bool retry = !GetParam().retry;
    EXPECT_EQ(NameEntry::CheckError(GetParam().word, retry), GetParam().success);
    EXPECT_EQ(retry, GetParam().retry);
    m_Monitor.Drain(nullptr);
    if (GetParam().report != nullptr)
        EXPECT_EQ(m_Monitor.m_Reports, std::vector<std::string>{GetParam().report});
    else
        EXPECT_TRUE(m_Monitor.m_Reports.empty());
}

// Word(10055, 2048) gives 0x27470800: 10055 is 0x2747 and moves to the upper half, 2048 is 0x0800.
// The size must stay below 65536, or it would run into the error code.
constexpr std::uint32_t Word(std::uint32_t error, std::uint32_t size = 16)
{
    return (error << 16) | size;
}

// Only error 0 succeeds, and the size has no part in that. Of the failures, some are retried
// silently, some are final and silent, and the rest are final with a report. For 10055 the report
// repeats the size from the lower half, here 2048.
INSTANTIATE_TEST_SUITE_P(
    NameLookups, ResultWord,
    ::testing::Values(
        WordCase{Word(0, 212), true, false, nullptr}, WordCase{Word(10004), false, false, nullptr},
        WordCase{Word(10014), false, false,
                 "WSAEFAULT: addr or buf is not in a valid part of the process address space"},
        WordCase{Word(10035), false, true, nullptr}, WordCase{Word(10036), false, true, nullptr},
        WordCase{Word(10047), false, false, "WSAEAFNOSUPPORT: address family not supported"},
        WordCase{Word(10050), false, true, nullptr},
        WordCase{Word(10055, 2048), false, false, "WSAENOBUFS: buffer space too small (2048 bytes required)"},
        WordCase{Word(10093), false, false, "WSANOTINITIALISED: WSAStartup() not run or was not successful"},
        WordCase{Word(11001), false, false, nullptr}, WordCase{Word(11002), false, true, nullptr},
        WordCase{Word(11003), false, false, nullptr}, WordCase{Word(11004), false, false, nullptr},
        WordCase{Word(12345), false, false, "Unexpected WSAGETASYNCERROR result: 12345"}),
    [](const auto& info) { return "Error" + std::to_string(info.param.word >> 16); });

TEST(ResolverAnswer, BecomesTheSocketErrorThatSaysWhetherToAskAgain)
{
    struct Case {
        const char* what;
        int returnCode;
        int hostError;
        int error;
    };
    // The resolver's host error decides by itself unless it is NETDB_INTERNAL; then the system
    // error in returnCode decides. Busy, unreachable and late name servers all become
    // WSATRY_AGAIN, which is retried, while an unlisted error such as ENOENT becomes the final
    // WSANO_RECOVERY.
    const Case cases[] = {
        {"no such name", 0, HOST_NOT_FOUND, WSAHOST_NOT_FOUND},
        {"name server failure", 0, TRY_AGAIN, WSATRY_AGAIN},
        {"refused for good", 0, NO_RECOVERY, WSANO_RECOVERY},
        {"name without the record", 0, NO_DATA, WSANO_DATA},
        {"answer larger than any buffer", ERANGE, NETDB_INTERNAL, WSAENOBUFS},
        {"resolver busy", EAGAIN, NETDB_INTERNAL, WSATRY_AGAIN},
        {"name server unreachable", ECONNREFUSED, NETDB_INTERNAL, WSATRY_AGAIN},
        {"name server late", ETIMEDOUT, NETDB_INTERNAL, WSATRY_AGAIN},
        {"anything else", ENOENT, NETDB_INTERNAL, WSANO_RECOVERY},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SocketErrorOfLookup(c.returnCode, c.hostError), c.error) << c.what;
}

TEST(HostNameRule, AcceptsShortSevenBitAndLongDnsNames)
{
    struct Case {
        std::string text;
        bool valid;
    };
    // The rule changes between 15 and 16 characters: a space is fine in a short name, but "sixteen
    // chars xx" is refused for its spaces while "sixteen-chars.x_" passes. A leading hyphen or dot
    // is refused, and so is an empty name.
    const Case cases[] = {
        {"", false},
        {"-host", false},
        {".host", false},
        {"a", true},
        {"SERVER 1!", true},               // short names: any 7-bit characters
        {std::string("caf\xe9"), false},   // but no character above 127
        {"fifteen-chars-x", true},
        {"sixteen chars xx", false},       // long names: letters, digits, - . _
        {"sixteen-chars.x_", true},
        {std::string(253, 'h'), true},
        {std::string(254, 'h'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidHostName(c.text), c.valid) << "\"" << c.text << "\"";
}

// The socket interface on its own: ids, the queue and cancelling.
class SocketInterface : public ::testing::Test {
protected:
    // Workers can still be held in the resolver after a test's own WinSockIf is gone. They must be
    // let go and must end before m_Resolver is destroyed, since they call into it.
    void TearDown() override
    {
        m_Resolver.ReleaseAll();
        EXPECT_TRUE(WaitForWorkersToEnd());
    }

    // Each look-up has a result slot of its own.
    static std::shared_ptr<HostNames> Slot() { return std::make_shared<HostNames>(); }

    FakeResolver m_Resolver;
    const std::uint8_t m_Address[4] = {10, 0, 6, 1};
};

TEST_F(SocketInterface, IdsSkipZeroWhenTheCounterWraps)
{
    WinSockIf socket(true);
    socket.SetResolver(m_Resolver.Function());
    // The next id is 0xFFFFFFFF. The one after would wrap to 0, which Lookup returns for failure,
    // so it is skipped and 1 follows.
    socket.SetLastId(0xFFFFFFFEu);
    EXPECT_EQ(socket.Lookup(m_Address, 4, Slot()), 0xFFFFFFFFu);
    EXPECT_EQ(socket.Lookup(m_Address, 4, Slot()), 1u);
    // A null address is refused before anything starts, and the reason is left in GetLastError.
    EXPECT_EQ(socket.Lookup(nullptr, 4, Slot()), 0u);
    EXPECT_EQ(socket.GetLastError(), WSAEFAULT);
}

TEST_F(SocketInterface, WithoutQueueingABusyInterfaceRefuses)
{
    // Keeps the first look-up busy, so that the second surely finds the interface full.
    m_Resolver.Hold();
    WinSockIf socket(false);
    socket.SetResolver(m_Resolver.Function());
    const std::uint32_t first = socket.Lookup(m_Address, 4, Slot());
    EXPECT_NE(first, 0u);
    EXPECT_EQ(socket.Lookup(m_Address, 4, Slot()), 0u);
    EXPECT_EQ(socket.GetLastError(), WSAEWOULDBLOCK);
    // An id that was never given out cancels nothing and yields false. Cancelling the real one
    // frees it at once, although its worker is still held.
    EXPECT_FALSE(socket.Cancel(first + 100, true));
    EXPECT_TRUE(socket.Cancel(first, true));
    EXPECT_FALSE(socket.IsRunning(first));
}

TEST_F(SocketInterface, ManyLookUpsAtOnceShareAFewWorkerThreads)
{
    constexpr int kLookups = 40;
    struct Seen {
        std::mutex lock;
        std::set<std::thread::id> threads;
    };
    // The resolver function holds its own share of this, so the lock and the set stay alive for as
    // long as a worker may call it.
    auto seen = std::make_shared<Seen>();
    WinSockIf socket(true);
    // The maximum equals the number of look-ups, so none has to queue. A look-up counts as running
    // until it is finished or cancelled, not until its worker returns, and the loop relies on
    // that.
    socket.Attach(ThreadWindowHandle{}, kLookups, WM_NameTable_IpNameReply, 2);
    socket.SetResolver([seen](std::span<const std::uint8_t>, int, HostNames&) {
        std::lock_guard lock(seen->lock);
        seen->threads.insert(std::this_thread::get_id());
        return WSAHOST_NOT_FOUND;
    });
    for (int i = 0; i < kLookups; ++i)
        EXPECT_TRUE(socket.IsRunning(socket.Lookup(m_Address, 4, Slot())));
    // Every worker must have ended before the set is complete and can be judged.
    ASSERT_TRUE(WaitForWorkersToEnd());
    std::lock_guard lock(seen->lock);
    EXPECT_GE(seen->threads.size(), 1u);
    EXPECT_LE(seen->threads.size(), static_cast<std::size_t>(WinSockIf::kWorkerThreads));
}

TEST_F(SocketInterface, AttachSetsTheMaximumOnlyWhenGiven)
{
    m_Resolver.Hold();
    WinSockIf socket(true);
    socket.SetResolver(m_Resolver.Function());
    EXPECT_FALSE(socket.IsAttached());
    socket.Attach(ThreadWindowHandle{}, 2, WM_NameTable_IpNameReply, 2);
    EXPECT_EQ(socket.GetMaximum(), 2);
    // A maximum of 0 means that the current one is kept, so two look-ups can still run at once.
    socket.Attach(ThreadWindowHandle{}, 0, WM_NameTable_IpNameReply, 2);
    EXPECT_EQ(socket.GetMaximum(), 2);

    const std::uint32_t a = socket.Lookup(m_Address, 4, Slot());
    const std::uint32_t b = socket.Lookup(m_Address, 4, Slot());
    const std::uint32_t c = socket.Lookup(m_Address, 4, Slot());
    EXPECT_TRUE(socket.IsRunning(a));
    EXPECT_TRUE(socket.IsRunning(b));
    EXPECT_TRUE(socket.IsQueued(c));
    // Finishing a frees a place and c moves up from the queue at once, so b and c are the two
    // running now.
    EXPECT_TRUE(socket.Finish(a));
    EXPECT_TRUE(socket.IsRunning(c));

    // With false the running look-ups are left alone; only true gives them up as well.
    socket.CancelAll(false);
    EXPECT_EQ(socket.GetRunningCount(), 2u);
    socket.CancelAll(true);
    EXPECT_EQ(socket.GetRunningCount(), 0u);
}

} // namespace

// Name-look-up replies are routed by the window of the thread they are
// posted to: to its OnIpNameReply when it takes replies, nowhere otherwise.
class ReplyTakingThread : public KV_Thread, public IpNameReplyTarget {
public:
    ReplyTakingThread()
        : KV_Thread("ReplyTaker")
    {
    }
    void OnIpNameReply(std::uintptr_t wParam, std::intptr_t lParam) override
    {
        // Plays a handler that runs out of memory. It throws before recording, so this reply never
        // shows up in m_Replies.
        if (wParam == 13)
            throw std::bad_alloc();
        m_Replies.emplace_back(wParam, lParam);
    }
    std::vector<std::pair<std::uintptr_t, std::intptr_t>> m_Replies;
};

TEST(NameReplyRouting, AttachingRegistersTheReplyAsAWindowMessageWithItsName)
{
    WinSockIf socket(true);
    socket.Attach(ThreadWindowHandle{}, 0, WM_NameTable_IpNameReply, 2);
    // Attach alone has to make the message known, since this test does not call
    // RegisterIpNameReply itself.
    EXPECT_TRUE(ThreadWindow::HandlesMessage(WM_NameTable_IpNameReply));
    EXPECT_STREQ(ThreadMessage::GetMessageName(WM_NameTable_IpNameReply), "WM_NameTable_IpNameReply");
}

TEST(NameReplyRouting, ReachesTheOwnersHandlerAndLosesOnlyAReplyThatRunsOutOfMemory)
{
    RegisterIpNameReply();
    ReplyTakingThread owner;
    ThreadWindow window(&owner);
    // The exception must stop inside Dispatch: one reply is lost, but the window goes on and
    // delivers the next.
    EXPECT_NO_THROW(window.Dispatch(WM_NameTable_IpNameReply, 13, 77));
    EXPECT_EQ(window.Dispatch(WM_NameTable_IpNameReply, 5, -3), 0);
    ASSERT_EQ(owner.m_Replies.size(), 1u);
    // The negative lParam shows that its sign survives the way through Dispatch.
    EXPECT_EQ(owner.m_Replies[0], std::make_pair(std::uintptr_t{5}, std::intptr_t{-3}));
}

TEST(NameReplyRouting, IsIgnoredByAThreadThatTakesNoReplies)
{
    RegisterIpNameReply();
    // A plain KV_Thread is no IpNameReplyTarget, so Dispatch finds nobody to hand the reply to and
    // still returns 0, the same as for a delivered reply.
    KV_Thread owner("NoReplies");
    ThreadWindow window(&owner);
    EXPECT_EQ(window.Dispatch(WM_NameTable_IpNameReply, 5, -3), 0);
}
