// The packet driver on libpcap: open an adapter (a live interface or, with a
// device name "file:PATH", a pcap/pcapng/snoop capture file), answer NDIS
// requests from Linux, and fill scheduled receive slots with frames in the
// order the reads were scheduled. Every handle has one selectable descriptor
// for the monitor's poll; it stays readable while frames may be waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// NDIS status values the driver answers with.
inline constexpr std::uint32_t kNdisStatusSuccess = 0;
inline constexpr std::uint32_t kNdisStatusFailure = 0xC0000001;
inline constexpr std::uint32_t kNdisStatusNotSupported = 0xC00000BB;
inline constexpr std::uint32_t kNdisStatusAdapterNotOpen = 0xC0010012;
inline constexpr std::uint32_t kNdisStatusInvalidLength = 0xC0010014;
inline constexpr std::uint32_t kNdisStatusInvalidData = 0xC0010015;
inline constexpr std::uint32_t kNdisStatusBufferTooShort = 0xC0010016;
inline constexpr std::uint32_t kNdisStatusUnsupportedMedia = 0xC0010019;

// NDIS object identifiers the driver knows.
inline constexpr std::uint32_t kOidGenMediaInUse = 0x00010104;
inline constexpr std::uint32_t kOidGenLinkSpeed = 0x00010107;
inline constexpr std::uint32_t kOidGenVendorDescription = 0x0001010D;
inline constexpr std::uint32_t kOidGenCurrentPacketFilter = 0x0001010E;
inline constexpr std::uint32_t kOidGenMaximumTotalSize = 0x00010111;
inline constexpr std::uint32_t kOid8023CurrentAddress = 0x01010102;
inline constexpr std::uint32_t kOid8025CurrentAddress = 0x02010102;
inline constexpr std::uint32_t kOidFddiLongCurrentAddress = 0x03010102;
inline constexpr std::uint32_t kOidWanCurrentAddress = 0x04010102;

// NDIS packet-type bits of the packet filter.
inline constexpr std::uint32_t kPacketTypeDirected = 0x01;
inline constexpr std::uint32_t kPacketTypeBroadcast = 0x08;
inline constexpr std::uint32_t kPacketTypePromiscuous = 0x20;

// Request types.
inline constexpr std::uint32_t kNdisRequestQueryInformation = 0;
inline constexpr std::uint32_t kNdisRequestSetInformation = 1;

// One NDIS request. The link-speed query accepts an 8-byte buffer and then
// answers a 64-bit value (in units of 100 bit/s), so that no speed wraps.
struct NdisRequest {
    std::uint8_t m_Reserved[16] = {};
    std::uint32_t m_RequestType = kNdisRequestQueryInformation;
    std::uint32_t m_Oid = 0;
    void* m_InformationBuffer = nullptr;
    std::uint32_t m_InformationBufferLength = 0;
    std::uint32_t m_BytesWritten = 0;
    std::uint32_t m_BytesNeeded = 0;
};

// The block handed to W32N_MakeNdisRequest: a copy of the request after a
// 4-byte head; the remaining bytes belong to the driver.
struct NdisRequestBlock {
    std::uint32_t m_Head = 0;
    NdisRequest m_Request;
    std::uint8_t m_Tail[560 - 4 - sizeof(NdisRequest)] = {};
};

// Capacity of a receive slot's frame data: a whole GRO/TSO frame fits.
inline constexpr std::uint32_t kPacketDataSize = 65536;

// The driver area of a receive slot: what W32N_PacketRead fills. The field
// order is fixed; the frame-data field is large enough for any frame the
// kernel hands over (snap length = kPacketDataSize).
struct PacketDriverArea {
    std::uint8_t m_Reserved1[24];
    // 0 = a frame was received; otherwise an NDIS status code.
    std::uint32_t m_Status;
    // One more for each frame the driver passes on, plus the frames it lost.
    std::uint64_t m_SequenceNumber;
    // File time (100 ns since 1601, UTC) of the frame.
    std::uint64_t m_TimeStamp;
    // Bytes of frame data present (never more than m_DataSize).
    std::uint32_t m_FrameLength;
    // The frame's length on the wire (larger than m_FrameLength only when the
    // kernel cut the frame at the snap length).
    std::uint32_t m_OriginalLength;
    // Capacity of m_FrameData, written by the owner before the first read.
    std::uint32_t m_DataSize;
    std::uint8_t m_FrameData[kPacketDataSize];
    std::uint8_t m_Reserved3[4];
};

// The completion record of one scheduled read (the stand-in of OVERLAPPED).
// Its address also serves as the slot's event handle.
struct PacketOverlapped {
    enum State : std::uint32_t { Idle = 0, Pending = 1, Completed = 2 };
    std::uint32_t m_State = Idle;
    // Bytes transferred on completion.
    std::uint32_t m_BytesTransferred = 0;
    // The slot's event exists (made by the channel, closed with it).
    bool m_EventOpen = false;
};
using PacketEvent = PacketOverlapped*;

// The error of GetOverlappedResult for a read that has not completed yet.
inline constexpr int kErrorIoIncomplete = 996;

// How an offline adapter releases its frames.
class PacketClock {
public:
    virtual ~PacketClock() = default;
    // Nanoseconds on a monotonic time line.
    virtual std::uint64_t Now() const = 0;
};
// The system's CLOCK_MONOTONIC.
std::shared_ptr<PacketClock> GetMonotonicPacketClock();

// Opens an adapter: an interface name for live capture, or "file:PATH" for a
// capture file. The file is opened once and read in order, so that PATH may
// also be a FIFO, a pipe (/dev/fd/N) or "-", the standard input. Returns a
// handle, or -1 (W32N_GetLastError says why).
int W32N_OpenAdapterA(const char* deviceName);
// Closes the handle; pending reads are dropped. 0 = success.
std::uint8_t W32N_CloseAdapter(int handle);
// Answers one NDIS request (block.m_Request). 0 or an NDIS status code.
// overlapped is unused (requests complete at once); wait must be 1.
std::uint32_t W32N_MakeNdisRequest(int handle, NdisRequestBlock& block, void* overlapped, int wait);
// Schedules a read into the driver area; it completes (in schedule order)
// when a frame is available. A read scheduled again on an overlapped that is
// still pending moves to the end of the order. 0 = scheduled.
std::uint32_t W32N_PacketRead(int handle, PacketDriverArea* area, std::uint32_t* byteCount,
                              PacketOverlapped* overlapped, int flags);
// The calling thread's last driver error code (an errno value).
std::uint32_t W32N_GetLastError();
// The calling thread's last driver error in words (libpcap's or the file
// reader's text); empty when there is none.
std::string W32N_GetLastErrorText();

// Whether the read of `overlapped` has completed; never waits (wait must be
// false). Completed: true and *byteCount set. Not yet: false with errno
// kErrorIoIncomplete. Other errno values are real errors. A service takes a
// bounded batch of frames: after kServiceBatch completions the next call
// answers "not yet" and the handle's descriptor stays readable, so the
// caller's poll returns at once and serves its messages in between.
bool GetOverlappedResult(int handle, PacketOverlapped* overlapped, std::uint32_t* byteCount, bool wait);
inline constexpr unsigned kServiceBatch = 128;

// Drops every pending read of the handle (the slots are about to go away).
bool CancelIo(int handle);

// The descriptor to poll for the handle; -1 for an unknown handle.
int W32N_GetSelectableFd(int handle);
// The driver's detail text of the handle's last failure (a truncated file,
// an interface that went away); empty when there is none.
std::string W32N_GetAdapterErrorText(int handle);
// The link type of an offline handle's file in words, e.g. `link type 10
// "FDDI"` (with "snoop " before it for a snoop file); empty for a live or
// unknown handle. A file whose frames the driver cannot hand over as those of
// an NDIS medium does not open: W32N_GetLastErrorText then names its link type.
std::string W32N_GetLinkTypeText(int handle);
// True when an offline adapter has released its last frame (or its file
// ended in an error); false for a live adapter.
bool W32N_IsAtEnd(int handle);

// Frames of an offline handle read straight from its pcap or pcapng file
// rather than through libpcap's reader (0 for a live or unknown handle).
// Both give the same frames; this says which one served them.
std::uint64_t GetDirectlyReadFrames(int handle);

// Kernel buffer size for live adapters opened from now on.
void SetPacketDriverBufferSize(int bytes);
inline constexpr int kPacketDriverBufferSize = 8 * 1024 * 1024;
// How live adapters opened from now on hand frames over: 0 = each frame at
// once, in a kernel slot as large as the snap length (8 MB then hold about
// 120 frames, whatever their size); more = frames packed into the blocks of
// the buffer, which the kernel passes on when full or after this many
// milliseconds (8 MB then hold some 60,000 small frames).
void SetPacketDriverBlockTimeout(int milliseconds);
inline constexpr int kPacketDriverBlockTimeout = 10;
// Release mode of offline adapters opened from now on: null = as fast as the
// consumer takes them; a clock = paced by the frames' time stamps on it.
void SetOfflineReplayClock(std::shared_ptr<PacketClock> clock);
// The same for one open offline handle; false for a live or unknown handle.
bool SetOfflineReplayClock(int handle, std::shared_ptr<PacketClock> clock);

} // namespace platform
