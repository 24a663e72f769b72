/*
 * Registers a stand-alone main thread for the capture tests, builds capture file images in memory
 * and splits text output. ReportCollector drains the queue of its own thread, so reports sent to
 * the main thread pile up in m_Reports until a test searches them. The file builders append each
 * number byte by byte in a fixed order, so their images do not depend on the host's byte order.
 * They share one rule for a frame's original length and write to no disk.
 */
#include "tests/capture/CaptureTestSupport.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "foundation/ThreadMessage.h"
#include "foundation/ThreadPool.h"

namespace capture_test {

ReportCollector::ReportCollector()
{
    // The pointer is published last, so whoever reads m_MainThread finds a thread already attached
    // and in the pool.
    AttachCurrentThread();
    g_ThreadPool.AddThread(this);
    g_ThreadPool.m_MainThread.store(this);
}

ReportCollector::~ReportCollector()
{
    // Messages still queued are handled while the thread is registered; the steps below then undo
    // the constructor in reverse order.
    Collect();
    g_ThreadPool.m_MainThread.store(nullptr);
    g_ThreadPool.RemoveThread(this);
    DetachThread();
}

void ReportCollector::Collect()
{
    while (const auto entry = GetQueue().Get()) {
        ThreadMessage* message = GetThreadMessage(*entry);
        // The cast gives null for other kinds of message; they leave no report but are still
        // handled below.
        if (auto* notification = dynamic_cast<NotificationThreadMessage*>(message)) {
            m_Reports.push_back({notification->m_Level, notification->m_Text, notification->m_ClassName,
                                 notification->m_MethodName, notification->m_Argument});
        }
        // The texts were copied into m_Reports before this, so a report does not depend on its
        // message afterwards.
        HandleThreadMessage(*entry, [](ThreadMessage&) {});
    }
}

std::vector<ReportCollector::Report> ReportCollector::Find(const std::string& prefix)
{
    // m_Reports is not emptied, so a second search also returns the earlier matches.
    Collect();
    std::vector<Report> found;
    for (const Report& report : m_Reports) {
        // Searching backwards from position 0 can match only at the start; an empty prefix matches
        // every report.
        if (report.m_Text.rfind(prefix, 0) == 0)
            found.push_back(report);
    }
    return found;
}

std::vector<std::uint8_t> MakeEthernetFrame(std::uint32_t length, std::uint8_t seed)
{
    std::vector<std::uint8_t> frame(length);
    const std::uint8_t head[14] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00};
    // A length below 14 cuts the header short, and 0 gives an empty frame. With seed 1, byte 14 is
    // 1 + 14 * 7 = 99; larger sums wrap at 256.
    for (std::uint32_t i = 0; i < length; ++i)
        frame[i] = i < sizeof head ? head[i] : static_cast<std::uint8_t>(seed + i * 7);
    return frame;
}

namespace {

void PutLittle32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Lowest byte first: 0xa1b23c4d becomes 4d 3c b2 a1.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutLittle16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Highest byte first: 24 becomes 00 00 00 18.
    for (int i = 3; i >= 0; --i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t OriginalLength(const TestFrame& frame)
{
    return frame.m_OriginalLength != 0 ? frame.m_OriginalLength : static_cast<std::uint32_t>(frame.m_Data.size());
}

} // namespace

std::vector<std::uint8_t> MakePcapFile(const std::vector<TestFrame>& frames, std::uint32_t linkTypeField)
{
    std::vector<std::uint8_t> out;
    PutLittle32(out, 0xa1b23c4d); // nanosecond time stamps
    // Format version 2.4, followed by zero for the time zone correction and the time stamp
    // accuracy.
    PutLittle16(out, 2);
    PutLittle16(out, 4);
    PutLittle32(out, 0);
    PutLittle32(out, 0);
    PutLittle32(out, 262144); // snap length
    PutLittle32(out, linkTypeField);
    for (const TestFrame& frame : frames) {
        PutLittle32(out, static_cast<std::uint32_t>(frame.m_Seconds));
        PutLittle32(out, frame.m_Fraction);
        // The captured length comes before the original one; snoop records hold them the other way
        // round.
        PutLittle32(out, static_cast<std::uint32_t>(frame.m_Data.size()));
        PutLittle32(out, OriginalLength(frame));
        out.insert(out.end(), frame.m_Data.begin(), frame.m_Data.end());
    }
    return out;
}

std::vector<std::uint8_t> MakePcapNgFile(const std::vector<TestFrame>& frames)
{
    std::vector<std::uint8_t> out;
    // A block: type, total length, body (padded to 4 bytes), total length.
    auto block = [&out](std::uint32_t type, const std::vector<std::uint8_t>& body) {
        // A 61-byte frame gives a body of 20 + 61 = 81 bytes, padded to 84; the block length is
        // then 96, counting the type and both length fields.
        const auto padded = static_cast<std::uint32_t>((body.size() + 3) / 4 * 4);
        PutLittle32(out, type);
        PutLittle32(out, 12 + padded);
        out.insert(out.end(), body.begin(), body.end());
        out.insert(out.end(), padded - body.size(), 0);
        PutLittle32(out, 12 + padded);
    };
    std::vector<std::uint8_t> section;
    PutLittle32(section, 0x1A2B3C4D); // byte-order magic
    PutLittle16(section, 1);
    PutLittle16(section, 0);
    PutLittle32(section, 0xFFFFFFFF); // section length unknown
    PutLittle32(section, 0xFFFFFFFF);
    block(0x0A0D0D0A, section);
    std::vector<std::uint8_t> interface;
    PutLittle16(interface, 1); // Ethernet
    PutLittle16(interface, 0);
    PutLittle32(interface, 262144);
    PutLittle16(interface, 9); // if_tsresol: 10^-9 s
    PutLittle16(interface, 1);
    // The option's length says 1, yet its value takes four bytes because options are aligned to 32
    // bits.
    interface.insert(interface.end(), {9, 0, 0, 0});
    PutLittle32(interface, 0); // end of options
    block(1, interface);
    for (const TestFrame& frame : frames) {
        // The 64-bit count is written as two words, high one first: 5 s is 5,000,000,000 ticks, so
        // high 1 and low 705,032,704.
        const std::uint64_t ticks =
            static_cast<std::uint64_t>(frame.m_Seconds) * 1'000'000'000ULL + frame.m_Fraction;
        std::vector<std::uint8_t> packet;
        PutLittle32(packet, 0);
        PutLittle32(packet, static_cast<std::uint32_t>(ticks >> 32));
        PutLittle32(packet, static_cast<std::uint32_t>(ticks));
        PutLittle32(packet, static_cast<std::uint32_t>(frame.m_Data.size()));
        PutLittle32(packet, OriginalLength(frame));
        packet.insert(packet.end(), frame.m_Data.begin(), frame.m_Data.end());
        block(6, packet);
    }
    return out;
}

std::vector<std::uint8_t> MakeSnoopFile(const std::vector<TestFrame>& frames, std::uint32_t linkType)
{
    std::vector<std::uint8_t> out = {'s', 'n', 'o', 'o', 'p', 0, 0, 0};
    PutBig32(out, 2);
    PutBig32(out, linkType);
    for (const TestFrame& frame : frames) {
        const auto included = static_cast<std::uint32_t>(frame.m_Data.size());
        // The outer remainder turns a pad of 4 into 0: 60 bytes need none, 61 need 3.
        const std::uint32_t pad = (4 - included % 4) % 4;
        PutBig32(out, OriginalLength(frame));
        PutBig32(out, included);
        // The record length covers six 4-byte fields, data and pad: 24 + 61 + 3 = 88.
        PutBig32(out, 24 + included + pad);
        PutBig32(out, frame.m_CumulativeDrops);
        PutBig32(out, static_cast<std::uint32_t>(frame.m_Seconds));
        PutBig32(out, frame.m_Fraction);
        out.insert(out.end(), frame.m_Data.begin(), frame.m_Data.end());
        out.insert(out.end(), pad, 0);
    }
    return out;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line break adds no empty line, but blank lines in between are kept.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> SplitCsv(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes, a doubled quote yields one and skips the second, so "a""b",c gives
            // a"b and c.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"')
                field += line[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // No comma ends the last field, so an empty line gives one empty field and a trailing comma an
    // empty last one.
    fields.push_back(field);
    return fields;
}

} // namespace capture_test
