// The receive calls of the packet driver on offline handles: they remember
// the last handle they looked up, so each call must still reach the adapter
// of its own handle and a closed handle must be refused, whichever thread
// closed it.
#include <gtest/gtest.h>

#include "tests/support/TempHome.h"
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/PacketDriver.h"

namespace {

using namespace platform;

// A pcap file (microseconds, Ethernet) of `count` 60-byte frames, each
// filled with `fill` and its number.
std::string WritePcap(const std::string& path, std::uint8_t fill, int count)
{
    std::vector<std::uint8_t> bytes;
    auto put32 = [&bytes](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put32(0xA1B2C3D4);
    put32(0x00040002); // version 2.4
    put32(0);
    put32(0);
    put32(65535);
    put32(1);
    for (int i = 0; i < count; ++i) {
        put32(1'700'000'000 + static_cast<std::uint32_t>(i));
        put32(0);
        put32(60);
        put32(60);
        std::vector<std::uint8_t> frame(60, fill);
        frame[59] = static_cast<std::uint8_t>(i);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return "file:" + path;
}

// Releases the file's frames (any non-zero packet filter).
void Release(int handle)
{
    std::uint32_t filter = kPacketTypeDirected;
    NdisRequestBlock block;
    block.m_Request.m_RequestType = kNdisRequestSetInformation;
    block.m_Request.m_Oid = kOidGenCurrentPacketFilter;
    block.m_Request.m_InformationBuffer = &filter;
    block.m_Request.m_InformationBufferLength = sizeof filter;
    ASSERT_EQ(W32N_MakeNdisRequest(handle, block, nullptr, 1), kNdisStatusSuccess);
}

class PacketDriverHandles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Area = std::make_unique<PacketDriverArea>();
        m_Area->m_DataSize = kPacketDataSize;
    }

    // Schedules a read on the handle and takes its frame: the fill byte and
    // number of the frame, or -1 when the driver refuses the handle.
    int ReadOne(int handle)
    {
        PacketOverlapped overlapped;
        std::uint32_t count = 0;
        if (W32N_PacketRead(handle, m_Area.get(), &count, &overlapped, 0) != 0) {
            EXPECT_EQ(W32N_GetLastError(), static_cast<std::uint32_t>(EBADF));
            return -1;
        }
        errno = 0;
        if (!GetOverlappedResult(handle, &overlapped, &count, false)) {
            ADD_FAILURE() << "no frame, errno " << errno;
            return -1;
        }
        EXPECT_EQ(m_Area->m_FrameLength, 60u);
        return m_Area->m_FrameData[0] * 256 + m_Area->m_FrameData[59];
    }

    TempFolder m_Temp{"kvdriver"};
    std::string m_Folder = m_Temp.Path().string();
    std::unique_ptr<PacketDriverArea> m_Area;
};

TEST_F(PacketDriverHandles, EachCallReachesItsOwnHandle)
{
    const int a = W32N_OpenAdapterA(WritePcap(m_Folder + "/a.pcap", 0xAA, 4).c_str());
    const int b = W32N_OpenAdapterA(WritePcap(m_Folder + "/b.pcap", 0xBB, 4).c_str());
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    Release(a);
    Release(b);
    const int order[] = {a, a, b, a, b, b};
    const int expected[] = {0xAA00, 0xAA01, 0xBB00, 0xAA02, 0xBB01, 0xBB02};
    for (std::size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(ReadOne(order[i]), expected[i]) << "read " << i;
    EXPECT_EQ(W32N_CloseAdapter(a), 0);
    EXPECT_EQ(W32N_CloseAdapter(b), 0);
}

TEST_F(PacketDriverHandles, ClosedHandleIsRefusedWhicheverThreadClosedIt)
{
    struct Case {
        const char* m_Name;
        bool m_CloseOnAnotherThread;
    };
    for (const Case c : {Case{"same thread", false}, Case{"another thread", true}}) {
        SCOPED_TRACE(c.m_Name);
        const int handle = W32N_OpenAdapterA(WritePcap(m_Folder + "/c.pcap", 0xCC, 4).c_str());
        ASSERT_GT(handle, 0);
        Release(handle);
        EXPECT_EQ(ReadOne(handle), 0xCC00); // the handle is now this thread's last look-up
        if (c.m_CloseOnAnotherThread)
            std::thread([handle] { EXPECT_EQ(W32N_CloseAdapter(handle), 0); }).join();
        else
            EXPECT_EQ(W32N_CloseAdapter(handle), 0);

        EXPECT_EQ(ReadOne(handle), -1);
        PacketOverlapped overlapped;
        overlapped.m_State = PacketOverlapped::Pending;
        std::uint32_t count = 0;
        errno = 0;
        EXPECT_FALSE(GetOverlappedResult(handle, &overlapped, &count, false));
        EXPECT_EQ(errno, EBADF);
    }
}

TEST_F(PacketDriverHandles, LookUpOnAnotherThreadDoesNotDisturbThisOne)
{
    const int a = W32N_OpenAdapterA(WritePcap(m_Folder + "/a.pcap", 0xAA, 4).c_str());
    ASSERT_GT(a, 0);
    Release(a);
    EXPECT_EQ(ReadOne(a), 0xAA00);
    // Another thread opens, reads and closes its own handle meanwhile.
    std::thread([this] {
        const int b = W32N_OpenAdapterA(WritePcap(m_Folder + "/b.pcap", 0xBB, 4).c_str());
        ASSERT_GT(b, 0);
        Release(b);
        auto area = std::make_unique<PacketDriverArea>();
        area->m_DataSize = kPacketDataSize;
        PacketOverlapped overlapped;
        std::uint32_t count = 0;
        ASSERT_EQ(W32N_PacketRead(b, area.get(), &count, &overlapped, 0), 0u);
        ASSERT_TRUE(GetOverlappedResult(b, &overlapped, &count, false));
        EXPECT_EQ(area->m_FrameData[0], 0xBB);
        EXPECT_EQ(W32N_CloseAdapter(b), 0);
    }).join();
    EXPECT_EQ(ReadOne(a), 0xAA01);
    EXPECT_EQ(W32N_CloseAdapter(a), 0);
}

// Reads scheduled on one handle, in the order the driver is to fill them.
class ScheduledReads {
public:
    ScheduledReads(int handle, std::size_t count)
        : m_Handle(handle), m_Areas(count), m_Overlapped(count), m_Counts(count)
    {
        for (auto& area : m_Areas) {
            area = std::make_unique<PacketDriverArea>();
            area->m_DataSize = kPacketDataSize;
        }
    }

    // Schedules read i; a read still pending moves to the end of the order.
    void Schedule(std::size_t i)
    {
        ASSERT_EQ(W32N_PacketRead(m_Handle, m_Areas[i].get(), &m_Counts[i], &m_Overlapped[i], 0), 0u);
        m_Order.erase(std::remove(m_Order.begin(), m_Order.end(), i), m_Order.end());
        m_Order.push_back(i);
    }

    // Completes the first `count` reads of the order through the last of
    // them and checks that they took the file's next frames in that order.
    void Complete(std::size_t count)
    {
        ASSERT_LE(count, m_Order.size());
        std::uint32_t bytes = 0;
        ASSERT_TRUE(GetOverlappedResult(m_Handle, &m_Overlapped[m_Order[count - 1]], &bytes, false));
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = m_Order[k];
            EXPECT_EQ(m_Overlapped[i].m_State, PacketOverlapped::Completed) << "read " << i;
            EXPECT_EQ(m_Areas[i]->m_FrameData[59], m_NextFrame) << "read " << i;
            ++m_NextFrame;
        }
        for (std::size_t k = count; k < m_Order.size(); ++k)
            EXPECT_EQ(m_Overlapped[m_Order[k]].m_State, PacketOverlapped::Pending) << "read " << m_Order[k];
        m_Order.erase(m_Order.begin(), m_Order.begin() + static_cast<long>(count));
    }

    int m_Handle;
    std::vector<std::unique_ptr<PacketDriverArea>> m_Areas;
    std::vector<PacketOverlapped> m_Overlapped;
    std::vector<std::uint32_t> m_Counts;
    std::vector<std::size_t> m_Order;
    std::uint8_t m_NextFrame = 0;
};

TEST_F(PacketDriverHandles, ReadsCompleteInTheOrderTheyWereScheduled)
{
    const int handle = W32N_OpenAdapterA(WritePcap(m_Folder + "/order.pcap", 0xDD, 120).c_str());
    ASSERT_GT(handle, 0);
    Release(handle);
    ScheduledReads reads(handle, 48);
    // The pending reads wrap round the driver's queue, grow it while
    // wrapped, and some move to the end when scheduled again.
    for (std::size_t i = 0; i < 10; ++i)
        reads.Schedule(i);
    reads.Complete(8);
    for (std::size_t i = 10; i < 40; ++i)
        reads.Schedule(i);
    for (const std::size_t i : {9u, 12u, 39u, 25u})
        reads.Schedule(i);
    reads.Complete(20);
    for (const std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 40u, 41u})
        reads.Schedule(i);
    reads.Complete(reads.m_Order.size());

    // Cancelled reads take no frame: the next read gets the next one.
    for (std::size_t i = 0; i < 20; ++i)
        reads.Schedule(i);
    ASSERT_TRUE(CancelIo(handle));
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_EQ(reads.m_Overlapped[i].m_State, PacketOverlapped::Idle);
    reads.m_Order.clear();
    reads.Schedule(47);
    reads.Complete(1);
    EXPECT_EQ(W32N_CloseAdapter(handle), 0);
}

} // namespace
