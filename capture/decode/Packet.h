// Packet: one captured frame as the rest of the system sees it: the frame
// bytes, the adapter it came from, its time and driver sequence number, the
// frames lost before it, and its six layer decoders (data link ... application)
// built in place inside the packet, so a packet on the stack decodes without
// touching the heap. Used on the monitor thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "capture/decode/GenericPacket.h"

class Adapter;
class OwnAddresses;
class Packet;
struct CapturedFrame;

// Where Account hands a decoded packet (the active data set, or a test).
class PacketSink {
public:
    virtual ~PacketSink() = default;
    virtual void AddPacket(Packet& packet) = 0;
};

class Packet {
public:
    // A frame from an adapter: takes the adapter's medium. The bytes are not
    // copied and must outlive the packet. A null adapter gives medium 0.
    Packet(const std::uint8_t* data, int length, Adapter* adapter, std::uint32_t drops, std::uint64_t time,
           std::uint64_t sequence);
    // A frame whose medium is given (replay, tests): no adapter, so nothing is
    // local and no address is learned.
    Packet(const std::uint8_t* data, int length, std::int32_t medium, std::uint32_t drops = 0, std::uint64_t time = 0,
           std::uint64_t sequence = 0);
    // A frame that owns its bytes (a copy kept on purpose).
    Packet(std::unique_ptr<std::uint8_t[]> data, int length, Adapter* adapter, std::int32_t medium,
           std::uint32_t drops, std::uint64_t time, std::uint64_t sequence);
    ~Packet() = default;

    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    // The way a received frame enters the engine (the monitor's receive
    // service, the replay tools): a packet over the frame's bytes (not
    // copied; valid while the frame is), with its adapter, drops, time,
    // sequence number and the length it counts as, decoded. Made in the
    // caller's storage, so a packet on the stack stays on the stack.
    static Packet FromFrame(const CapturedFrame& frame);

    // Decodes when not decoded yet, then hands the packet to the sink (none:
    // decoding only).
    void Account(PacketSink* sink);
    // Builds the six decoders from the data link upwards (again when called
    // again), sets the local flags and merges the address kinds. It reads
    // the frame and the adapter's own addresses and writes nothing outside
    // the packet: the first outgoing IP frame of an adapter without an IP
    // address counts as sent from this machine (its destination is judged
    // as if the adapter had the frame's source address already) and keeps
    // that address for the adapter to learn when the frame is accounted
    // (GetAdapterAddressToLearn).
    void Decode();
    bool IsDecoded() const { return m_DataLink.Get() != nullptr; }
    // The source address (network order) of the adapter's first outgoing IP
    // frame when the adapter had no IP address as the frame was decoded;
    // the adapter learns it when the frame's tuple is made
    // (Environment::GetPacketTuple). 0 for every other frame.
    std::uint32_t GetAdapterAddressToLearn() const { return m_AdapterAddressToLearn; }

    // The frame was longer than the bytes at GetData (it was cut at the
    // capture's snap length or to what a receive slot holds): its lengths
    // count `length` bytes, its length on the wire, while the decoders read
    // GetLength bytes. A length below GetLength changes nothing;
    // what a damaged file may claim is held to 1 GiB beyond the bytes, so
    // that the sums stay within an int.
    void SetLengthBeforeCut(std::uint32_t length)
    {
        const auto have = static_cast<std::uint32_t>(m_Length);
        m_CutBytes = length > have ? static_cast<int>(std::min(length - have, kMaximumCutBytes)) : 0;
    }

    // Captured length (before a cut) + the data link's frame-check length
    // (0 at least).
    int GetFrameLength() const
    {
        const DataLinkPacket* dataLink = GetDataLink();
        return std::max(0, m_Length + m_CutBytes + (dataLink ? dataLink->GetFrameCheckLength() : 0));
    }
    // Captured length (before a cut) + the data link's line overhead (0 at
    // least).
    int GetWireLength() const
    {
        const DataLinkPacket* dataLink = GetDataLink();
        return std::max(0, m_Length + m_CutBytes + (dataLink ? dataLink->GetLineOverhead() : 0));
    }
    // For the source and the destination separately: a packet kind of 0 or 1
    // takes the decoder's kind when that is neither 0 nor 1.
    void MergeAddressKinds(const GenericPacket& decoder);

    const std::uint8_t* GetData() const { return m_Data; }
    int GetLength() const { return m_Length; }
    Adapter* GetAdapter() const { return m_Adapter; }
    // The adapter as the decoders ask it about this machine's addresses.
    const OwnAddresses* GetOwnAddresses() const;
    std::int32_t GetMedium() const { return m_Medium; }
    std::uint64_t GetTime() const { return m_Time; }
    std::uint64_t GetSequence() const { return m_Sequence; }
    std::uint32_t GetDrops() const { return m_Drops; }
    bool OwnsData() const { return m_OwnedData != nullptr; }

    // The decoders (null before Decode).
    DataLinkPacket* GetDataLink() const { return static_cast<DataLinkPacket*>(m_DataLink.Get()); }
    NetworkPacket* GetNetwork() const { return static_cast<NetworkPacket*>(m_Network.Get()); }
    TransportPacket* GetTransport() const { return static_cast<TransportPacket*>(m_Transport.Get()); }
    SessionPacket* GetSession() const { return static_cast<SessionPacket*>(m_Session.Get()); }
    PresentationPacket* GetPresentation() const { return static_cast<PresentationPacket*>(m_Presentation.Get()); }
    ApplicationPacket* GetApplication() const { return static_cast<ApplicationPacket*>(m_Application.Get()); }
    // The decoder of an OSI layer (2 ... 7), null otherwise.
    GenericPacket* GetLayer(int layer) const;

    bool IsDataLinkSourceLocal() const { return m_DataLinkSourceLocal; }
    bool IsDataLinkDestinationLocal() const { return m_DataLinkDestinationLocal; }
    bool IsNetworkSourceLocal() const { return m_NetworkSourceLocal; }
    bool IsNetworkDestinationLocal() const { return m_NetworkDestinationLocal; }
    int GetSourceAddressKind() const { return m_SourceAddressKind; }
    int GetDestinationAddressKind() const { return m_DestinationAddressKind; }

private:
    explicit Packet(const CapturedFrame& frame);

    std::unique_ptr<std::uint8_t[]> m_OwnedData;
    Adapter* m_Adapter = nullptr;
    std::int32_t m_Medium = 0;
    std::uint64_t m_Time = 0;
    std::uint64_t m_Sequence = 0;
    std::uint32_t m_Drops = 0;
    const std::uint8_t* m_Data = nullptr;
    int m_Length = 0;
    // Bytes of the frame beyond m_Length that were cut off but count.
    static constexpr std::uint32_t kMaximumCutBytes = 1u << 30;
    int m_CutBytes = 0;
    // Destroyed in reverse order: application first.
    DecoderSlot m_DataLink;
    DecoderSlot m_Network;
    DecoderSlot m_Transport;
    DecoderSlot m_Session;
    DecoderSlot m_Presentation;
    DecoderSlot m_Application;
    bool m_DataLinkSourceLocal = false;
    bool m_DataLinkDestinationLocal = false;
    bool m_NetworkSourceLocal = false;
    bool m_NetworkDestinationLocal = false;
    std::uint32_t m_AdapterAddressToLearn = 0;
    int m_SourceAddressKind = PacketAddressNone;
    int m_DestinationAddressKind = PacketAddressNone;
};
