// libFuzzer target over the packet decoders: the input is one captured frame.
// It is decoded as an Ethernet frame (medium 0) and again as a WAN (medium 3)
// or NDIS PPP (medium 19) frame, chosen by the first byte; then every layer's
// numbers, lengths, names and address texts are read, so that any read past
// the captured bytes or any undefined arithmetic shows under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/decode/DataLinkPackets.h"
#include "capture/decode/NetworkPackets.h"
#include "capture/decode/Packet.h"

namespace {

// A receive slot never holds more than this.
constexpr std::size_t kLargestFrame = 65536;

volatile std::size_t g_Sink;

void Touch(const std::string& text) { g_Sink = g_Sink + text.size(); }

void DecodeAs(const std::uint8_t* data, std::size_t size, std::int32_t medium)
{
    Packet packet(data, static_cast<int>(size), medium);
    packet.Decode();
    std::size_t sum = static_cast<std::size_t>(packet.GetFrameLength()) + static_cast<std::size_t>(packet.GetWireLength());
    for (int layer = PacketLayerDataLink; layer <= PacketLayerApplication; ++layer) {
        const GenericPacket* decoder = packet.GetLayer(layer);
        if (!decoder)
            continue;
        sum += decoder->GetProtocol() + decoder->GetNextProtocol() + decoder->HasNextLayer();
        sum += static_cast<std::size_t>(decoder->GetPayloadLength() + decoder->GetDataLength() +
                                        decoder->GetAvailableDataLength());
        for (std::uint8_t byte : decoder->GetAvailableData())
            sum += byte;
        Touch(decoder->GetProtocolName(true));
        Touch(decoder->GetProtocolName(false));
    }
    if (const DataLinkPacket* link = packet.GetDataLink()) {
        Touch(link->GetSourceText());
        Touch(link->GetDestinationText());
        for (std::uint8_t byte : link->GetSourceAddressBytes())
            sum += byte;
        for (std::uint8_t byte : link->GetDestinationAddressBytes())
            sum += byte;
        if (const auto* ethernet = dynamic_cast<const DataLinkPacket_Ethernet*>(link))
            Touch(ethernet->GetFrameKindName(true));
    }
    if (const NetworkPacket* network = packet.GetNetwork()) {
        Touch(network->GetSourceText());
        Touch(network->GetDestinationText());
        Touch(network->GetSourceAddressText());
        Touch(network->GetDestinationAddressText());
        for (std::uint8_t byte : network->GetSourceAddress())
            sum += byte;
        for (std::uint8_t byte : network->GetDestinationAddress())
            sum += byte;
    }
    g_Sink = g_Sink + sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kLargestFrame)
        return 0;
    DecodeAs(data, size, 0);
    const std::int32_t other = size > 0 && (data[0] & 1) ? 19 : 3;
    DecodeAs(data, size, other);
    return 0;
}
