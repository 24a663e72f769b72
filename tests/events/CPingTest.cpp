// CPing without a network: host resolution, the status of each kind of
// answer and the texts shown for them. No test asks the machine's name
// servers: names are answered by a stand-in resolver, or end in ".invalid".
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "events/CPing.h"
#include "events/CPingResults.h"
#include "events/CSimpleSocket.h"

namespace {

using Kind = platform::IcmpEchoOutcome::Kind;

// Resolves "files.example.test" only; counts the look-ups.
class FakeResolving : public CPing {
public:
    // Lets a test tell a host taken as it stands (0) from one that was looked up (1).
    int m_LookUps = 0;

protected:
    int LookUpName(const std::string& name, HostEntry& entry) override
    {
        // Counted before the name is compared, so a failed look-up counts too.
        ++m_LookUps;
        // A failure returns the error code and leaves the entry as it was; 0 means success.
        if (name != "files.example.test")
            return WSAHOST_NOT_FOUND;
        entry.officialName = "files.example.test";
        // Two addresses, so that the test can show the first one being used.
        entry.addresses = {"192.0.2.7", "192.0.2.8"};
        entry.aliases = {"files"};
        return 0;
    }
};

// One host text with all that SetHost should leave behind. The name field becomes the test's name,
// so it may hold letters and digits but no spaces.
struct SetHostCase {
    std::string name;
    std::string host;
    std::string addressText;
    std::string hostName;
    int errorCode;
    int lookUps;
};

class SetHostTest : public ::testing::TestWithParam<SetHostCase> {};

TEST_P(SetHostTest, GivesTheAddressTextAndNameOrTheError)
{
    const SetHostCase& c = GetParam();
    // A fresh object for each case, so the look-up count starts at 0.
    FakeResolving socket;
    socket.SetHost(c.host);
    EXPECT_EQ(socket.GetAddressText(), c.addressText);
    EXPECT_EQ(socket.GetHostName(), c.hostName);
    EXPECT_EQ(socket.GetErrorCode(), c.errorCode);
    EXPECT_EQ(socket.m_LookUps, c.lookUps);
}

// "10.0.0" has three parts and is no full dotted address, yet it is kept without a look-up: digits
// and dots are enough. Empty text is neither looked up nor an error.
INSTANTIATE_TEST_SUITE_P(
    Hosts, SetHostTest,
    ::testing::Values(SetHostCase{"ADottedAddressIsTakenWithoutAnyLookUp", "10.0.0.1", "10.0.0.1", "10.0.0.1", 0, 0},
                      SetHostCase{"DigitsAndDotsAreTakenUnchanged", "10.0.0", "10.0.0", "10.0.0", 0, 0},
                      SetHostCase{"ANameGivesItsFirstAddress", "files.example.test", "192.0.2.7",
                                  "files.example.test", 0, 1},
                      SetHostCase{"AnUnknownNameIsAnError", "nothing.example.test", "", "",
                                  CSimpleSocket::WSAHOST_NOT_FOUND, 1},
                      SetHostCase{"AnEmptyTextIsNothing", "", "", "", 0, 0}),
    [](const ::testing::TestParamInfo<SetHostCase>& info) { return info.param.name; });

// This one uses the real resolver. The ".invalid" domain is reserved and has no hosts. The exact
// code is left open, because resolvers can fail in different ways.
TEST(SetHostResolverTest, ANameUnderInvalidDoesNotResolve)
{
    CSimpleSocket socket;
    socket.SetHost("no-such-host.invalid");
    EXPECT_TRUE(socket.GetAddressText().empty());
    EXPECT_NE(socket.GetErrorCode(), 0);
}

TEST(CPingTest, AHostThatDoesNotResolveSendsNothingAndFails)
{
    FakeResolving ping;
    CPingResults results;
    // A marker: if it is still there after the call, Ping did not write to the results.
    results.m_AddressText = "untouched";
    EXPECT_EQ(ping.Ping("nothing.example.test", &results, 255), 0);
    // Ping reports its own status here, not the WSAHOST_NOT_FOUND that the look-up returned.
    EXPECT_EQ(ping.GetErrorCode(), CPing::IP_BAD_DESTINATION);
    EXPECT_EQ(results.m_AddressText, "untouched");
}

TEST(CPingTest, ThePayloadIsFiftyNineBytesOfText)
{
    EXPECT_EQ(CPing::kPayloadSize, 59u);
    // The text repeats every 20 characters: 8 for "Korvane " and 12 for three times "YES!". The
    // last run starts at 40 and lacks its final "!", so 40 + 19 = 59. The check at 40 also needs a
    // terminating zero after the payload.
    EXPECT_EQ(std::string(CPing::kPayload, 20), "Korvane YES!YES!YES!");
    EXPECT_EQ(std::string(CPing::kPayload + 40), "Korvane YES!YES!YES");
}

// Type and code are -1 when no ICMP message came back. The error is an errno value and is set in
// the cases of kind Error.
struct StatusCase {
    std::string name;
    Kind kind;
    int type;
    int code;
    int error;
    int status;
};

class CPingStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(CPingStatusTest, NamesEachAnswerByItsIcmpStatus)
{
    const StatusCase& c = GetParam();
    platform::IcmpEchoOutcome outcome;
    outcome.kind = c.kind;
    outcome.icmpType = c.type;
    outcome.icmpCode = c.code;
    outcome.error = c.error;
    EXPECT_EQ(CPing::StatusOf(outcome), c.status);
}

// Several inputs can share a status: host unreachable (3, 1) and host prohibited (3, 10) both give
// 11003. A local ENETUNREACH gives 11002, the same as a router's network unreachable, while EPERM
// falls to the general 11050.
INSTANTIATE_TEST_SUITE_P(
    Answers, CPingStatusTest,
    ::testing::Values(StatusCase{"TimedOut", Kind::TimedOut, -1, -1, 0, 11010},
                      StatusCase{"NetworkUnreachable", Kind::Unreachable, 3, 0, 0, 11002},
                      StatusCase{"HostUnreachable", Kind::Unreachable, 3, 1, 0, 11003},
                      StatusCase{"HostProhibited", Kind::Unreachable, 3, 10, 0, 11003},
                      StatusCase{"ProtocolUnreachable", Kind::Unreachable, 3, 2, 0, 11004},
                      StatusCase{"PortUnreachable", Kind::Unreachable, 3, 3, 0, 11005},
                      StatusCase{"FragmentationNeeded", Kind::Unreachable, 3, 4, 0, 11009},
                      StatusCase{"TtlExpiredInTransit", Kind::TimeExceeded, 11, 0, 0, 11013},
                      StatusCase{"TtlExpiredInReassembly", Kind::TimeExceeded, 11, 1, 0, 11014},
                      StatusCase{"ParameterProblem", Kind::OtherError, 12, 0, 0, 11015},
                      StatusCase{"SourceQuench", Kind::OtherError, 4, 0, 0, 11016},
                      StatusCase{"NoRouteOnThisMachine", Kind::Error, -1, -1, ENETUNREACH, 11002},
                      StatusCase{"AnotherSendFailure", Kind::Error, -1, -1, EPERM, 11050}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST(CPingTest, ErrorTextsAreTheStatusTable)
{
    // Some statuses have a description after the name and others just the name. A number outside
    // the table, such as 11099, is put into the text itself.
    const std::vector<std::pair<unsigned long, std::string>> texts = {
        {0, "IP_SUCCESS: Success"},
        {11002, "IP_DEST_NET_UNREACHABLE: Network unreachable"},
        {11003, "IP_DEST_HOST_UNREACHABLE: Destination Host Unreachable"},
        {11010, "IP_REQ_TIMED_OUT: Request timed out"},
        {11013, "IP_TTL_EXPIRED_TRANSIT"},
        {11021, "IP_MTU_CHANGE"},
        {11050, "IP_GENERAL_FAILURE"},
        {11255, "IP_PENDING"},
        {11099, "Unknown error 11099"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(CPing::GetErrorText(code), text) << code;
}

TEST(CPingResultsTest, AReplyGivesTheDottedAddressRoundTripAndTtl)
{
    platform::IcmpEchoOutcome reply;
    reply.kind = Kind::EchoReply;
    // inet_pton writes the address in network byte order, which is how the outcome carries it.
    inet_pton(AF_INET, "192.168.1.20", &reply.from);
    reply.roundTripMs = 3;
    reply.ttl = 128;
    CPingResults results(reply);
    EXPECT_EQ(results.m_AddressText, "192.168.1.20");
    EXPECT_EQ(results.m_RoundTrip, 3u);
    EXPECT_EQ(results.m_TTL, 128);
    // A null reply is allowed and clears the address and round trip of the earlier one.
    results.SetReply(nullptr);
    EXPECT_TRUE(results.m_AddressText.empty());
    EXPECT_EQ(results.m_RoundTrip, 0u);
}

} // namespace
