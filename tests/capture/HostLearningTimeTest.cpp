// The time host learning gives a frame's sides: the clock is read once per
// frame, both sides of the frame (new hosts, known hosts, remembered sides,
// sides learnt by MAC only) take that one time, and the next frame reads the
// clock again, even when its packet object, bytes and numbers are those of
// the frame before; within a batch of frames the clock is read once, when
// the batch begins, and every frame of it takes that time. The clock is a
// counter: every read gives a later time.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/source/Adapter.h"
#include "capture/hosts/HostTable.h"
#include "capture/hosts/NameTable.h"
#include "capture/decode/Packet.h"
#include "foundation/RunFlags.h"
#include "foundation/Timestamp.h"
#include "tests/capture/CaptureFakes.h"
#include "tests/capture/FrameBuilder.h"

namespace {

using namespace frames;
using namespace frames::host;

// The clock: 1000 file-time units later at every read.
std::uint64_t g_Reads = 0;
Timestamp CountingClock()
{
    ++g_Reads;
    return Timestamp::FromFileTime(g_Reads * 1000);
}

class HostLearningTimeTest : public ::testing::Test {
protected:
    HostLearningTimeTest() : m_Table(HostNameTables{&m_Mac, &m_Ip, &m_Ipx})
    {
        g_Reads = 0;
        m_Table.SetClock(&CountingClock);
    }
    ~HostLearningTimeTest() override { g_RunFlags.m_MacOnlyReporting = false; }

    // The frame in the one packet object every frame uses, decoded.
    Packet& Frame(const Bytes& bytes, std::uint64_t time = 0, std::uint64_t sequence = 0, Adapter* adapter = nullptr)
    {
        m_Packet.reset();
        m_Packet.emplace(bytes.data(), static_cast<int>(bytes.size()), adapter, 0u, time, sequence);
        m_Packet->Decode();
        return *m_Packet;
    }

    // Learns both sides of the frame; both must have taken the time of one
    // new read of the clock, which is returned.
    Timestamp LearnBoth(const Packet& frame)
    {
        const std::uint64_t reads = g_Reads;
        const HostAddress* source = m_Table.LearnSource(frame);
        const HostAddress* destination = m_Table.LearnDestination(frame);
        EXPECT_EQ(g_Reads, reads + 1) << "one read per frame";
        const Timestamp time = Timestamp::FromFileTime(g_Reads * 1000);
        for (const HostAddress* host : {source, destination}) {
            if (host == nullptr) {
                ADD_FAILURE() << "a side was not learnt";
                continue;
            }
            EXPECT_EQ(host->GetChanged(), time);
        }
        return time;
    }

    MacAddressTable m_Mac;
    IpAddressTable m_Ip{false};
    IpxAddressTable m_Ipx;
    HostTable m_Table;
    // Never opened: frames only point to it.
    capture_fakes::FakeAdapter m_Adapter;
    std::optional<Packet> m_Packet;
};

TEST_F(HostLearningTimeTest, BothSidesOfAFrameTakeOneReadAndTheNextFrameReadsAgain)
{
    const Bytes oneToTwo = IpFrame(1, 1, 2, 2);
    const Bytes twoToOne = IpFrame(2, 2, 1, 1);
    struct Case {
        std::string m_Name;
        bool m_CacheOn;
        bool m_MacOnly;
    };
    const std::vector<Case> cases = {
        {"sides remembered", true, false},
        {"every side through its candidate", false, false},
        {"MAC-only reporting of listed stations", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        m_Table.Clear();
        m_Table.SetSideCacheOn(c.m_CacheOn);
        m_Table.SetMacOnlyAddresses({GetMacKey(Mac(1)), GetMacKey(Mac(2))}, false);
        g_RunFlags.m_MacOnlyReporting = c.m_MacOnly;

        // New stations: created, added and changed at the frame's time.
        const Timestamp first = LearnBoth(Frame(oneToTwo));
        ASSERT_EQ(m_Table.GetCount(), 2);
        for (int i = 0; i < m_Table.GetCount(); ++i) {
            EXPECT_EQ(m_Table.GetAt(i)->GetCreated(), first);
            EXPECT_EQ(m_Table.GetAt(i)->GetAdded(), first);
        }
        // The same frame again, and again (remembered sides), then the
        // other way: every frame a later time, created times kept.
        Timestamp last = first;
        for (const Bytes* bytes : {&oneToTwo, &oneToTwo, &oneToTwo, &twoToOne, &twoToOne}) {
            const Timestamp time = LearnBoth(Frame(*bytes));
            EXPECT_GT(time, last);
            last = time;
        }
        for (int i = 0; i < m_Table.GetCount(); ++i)
            EXPECT_EQ(m_Table.GetAt(i)->GetCreated(), first);
        EXPECT_EQ(m_Table.GetCount(), 2);
    }
}

TEST_F(HostLearningTimeTest, AnotherFrameInTheSamePacketObjectReadsAgain)
{
    const Bytes oneToTwo = IpFrame(1, 1, 2, 2);
    const Bytes copy = oneToTwo;
    LearnBoth(Frame(oneToTwo));
    LearnBoth(Frame(oneToTwo));

    // A source side learnt, then the destination side of a frame that
    // differs in one thing only: the destination reads the clock again.
    struct Case {
        std::string m_Name;
        const Bytes* m_Bytes;
        std::uint64_t m_Time;
        std::uint64_t m_Sequence;
        Adapter* m_Adapter;
    };
    const std::vector<Case> cases = {
        {"other bytes", &copy, 5, 9, nullptr},
        {"another capture time", &oneToTwo, 6, 9, nullptr},
        {"another sequence number", &oneToTwo, 5, 10, nullptr},
        {"another adapter", &oneToTwo, 5, 9, &m_Adapter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        const std::uint64_t reads = g_Reads;
        const HostAddress* source = m_Table.LearnSource(Frame(oneToTwo, 5, 9));
        const HostAddress* destination =
            m_Table.LearnDestination(Frame(*c.m_Bytes, c.m_Time, c.m_Sequence, c.m_Adapter));
        EXPECT_EQ(g_Reads, reads + 2);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(destination, nullptr);
        EXPECT_LT(source->GetChanged(), destination->GetChanged());
    }
}

TEST_F(HostLearningTimeTest, ASideLearntTwiceStartsANewFrame)
{
    const Bytes bytes = IpFrame(1, 1, 2, 2);
    Packet& frame = Frame(bytes, 5, 9);
    LearnBoth(frame);

    // Destination first, then source: still one frame.
    std::uint64_t reads = g_Reads;
    const HostAddress* destination = m_Table.LearnDestination(frame);
    const HostAddress* source = m_Table.LearnSource(frame);
    EXPECT_EQ(g_Reads, reads + 1);
    EXPECT_EQ(source->GetChanged(), destination->GetChanged());

    // The same side twice: the second is another frame, and the other side
    // after it takes the second's time.
    reads = g_Reads;
    const HostAddress* firstSource = m_Table.LearnSource(frame);
    const Timestamp firstTime = firstSource->GetChanged();
    const HostAddress* secondSource = m_Table.LearnSource(frame);
    EXPECT_EQ(secondSource, firstSource);
    EXPECT_EQ(g_Reads, reads + 2);
    EXPECT_GT(secondSource->GetChanged(), firstTime);
    const Timestamp secondTime = secondSource->GetChanged();
    destination = m_Table.LearnDestination(frame);
    EXPECT_EQ(g_Reads, reads + 2);
    EXPECT_EQ(destination->GetChanged(), secondTime);
}

TEST_F(HostLearningTimeTest, FramesOfOneBatchTakeTheTimeReadWhenTheBatchBegan)
{
    const std::vector<Bytes> frames = {IpFrame(1, 1, 2, 2), IpFrame(1, 1, 2, 2), IpFrame(1, 1, 2, 2),
                                       IpFrame(2, 2, 1, 1), IpFrame(3, 3, 1, 1)};
    for (const bool cacheOn : {true, false}) {
        SCOPED_TRACE(cacheOn ? "sides remembered" : "every side through its candidate");
        m_Table.Clear();
        m_Table.SetSideCacheOn(cacheOn);
        Timestamp last;
        for (int batch = 0; batch < 2; ++batch) {
            SCOPED_TRACE("batch " + std::to_string(batch));
            const std::uint64_t reads = g_Reads;
            {
                HostTable::Batch learning(m_Table);
                const Timestamp time = Timestamp::FromFileTime(g_Reads * 1000);
                EXPECT_GT(time, last);
                last = time;
                // New stations, known ones and remembered sides alike.
                for (const Bytes& bytes : frames) {
                    Packet& frame = Frame(bytes);
                    EXPECT_EQ(m_Table.LearnSource(frame)->GetChanged(), time);
                    EXPECT_EQ(m_Table.LearnDestination(frame)->GetChanged(), time);
                }
            }
            EXPECT_EQ(g_Reads, reads + 1) << "one read per batch";
            ASSERT_EQ(m_Table.GetCount(), 3);
            for (int i = 0; i < m_Table.GetCount(); ++i) {
                EXPECT_EQ(m_Table.GetAt(i)->GetChanged(), last);
                EXPECT_EQ(m_Table.GetAt(i)->GetAdded(), batch == 0 ? last : m_Table.GetAt(i)->GetCreated());
            }
        }
        // After the batch, every frame reads the clock again.
        EXPECT_GT(LearnBoth(Frame(frames[0])), last);
    }
}

TEST_F(HostLearningTimeTest, WithoutAClockSetTheSystemClockIsRead)
{
    m_Table.SetClock(nullptr);
    const Bytes bytes = IpFrame(1, 1, 2, 2);
    for (int i = 0; i < 3; ++i) {
        const Timestamp before = GetCurrentTimestamp();
        Packet& frame = Frame(bytes);
        const HostAddress* source = m_Table.LearnSource(frame);
        const HostAddress* destination = m_Table.LearnDestination(frame);
        const Timestamp after = GetCurrentTimestamp();
        EXPECT_EQ(source->GetChanged(), destination->GetChanged());
        EXPECT_GE(source->GetChanged(), before);
        EXPECT_LE(source->GetChanged(), after);
    }
    EXPECT_EQ(g_Reads, 0u);
}

} // namespace
