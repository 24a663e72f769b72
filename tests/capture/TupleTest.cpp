// Tuples: key names, the text form, the ordering and its reversed sign,
// equality, selector matching with open fields, host ownership of copies,
// the exact-field key that finds a frame's tuple and the spread of its
// hash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "capture/hosts/HostAddress.h"
#include "capture/hosts/InterfaceInfo.h"
#include "capture/hosts/NameTable.h"
#include "tests/capture/NameTableTestSupport.h"
#include "capture/decode/Packet.h"
#include "capture/accounting/Tuple.h"
#include "tests/capture/FrameBuilder.h"

namespace {

// The test bodies build tuples over hosts handed out by Host(), which name this fixture's
// TestHosts part as their owner. Tuples and selectors made inside a test body are destroyed before
// the fixture object, so a tuple can give back its use of a host while that host still exists.
// Keep tuples local to the body for that reason.
class TupleTest : public ::testing::Test, protected TestHosts {
protected:
    // A tuple of a frame between two hosts.
    static std::unique_ptr<Tuple> Frame(HostAddress* source, HostAddress* destination, std::uint16_t transport = 6,
                                        std::uint16_t session = 80, std::uint16_t refSession = 80,
                                        std::uint16_t interfaceNumber = 1)
    {
        // The data link and network numbers are no parameters here: a tuple made this way reads
        // data=1 netw=2048 in the text form, and its presentation and application columns dump as
        // 0. With the defaults two frames differ in nothing but their hosts.
        return std::make_unique<Tuple>(
            TrafficFields(source, destination, transport, session, refSession, interfaceNumber));
    }
};

TEST(TupleKeyName, NamesEveryBitAndNothingElse)
{
    // The rows walk the single bits up to 1024 and then try two values without a name: 3, which is
    // source and destination together, and 2048, one bit past KEY_INVALID.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "KEY_NONE"},
        {1, "KEY_Source"},
        {2, "KEY_Destination"},
        {4, "KEY_Interface"},
        {8, "KEY_DataLinkProtocol"},
        {16, "KEY_NetworkProtocol"},
        {32, "KEY_TransportProtocol"},
        {64, "KEY_SessionProtocol"},
        {128, "KEY_PresentationProtocol"},
        {256, "KEY_ApplicationProtocol"},
        {512, "KEY_ReferenceSession"},
        {1024, "KEY_INVALID"},
        {3, "KEY_???"},
        {2048, "KEY_???"},
    };
    // The key goes into the failure message because two rows expect the same text.
    for (const auto& [key, name] : cases)
        EXPECT_STREQ(GetTupleKeyName(key), name) << key;
}

TEST_F(TupleTest, FormatShowsDefinedFieldsAndTheOneOpenField)
{
    // The case owns its tuple, so the text can be produced later in the loop and the tuples go
    // away with the array.
    struct Case {
        std::unique_ptr<Tuple> m_Tuple;
        const char* m_Text;
    };
    // A tuple built from a key alone has no field filled in, so the text is the key name plus a
    // mark for the one field it names: an asterisk, or a question mark for the reference session.
    // Key 3 names no single field and gets no mark. Interface 0 is a real value and prints as
    // if=0, since an open interface is 0xFFFF. The frame row has KEY_NONE and lists what is
    // defined, leaving out its zero presentation and application.
    Case cases[] = {
        {std::make_unique<Tuple>(KEY_Source), "key=KEY_Source src=*"},
        {std::make_unique<Tuple>(KEY_Destination), "key=KEY_Destination dst=*"},
        {std::make_unique<Tuple>(KEY_Interface), "key=KEY_Interface if=*"},
        {std::make_unique<Tuple>(KEY_DataLinkProtocol), "key=KEY_DataLinkProtocol data=*"},
        {std::make_unique<Tuple>(KEY_NetworkProtocol), "key=KEY_NetworkProtocol netw=*"},
        {std::make_unique<Tuple>(KEY_TransportProtocol), "key=KEY_TransportProtocol tran=*"},
        {std::make_unique<Tuple>(KEY_SessionProtocol), "key=KEY_SessionProtocol sess=*"},
        {std::make_unique<Tuple>(KEY_PresentationProtocol), "key=KEY_PresentationProtocol pres=*"},
        {std::make_unique<Tuple>(KEY_ApplicationProtocol), "key=KEY_ApplicationProtocol appl=*"},
        {std::make_unique<Tuple>(KEY_ReferenceSession), "key=KEY_ReferenceSession ref_sess=?"},
        {std::make_unique<Tuple>(static_cast<TupleKey>(3)), "key=KEY_???"},
        {std::make_unique<Tuple>(std::uint16_t{80}, KEY_SessionProtocol), "key=KEY_SessionProtocol sess=80"},
        {std::make_unique<Tuple>(std::uint16_t{0}, KEY_Interface), "key=KEY_Interface if=0"},
        {std::make_unique<Tuple>(Ip("10.0.0.5"), KEY_Destination), "key=KEY_Destination dst=IP=10.0.0.5 (UNKNOWN)"},
        {Frame(Host(nullptr, "10.0.0.1"), Host(nullptr, "10.0.0.2"), 17, 53, 53),
         "key=KEY_NONE src=IP=10.0.0.1 (AUTH) dst=IP=10.0.0.2 (AUTH) if=1 data=1 netw=2048 tran=17 sess=53 "
         "ref_sess=53"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.m_Tuple->Format(false), c.m_Text);
}

TEST_F(TupleTest, CompareAnswersOneWhenThisSortsFirst)
{
    // Hosts without a MAC differ here by IP alone; base and the rows below share the same two, so
    // the host step of the compare ties and the numbers decide.
    HostAddress* a = Host(nullptr, "10.0.0.1");
    HostAddress* b = Host(nullptr, "10.0.0.2");
    const auto base = Frame(a, b, 6, 80, 80, 1);
    EXPECT_EQ(base->Compare(*base), 0);
    // A second object with the same values must tie as well, so the result can't depend on object
    // identity.
    EXPECT_EQ(base->Compare(*Frame(a, b, 6, 80, 80, 1)), 0);

    struct Case {
        const char* m_Name;
        std::unique_ptr<Tuple> m_Larger;
    };
    // Each row sorts after base. In the last one interface 2 beats 1 although transport 1 is below
    // 6 and both sessions are below 80, which fails if a later field is looked at first.
    Case cases[] = {
        {"interface", Frame(a, b, 6, 80, 80, 2)},
        {"transport", Frame(a, b, 17, 80, 80, 1)},
        {"session", Frame(a, b, 6, 81, 80, 1)},
        {"reference session", Frame(a, b, 6, 80, 81, 1)},
        // The interface decides before the later, smaller fields.
        {"first difference decides", Frame(a, b, 1, 1, 1, 2)},
    };
    for (const Case& c : cases) {
        // The sign is the reverse of strcmp: the smaller tuple answers 1 when asked about the
        // larger. Both directions are checked, because a sort needs the two answers to mirror each
        // other.
        EXPECT_EQ(base->Compare(*c.m_Larger), 1) << c.m_Name;
        EXPECT_EQ(c.m_Larger->Compare(*base), -1) << c.m_Name;
        EXPECT_FALSE(base->IsEqualTo(*c.m_Larger)) << c.m_Name;
    }
    // Hosts come first and carry their own compare.
    const auto swapped = Frame(b, a);
    // Which host sorts first is left open; just a difference and opposite signs are required. The
    // check against zero has to be there, as two zeros would also satisfy the next line.
    EXPECT_NE(base->Compare(*swapped), 0);
    EXPECT_EQ(base->Compare(*swapped), -swapped->Compare(*base));
}

TEST_F(TupleTest, EqualsComparesTheSessionOnlyWhenAsked)
{
    HostAddress* a = Host("00:00:00:00:00:01", "10.0.0.1");
    HostAddress* b = Host("00:00:00:00:00:02", "10.0.0.2");
    const auto tuple = Frame(a, b, 6, 80, 80);
    const auto otherSession = Frame(a, b, 6, 8080, 80);
    // The flag leaves out the session field alone: 80 against 8080 passes with false and fails
    // with true, while reference session 80 against 81 fails even with false.
    EXPECT_TRUE(tuple->Equals(*otherSession, false));
    EXPECT_FALSE(tuple->Equals(*otherSession, true));
    EXPECT_FALSE(tuple->Equals(*Frame(a, b, 6, 80, 81), false));
    // Direction counts: the same two hosts on opposite sides make a different tuple.
    EXPECT_FALSE(tuple->Equals(*Frame(b, a, 6, 80, 80), false));
    // Hosts are equal by their addresses, not by their objects.
    EXPECT_TRUE(tuple->Equals(*Frame(Host("00:00:00:00:00:01", nullptr), b, 6, 80, 80), true));
}

TEST_F(TupleTest, MatchesOnlyTheNamedFields)
{
    // This host and the next share a MAC, but this one has no IP. Matching has to accept that
    // pair, so a selector that knows less about a host still finds its frames.
    HostAddress* macOnly = Host("00:00:00:00:00:01", nullptr);
    HostAddress* full = Host("00:00:00:00:00:01", "10.0.0.1");
    HostAddress* other = Host("00:00:00:00:00:09", "10.0.0.9");
    HostAddress* server = Host("00:00:00:00:00:02", "10.0.0.2");
    const auto packet = Frame(full, server, 17, 53, 53);

    Tuple selector(macOnly, KEY_Source);
    struct Case {
        const char* m_Name;
        const Tuple* m_A;
        const Tuple* m_B;
        std::uint32_t m_Bits;
        bool m_Matches;
    };
    // The table below keeps raw pointers, so these tuples need names of their own; one created
    // inside a row would be destroyed before the loop reads it.
    const auto otherSource = Frame(other, server, 17, 53, 53);
    const auto tcp = Frame(full, server, 6, 53, 53);
    const auto samePacket = Frame(full, server, 17, 53, 53);
    Tuple session(std::uint16_t{53}, KEY_SessionProtocol);
    // The bits passed in choose the fields compared. Zero bits, or KEY_INVALID alone, compare
    // nothing and so match even tuples with different sources and transports. In the last row the
    // selector defines its session only, so its open transport doesn't stand in the way of a UDP
    // frame.
    const Case cases[] = {
        {"host with fewer addresses", &selector, packet.get(), KEY_Source, true},
        {"host with another MAC", &selector, otherSource.get(), KEY_Source, false},
        {"no bits", otherSource.get(), tcp.get(), 0, true},
        {"invalid bit only", otherSource.get(), tcp.get(), KEY_INVALID, true},
        {"unnamed field differs", packet.get(), tcp.get(), KEY_NetworkProtocol | KEY_Source, true},
        {"named field differs", packet.get(), tcp.get(), KEY_TransportProtocol, false},
        {"every field", packet.get(), tcp.get(), KEY_ALL, false},
        {"every field, same values", packet.get(), samePacket.get(), KEY_ALL, true},
        {"open transport", &session, packet.get(), session.GetDefinedKeys(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tuple::Matches(*c.m_A, *c.m_B, c.m_Bits), c.m_Matches) << c.m_Name;

    // A null host pointer (a copy without hosts) matches any host.
    const Tuple hostless(*packet, SafeObject::PointerAssignment);
    // The source in otherSource has another MAC and IP than the packet that was copied, so the
    // match comes from the null pointers alone.
    EXPECT_TRUE(Tuple::Matches(hostless, *otherSource, KEY_Source | KEY_Destination));
}

TEST_F(TupleTest, SessionNumbersOfDifferentTransportsNeverMatch)
{
    HostAddress* a = Host(nullptr, "10.0.0.1");
    HostAddress* b = Host(nullptr, "10.0.0.2");
    // ICMP echo (0xE000 + 8) and UDP port 57352 share the number 0xE008.
    const auto icmp = Frame(a, b, 1, 0xE008, 0xE008);
    // Same hosts, same session and same reference session as the ICMP tuple: the transport, 17
    // against 1, is the only thing left to tell them apart.
    const auto udp = Frame(a, b, 17, 0xE008, 0xE008);
    // The bits don't name the transport, yet it takes part: a session number has a meaning only
    // within its transport, so two defined and different transports rule out a match on either
    // session field.
    EXPECT_FALSE(Tuple::Matches(*icmp, *udp, KEY_SessionProtocol));
    EXPECT_FALSE(Tuple::Matches(*icmp, *udp, KEY_ReferenceSession));
    EXPECT_FALSE(icmp->Equals(*udp, true));
    EXPECT_NE(icmp->GetFields(), udp->GetFields());
    // A selector without a transport still sees both.
    const Tuple selector(std::uint16_t{0xE008}, KEY_SessionProtocol);
    EXPECT_TRUE(Tuple::Matches(selector, *icmp, KEY_SessionProtocol));
    EXPECT_TRUE(Tuple::Matches(selector, *udp, KEY_SessionProtocol));
    // One with the transport sees only its own.
    Tuple echo(std::uint16_t{0xE008}, KEY_SessionProtocol);
    // The calls below still pass just the session bit. Defining the transport in the selector is
    // enough: 1 agrees with the ICMP tuple and conflicts with 17 in the UDP one.
    echo.SetKeyValue(1, KEY_TransportProtocol);
    EXPECT_TRUE(Tuple::Matches(echo, *icmp, KEY_SessionProtocol));
    EXPECT_FALSE(Tuple::Matches(echo, *udp, KEY_SessionProtocol));
}

TEST_F(TupleTest, DefinedKeysAndKeyValues)
{
    HostAddress* a = Host(nullptr, "10.0.0.1");
    // Three fields are given their open value: the shared null host as destination, reference
    // session 0 and interface 0xFFFF. They must be missing from the defined keys, as must the
    // presentation and application, which no one set.
    const auto tuple = Frame(a, &g_NullHostAddress, 6, 80, 0, 0xFFFF);
    EXPECT_EQ(tuple->GetDefinedKeys(),
              static_cast<std::uint32_t>(KEY_Source | KEY_DataLinkProtocol | KEY_NetworkProtocol
                                         | KEY_TransportProtocol | KEY_SessionProtocol));
    // Naming a field in the key doesn't define it; a value has to be stored. The next line shows
    // the opposite case, where 0 is a defined interface.
    EXPECT_EQ(Tuple(KEY_ReferenceSession).GetDefinedKeys(), 0u);
    EXPECT_EQ(Tuple(std::uint16_t{0}, KEY_Interface).GetDefinedKeys(), static_cast<std::uint32_t>(KEY_Interface));

    EXPECT_EQ(tuple->GetKeyHost(KEY_Source), a);
    // Asking for the wrong kind of field is answered quietly: null for a host lookup with a
    // number's key, 0 for a number lookup with a host's key or with two bits at once. A caller
    // can't tell that 0 from a stored 0.
    EXPECT_EQ(tuple->GetKeyHost(KEY_Interface), nullptr);
    EXPECT_EQ(tuple->GetKeyValue(KEY_NetworkProtocol), 0x0800);
    EXPECT_EQ(tuple->GetKeyValue(KEY_Source), 0);
    EXPECT_EQ(tuple->GetKeyValue(KEY_Interface | KEY_NetworkProtocol), 0);

    Tuple selector;
    // The value is wider than the field and keeps its low 16 bits: 0x12345 becomes 0x2345.
    selector.SetKeyValue(0x12345, KEY_ApplicationProtocol);
    EXPECT_EQ(selector.GetApplication(), 0x2345);
    // A key that isn't exactly one number field changes nothing, so the interface stays open at
    // 0xFFFF even though its bit is part of the combination.
    selector.SetKeyValue(7, KEY_Source | KEY_Interface);
    selector.SetKeyValue(7, KEY_INVALID);
    EXPECT_EQ(selector.GetInterface(), 0xFFFF);
}

TEST_F(TupleTest, CopiesShareOwnOrDropTheirHosts)
{
    HostAddress* a = Host("00:00:00:00:00:01", "10.0.0.1");
    HostAddress* b = Host("00:00:00:00:00:02", "10.0.0.2");
    const auto packet = Frame(a, b, 17, 53, 53);
    // The time is set so that the null time of the shallow copy further down proves something;
    // without it both would be null.
    packet->SetLastTime(Timestamp::FromFileTime(5));
    // The tuple of a frame uses the shared hosts without taking them over.
    EXPECT_EQ(a->GetUseCount(), 1);
    // The fixture has two base classes, so the cast picks the address of its TestHosts part, which
    // is the one the host records as owner.
    EXPECT_EQ(a->GetOwner(), static_cast<TestHosts*>(this));

    {
        // A shallow copy points at the same hosts and counts as one more user, taking the count
        // from 1 to 2; leaving the block must bring it back to 1.
        const Tuple shared(*packet, SafeObject::ShallowCopy);
        EXPECT_EQ(shared.GetSource(), a);
        EXPECT_EQ(shared.GetDestination(), b);
        EXPECT_EQ(a->GetUseCount(), 2);
        EXPECT_TRUE(shared.GetLastTime().IsNull()); // times are not copied
    }
    EXPECT_EQ(a->GetUseCount(), 1);
    {
        // A deep copy clones the hosts and owns the clones. They are equal in content but separate
        // objects, so the count of the original stays at 1.
        const Tuple deep(*packet, SafeObject::DeepCopy);
        ASSERT_NE(deep.GetSource(), a);
        EXPECT_TRUE(deep.GetSource()->IsOwnedBy(&deep));
        EXPECT_TRUE(deep.GetSource()->IsEqual(*a));
        EXPECT_EQ(deep.GetSession(), 53);
        EXPECT_EQ(a->GetUseCount(), 1);
    } // the sanitizer reports a leak if the deep copies stay behind
    // This copy takes the numbers but leaves both host pointers null, not at g_NullHostAddress.
    // Code that gets such a copy has to check for null before using a host.
    const Tuple pointers(*packet, SafeObject::PointerAssignment);
    EXPECT_EQ(pointers.GetSource(), nullptr);
    EXPECT_EQ(pointers.GetDestination(), nullptr);
    EXPECT_EQ(pointers.GetRefSession(), 53);
}

TEST_F(TupleTest, SelectorHostsAreTheTuplesOwn)
{
    Tuple selector(Mac("00:00:00:00:00:01"), KEY_Source);
    HostAddress* own = selector.GetSource();
    ASSERT_NE(own, &g_NullHostAddress);
    EXPECT_TRUE(own->IsOwnedBy(&selector));
    // A side that was never filled holds the shared null host, so reading it needs no null check.
    EXPECT_EQ(selector.GetDestination(), &g_NullHostAddress);

    // A host the tuple owns takes a new entry in place.
    selector.SetIp(Ip("10.0.0.1"), Tuple::SideSource);
    EXPECT_EQ(selector.GetSource(), own);
    EXPECT_TRUE(own->HasIp());

    // A shared host is never changed: the side gets a host of its own.
    HostAddress* shared = Host("00:00:00:00:00:02", nullptr);
    // Putting a shared host on a side counts as a use, 0 to 1, and doesn't change its owner.
    selector.SetHost(shared, Tuple::SideDestination);
    EXPECT_EQ(shared->GetUseCount(), 1);
    // Writing the IP into the shared host would change it for its other users. The tuple replaces
    // it with a host of its own and drops its use, so the count falls back to 0.
    selector.SetIp(Ip("10.0.0.2"), Tuple::SideDestination);
    EXPECT_NE(selector.GetDestination(), shared);
    EXPECT_FALSE(shared->HasIp());
    EXPECT_EQ(shared->GetUseCount(), 0);

    // The flag decides what stays on the side after the release: true leaves a null pointer, false
    // puts the shared null host back.
    selector.ReleaseHost(Tuple::SideDestination, true);
    EXPECT_EQ(selector.GetDestination(), nullptr);
    selector.ReleaseHost(Tuple::SideSource, false);
    EXPECT_EQ(selector.GetSource(), &g_NullHostAddress);
}

TEST_F(TupleTest, OneOwnedHostOnBothSidesIsDeletedOnce)
{
    auto host = std::make_unique<HostAddress>(Ip("10.0.0.1"), HostAddressUnknown, false);
    // Once released, the host has no owner, which lets the tuple below take it over and become
    // responsible for deleting it.
    HostAddress* raw = host.release();
    {
        Tuple tuple(raw, KEY_Source);
        EXPECT_TRUE(raw->IsOwnedBy(&tuple));
        // Now one owned object sits on both sides. Deleting by side would free it twice, so the
        // tuple has to notice the shared pointer.
        tuple.SetHost(raw, Tuple::SideDestination);
        // With the same host on both sides there is nothing to trade, and the call reports false.
        EXPECT_TRUE(tuple.SwapHosts(false) == false);
        tuple.SetHost(&g_NullHostAddress, Tuple::SideSource); // the destination still holds it
        EXPECT_TRUE(tuple.GetDestination()->HasIp());
    } // deleted here, once (the sanitizer checks)
}

TEST_F(TupleTest, SwapHostsTradesSidesAndKeys)
{
    HostAddress* a = Host(nullptr, "10.0.0.1");
    HostAddress* b = Host(nullptr, "10.0.0.2");
    // The key names neither host side, so asking for a swap that includes the key is refused as a
    // whole: false is returned, and both hosts and key stay as they were.
    Tuple interfaceKey(std::uint16_t{3}, KEY_Interface);
    interfaceKey.SetHost(a, Tuple::SideSource);
    EXPECT_FALSE(interfaceKey.SwapHosts(true));
    EXPECT_EQ(interfaceKey.GetSource(), a);
    EXPECT_EQ(interfaceKey.GetKey(), static_cast<std::uint32_t>(KEY_Interface));

    Tuple sourceKey(a, KEY_Source);
    sourceKey.SetHost(b, Tuple::SideDestination);
    // With true the key follows its host: a selector on source a becomes one on destination a and
    // keeps selecting by the same host. With false, further down, the hosts are traded back.
    EXPECT_TRUE(sourceKey.SwapHosts(true));
    EXPECT_EQ(sourceKey.GetKey(), static_cast<std::uint32_t>(KEY_Destination));
    EXPECT_EQ(sourceKey.GetSource(), b);
    EXPECT_EQ(sourceKey.GetDestination(), a);
    EXPECT_TRUE(sourceKey.SwapHosts(false));
    EXPECT_EQ(sourceKey.GetSource(), a);
}

TEST_F(TupleTest, DumpListsKeyHostsAndNumbers)
{
    // Session 53 and reference session 54 differ on purpose, so a mix-up of the two columns shows
    // in the expected row.
    const auto tuple = Frame(Host(nullptr, "10.0.0.1"), nullptr, 17, 53, 54, 2);
    EXPECT_EQ(tuple->FormatMemberHeader(DumpSeparatorBlank), "Key Srce Dest If DLnk Netw Tran Sess Pres Appl RefS Actions");
    const std::string members = tuple->FormatMembers(DumpStyleBare | DumpSeparatorBlank);
    // Searching backwards from position 0 can only find a match at the very start, so this tests
    // the prefix. The key has to be the first column.
    EXPECT_EQ(members.rfind("KEY_NONE ", 0), 0u) << members;
    EXPECT_NE(members.find("10.0.0.1"), std::string::npos) << members;
    // No destination host: an empty column.
    EXPECT_NE(members.find("  2 1 2048 17 53 0 0 54 $"), std::string::npos) << members;
}

TEST(InvalidTuple, IsAConstantStandingForNoTraffic)
{
    EXPECT_EQ(g_InvalidTuple.GetKey(), static_cast<std::uint32_t>(KEY_INVALID));
    EXPECT_TRUE(g_InvalidTuple.IsConstant());
    // The constant has its fields open, with the null host rather than a null pointer, so it can
    // be read like any other tuple; its text is the key name and nothing more.
    EXPECT_EQ(g_InvalidTuple.GetSource(), &g_NullHostAddress);
    EXPECT_EQ(g_InvalidTuple.GetInterface(), 0xFFFF);
    EXPECT_EQ(g_InvalidTuple.Format(false), "key=KEY_INVALID");
    EXPECT_EQ(g_InvalidTuple.GetTuple(), &g_InvalidTuple);
}

TEST_F(TupleTest, ExactFieldsFindTheTupleThatEqualsWouldFind)
{
    // Frame tuples over distinct stations: equal exact fields exactly when
    // Equals (with the session) holds, so a hash of the fields finds the
    // same tuple as a search with Equals.
    std::vector<HostAddress*> hosts = {Host("00:00:00:00:00:01", "10.0.0.1"), Host("00:00:00:00:00:01", "10.0.0.2"),
                                       Host("00:00:00:00:00:03", "10.0.0.3"), Host("00:00:00:00:00:04", nullptr)};
    // Four sources, four destinations, three transports, two sessions and two reference sessions
    // give 192 tuples, no two alike. The fields hold host pointers while Equals compares
    // addresses, so the agreement depends on the host list having no two objects that count as the
    // same station. The first two share a MAC but differ in IP.
    std::vector<std::unique_ptr<Tuple>> tuples;
    for (HostAddress* source : hosts) {
        for (HostAddress* destination : hosts) {
            for (const std::uint16_t transport : {1, 6, 17}) {
                for (const std::uint16_t session : {53, 0xE008}) {
                    tuples.push_back(Frame(source, destination, transport, session, session));
                    tuples.push_back(Frame(source, destination, transport, session, 1));
                }
            }
        }
    }
    // No hasher is named, so the map uses std::hash for TupleFields; each insertion must succeed,
    // since one failure would mean two tuples with the same fields.
    std::unordered_map<TupleFields, Tuple*> pool;
    for (const auto& tuple : tuples)
        EXPECT_TRUE(pool.emplace(tuple->GetFields(), tuple.get()).second);
    // Every ordered pair is tried, a tuple with itself included, so both a false hit and a missed
    // one would show.
    for (const auto& a : tuples) {
        for (const auto& b : tuples)
            EXPECT_EQ(a->GetFields() == b->GetFields(), a->Equals(*b, true)) << a->Format(false) << " / "
                                                                                 << b->Format(false);
    }
    // A new frame with known fields finds its tuple without making one.
    const TupleFields known = tuples[5]->GetFields();
    EXPECT_EQ(pool.at(known), tuples[5].get());
    EXPECT_EQ(TupleFieldsHash()(known), std::hash<TupleFields>()(tuples[5]->GetFields()));
}

// Records what a tuple passes to its action sets and can be told to refuse or fail. HasAction
// answers from m_Attached alone and ignores the list, so tests of that query set the pointer
// themselves.
class RecordingActions : public TupleActionSets {
public:
    void AccountPacket(Packet& packet, TAO* conversation) override
    {
        m_Times.push_back(packet.GetTime());
        m_Conversation = conversation;
    }
    bool HasAction(const MonitorAction* action) const override { return action == m_Attached; }
    bool AddAction(MonitorAction* action) override
    {
        // The throw comes before the list is touched, so a failed add leaves the count at zero.
        if (m_FailAdd)
            throw std::bad_alloc();
        if (action == m_Unlisted)
            return false;
        m_Listed.push_back(action);
        return true;
    }
    // Removing an action that isn't listed does nothing; one listed twice loses both entries.
    void RemoveAction(MonitorAction* action) override { std::erase(m_Listed, action); }
    std::size_t GetCount() const override { return m_Listed.size(); }
    const MonitorAction* m_Attached = nullptr;
    // An action whose target names no list.
    const MonitorAction* m_Unlisted = nullptr;
    bool m_FailAdd = false;
    std::vector<MonitorAction*> m_Listed;
    std::vector<std::uint64_t> m_Times;
    TAO* m_Conversation = nullptr;
};

TEST_F(TupleTest, StampFromPacketSetsTheLastTimeAndReachesTheActions)
{
    const std::uint8_t bytes[60] = {};
    Packet packet(bytes, sizeof bytes, 0, 0, 4242);
    const auto tuple = Frame(Host(nullptr, "10.0.0.1"), Host(nullptr, "10.0.0.2"));
    // Without sets attached the tuple still takes the packet's time, and the null conversation is
    // accepted.
    tuple->StampFromPacket(packet, nullptr);
    EXPECT_EQ(tuple->GetLastTime(), Timestamp::FromFileTime(4242));

    auto actions = std::make_unique<RecordingActions>();
    // The plain pointer is taken before the move; it stays usable as long as the tuple keeps the
    // sets.
    RecordingActions* seen = actions.get();
    tuple->SetActions(std::move(actions));
    Tuple conversationStandIn(KEY_NONE);
    tuple->StampFromPacket(packet, &conversationStandIn);
    // One entry, not two: the first stamp came before the sets were attached and isn't replayed to
    // them.
    EXPECT_EQ(seen->m_Times, std::vector<std::uint64_t>{4242});
    EXPECT_EQ(seen->m_Conversation, &conversationStandIn);
}

TEST_F(TupleTest, HasActionAsksTheAttachedSets)
{
    const auto tuple = Frame(Host(nullptr, "10.0.0.1"), Host(nullptr, "10.0.0.2"));
    // Only the address is compared: no action object is needed.
    const auto* action = reinterpret_cast<const MonitorAction*>(tuple.get());
    EXPECT_FALSE(tuple->HasAction(action)) << "no sets attached";
    auto actions = std::make_unique<RecordingActions>();
    // This has to happen while the test still holds the sets, since the next line gives them to
    // the tuple.
    actions->m_Attached = action;
    tuple->SetActions(std::move(actions));
    EXPECT_TRUE(tuple->HasAction(action));
    EXPECT_FALSE(tuple->HasAction(nullptr));
}

// Accepts what it is told to, and hands out recording sets.
class RecordingBinder : public TupleActionBinder {
public:
    bool Accepts(const MonitorAction& action, const Tuple&) const override { return &action != m_Refused; }
    // The settings are copied into each new set, so changing the binder later doesn't reach sets
    // already made. The method is const, hence the mutable counter.
    std::unique_ptr<TupleActionSets> CreateSets() const override
    {
        auto sets = std::make_unique<RecordingActions>();
        sets->m_Unlisted = m_Unlisted;
        sets->m_FailAdd = m_FailAdd;
        ++m_Made;
        return sets;
    }
    const MonitorAction* m_Refused = nullptr;
    const MonitorAction* m_Unlisted = nullptr;
    bool m_FailAdd = false;
    mutable int m_Made = 0;
};

TEST_F(TupleTest, AttachActionMakesSetsOnTheFirstActionAndDetachDropsThemWithTheLast)
{
    const auto tuple = Frame(Host(nullptr, "10.0.0.1"), Host(nullptr, "10.0.0.2"));
    // The tuple never calls into an action: addresses of any object do.
    int objects[4] = {};
    auto* first = reinterpret_cast<MonitorAction*>(&objects[0]);
    auto* second = reinterpret_cast<MonitorAction*>(&objects[1]);
    auto* refused = reinterpret_cast<MonitorAction*>(&objects[2]);
    auto* unlisted = reinterpret_cast<MonitorAction*>(&objects[3]);
    RecordingBinder binder;
    // Both are set before the first attach, because sets take over m_Unlisted when they are
    // created.
    binder.m_Refused = refused;
    binder.m_Unlisted = unlisted;

    // Null and refused actions are turned down before CreateSets is called, which the count of 0
    // confirms.
    EXPECT_FALSE(tuple->AttachAction(nullptr, binder));
    EXPECT_FALSE(tuple->AttachAction(refused, binder));
    EXPECT_EQ(binder.m_Made, 0) << "a refused action makes no sets";
    // Here sets are made, but AddAction returns false and their count stays 0, so the tuple lets
    // them go and ends up with none.
    EXPECT_FALSE(tuple->AttachAction(unlisted, binder)) << "sets that stay empty are dropped again";
    EXPECT_EQ(tuple->GetActions(), nullptr);
    EXPECT_FALSE(tuple->DetachAction(first)) << "no sets";

    EXPECT_TRUE(tuple->AttachAction(first, binder));
    TupleActionSets* sets = tuple->GetActions();
    ASSERT_NE(sets, nullptr);
    EXPECT_TRUE(tuple->AttachAction(second, binder));
    EXPECT_EQ(tuple->GetActions(), sets) << "the second action joins the same sets";
    // The result tells whether the tuple has sets afterwards, not whether this action was listed:
    // the count stays at 2.
    EXPECT_TRUE(tuple->AttachAction(unlisted, binder)) << "the tuple still has its sets";
    EXPECT_EQ(sets->GetCount(), 2u);

    EXPECT_TRUE(tuple->DetachAction(first));
    EXPECT_EQ(tuple->GetActions(), sets);
    // The count reaches 0 and the sets are destroyed, so the sets pointer must not be used after
    // this call.
    EXPECT_TRUE(tuple->DetachAction(second));
    EXPECT_EQ(tuple->GetActions(), nullptr) << "the last action leaving drops the sets";
}

TEST_F(TupleTest, AttachActionThatRunsOutOfMemoryLeavesNoSets)
{
    const auto tuple = Frame(Host(nullptr, "10.0.0.1"), Host(nullptr, "10.0.0.2"));
    int object = 0;
    auto* action = reinterpret_cast<MonitorAction*>(&object);
    RecordingBinder binder;
    binder.m_FailAdd = true;
    // The exception reaches the caller. The sets made for this attempt must not stay behind empty,
    // as a tuple with sets is expected to have an action in them.
    EXPECT_THROW(tuple->AttachAction(action, binder), std::bad_alloc);
    EXPECT_EQ(tuple->GetActions(), nullptr);
}

// The tuples of a busy network: a few hundred hosts laid out as the heap
// lays them out, each talking to a few peers over a few protocols and
// ports. Their homes in a pool-sized map must spread like random ones, and
// fields that differ in any one field (or have their hosts swapped) must
// hash apart.
TEST(TupleFieldsHash, SpreadsPoolTuplesOverTheSlots)
{
    // Only addresses are taken from this block; no host object is ever built or read in it. With
    // 900 places of 176 bytes, indexes up to 899 are valid, and those from 855 on are not used by
    // the keys.
    std::vector<unsigned char> heap(900 * 176);
    const auto host = [&](std::size_t i) { return reinterpret_cast<const HostAddress*>(&heap[i * 176]); };
    // The order compares raw bytes, which is enough to drop duplicates. It relies on equal fields
    // having equal bytes, so padding added to TupleFields would have to be considered here.
    std::set<TupleFields, bool (*)(const TupleFields&, const TupleFields&)> keys(
        [](const TupleFields& a, const TupleFields& b) { return std::memcmp(&a, &b, sizeof a) < 0; });
    const std::uint16_t ports[] = {80, 443, 53, 22, 8080, 3389};
    // Each source adds 3 destinations times 6 ports, 18 keys. The size is checked once per source,
    // so the loop ends after 834 sources with 15,012 keys.
    for (std::size_t s = 0; s < 855 && keys.size() < 15000; ++s) {
        for (std::size_t d = 1; d <= 3; ++d) {
            for (std::uint16_t port : ports) {
                TupleFields fields;
                fields.m_Source = host(s);
                // The multiplier scatters the peers over the block instead of placing them next to
                // the source: s = 200 and d = 1 gives 1401 % 855 = 546.
                fields.m_Destination = host((s * 7 + d) % 855);
                fields.m_DataLink = 1;
                fields.m_Network = 2048;
                fields.m_Transport = port == 53 ? 17 : 6;
                fields.m_Session = port;
                fields.m_RefSession = port;
                keys.insert(fields);
            }
        }
    }
    ASSERT_GE(keys.size(), 14000u);
    // The home of OpenHashMap with 32768 slots: the top 15 bits of the
    // multiplied hash.
    std::set<std::uint64_t> homes;
    for (const TupleFields& fields : keys)
        homes.insert((TupleFieldsHash()(fields) * 0x9E3779B97F4A7C15ULL) >> 49);
    // Random homes: 32768 * (1 - e^(-n/32768)) distinct ones, about 11,500
    // for 15,000 keys; a hash that ignores a field or clusters pointers gives
    // far fewer.
    const double n = static_cast<double>(keys.size());
    const double expected = 32768.0 * (1.0 - std::exp(-n / 32768.0));
    // Just the lower side is limited: up to 5 percent fewer homes than random is accepted, and a
    // more even spread passes too.
    EXPECT_GT(static_cast<double>(homes.size()), expected * 0.95) << homes.size() << " of " << keys.size();

    TupleFields base = *keys.begin();
    base.m_Source = host(1);
    base.m_Destination = host(2);
    // Entry 0 stays equal to base and each other entry changes one field, so a hash that skips a
    // field gives two equal values and the set comes out smaller.
    std::vector<TupleFields> variants(11, base);
    variants[1].m_Source = host(899);
    variants[2].m_Destination = host(898);
    variants[3].m_Interface = 1;
    variants[4].m_DataLink = 2;
    variants[5].m_Network = 1;
    variants[6].m_Transport = 1;
    variants[7].m_Session = 1;
    variants[8].m_Presentation = 1;
    variants[9].m_Application = 1;
    variants[10].m_RefSession = 1;
    // Trading the two hosts catches a hash that combines them symmetrically, for example by a
    // plain XOR, and would put both directions of a conversation in one place.
    TupleFields swapped = base;
    std::swap(swapped.m_Source, swapped.m_Destination);
    variants.push_back(swapped);
    std::set<std::size_t> hashes;
    for (const TupleFields& fields : variants)
        hashes.insert(TupleFieldsHash()(fields));
    EXPECT_EQ(hashes.size(), variants.size());
}

} // namespace
