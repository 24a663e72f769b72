// The interface queries of an adapter: its medium, hardware address, link
// speed and description, and the object identifiers it answers.
#include "platform/packet/DriverAdapter.h"

namespace platform::detail {

// Asks the kernel by interface name through m_Socket, so the name is looked up in that socket's
// network namespace. The array is written only on success. Query answers address requests with it,
// and SetPacketFilter builds its "ether dst" expression from it.
bool DriverAdapter::HardwareAddress(std::uint8_t (&address)[6])
{
    ifreq request{};
    // snprintf cuts an overlong name to the field and still ends it with a zero byte.
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", m_Name.c_str());
    if (ioctl(m_Socket.get(), SIOCGIFHWADDR, &request) != 0)
        return false;
    std::memcpy(address, request.ifr_hwaddr.sa_data, 6);
    return true;
}

// Turns the libpcap link type into the medium number that Query reports. Several link types may
// share one number, as the serial ones share 3; -1 means no medium fits, and Query then answers
// with an unsupported media status.
int DriverAdapter::Medium() const
{
    switch (m_Dlt) {
    case DLT_EN10MB:
        return 0;
    case DLT_IEEE802:
        return 1;
    case DLT_FDDI:
        return 2;
    case DLT_PPP:
    case DLT_PPP_SERIAL:
    case DLT_PPP_ETHER:
    case DLT_C_HDLC:
    case DLT_FRELAY:
        return 3;
    case DLT_LTALK:
        return 4;
    case DLT_ARCNET:
        return 6;
    case DLT_ARCNET_LINUX:
        return 7;
    case DLT_SUNATM:
    case DLT_ATM_RFC1483:
        return 8;
    case DLT_LINUX_IRDA:
        return 10;
    default:
        return -1;
    }
}

// Link speed in Mb/s; 0 when unknown.
std::uint64_t DriverAdapter::LinkSpeedMbps()
{
    // Ethtool is asked first; the speed file in sysfs is read only when that call fails or gives
    // no usable speed.
    ethtool_cmd command{};
    command.cmd = ETHTOOL_GSET;
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", m_Name.c_str());
    request.ifr_data = reinterpret_cast<char*>(&command);
    if (ioctl(m_Socket.get(), SIOCETHTOOL, &request) == 0) {
        const std::uint32_t speed = ethtool_cmd_speed(&command);
        // SPEED_UNKNOWN is -1, so it has to be cast to match the unsigned value; otherwise
        // 4294967295 would pass for a speed.
        if (speed != 0 && speed != static_cast<std::uint32_t>(SPEED_UNKNOWN))
            return speed;
    }
    std::ifstream file("/sys/class/net/" + m_Name + "/speed");
    // Signed, so that a -1 in the file is read as such and fails the test for a positive speed.
    long long speed = -1;
    if (file >> speed && speed > 0)
        return static_cast<std::uint64_t>(speed);
    return 0;
}

// Empty when the ioctl fails; Query then puts "Unknown" in its place.
std::string DriverAdapter::DriverName()
{
    ethtool_drvinfo info{};
    info.cmd = ETHTOOL_GDRVINFO;
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", m_Name.c_str());
    request.ifr_data = reinterpret_cast<char*>(&info);
    if (ioctl(m_Socket.get(), SIOCETHTOOL, &request) != 0)
        return std::string();
    info.driver[sizeof info.driver - 1] = '\0';
    return info.driver;
}

// W32N_MakeNdisRequest zeroes both byte counts beforehand, so a case sets only the one that
// applies to its outcome.
std::uint32_t DriverAdapter::Query(NdisRequest& request)
{
    // Copies a fixed-size answer whole or not at all: a short or absent buffer gets only the size
    // it needs.
    auto answer = [&request](const void* data, std::uint32_t length) {
        if (request.m_InformationBufferLength < length || (length != 0 && !request.m_InformationBuffer)) {
            request.m_BytesNeeded = length;
            return kNdisStatusBufferTooShort;
        }
        if (length != 0)
            std::memcpy(request.m_InformationBuffer, data, length);
        request.m_BytesWritten = length;
        return kNdisStatusSuccess;
    };
    switch (request.m_Oid) {
    case kOidGenMediaInUse: {
        const std::uint32_t medium = static_cast<std::uint32_t>(Medium());
        if (Medium() < 0)
            return kNdisStatusUnsupportedMedia;
        return answer(&medium, sizeof medium);
    }
    case kOid8023CurrentAddress:
    case kOid8025CurrentAddress:
    case kOidFddiLongCurrentAddress:
    case kOidWanCurrentAddress: {
        std::uint8_t address[6] = {};
        // A capture file has no interface to ask, so its address is answered as six zero bytes.
        if (!m_Offline && !HardwareAddress(address))
            return kNdisStatusFailure;
        return answer(address, sizeof address);
    }
    case kOidGenLinkSpeed: {
        const std::uint64_t mbps = m_Offline ? 10 : LinkSpeedMbps();
        if (mbps == 0)
            return kNdisStatusNotSupported;
        const std::uint64_t units = mbps * 10'000; // 100 bit/s units
        // The buffer's size picks the width of the answer. 1000 Mb/s is 10,000,000 units and fits
        // 32 bits; 800,000 Mb/s is 8,000,000,000 and does not, so a four-byte buffer is told to
        // come back with eight.
        if (request.m_InformationBufferLength >= sizeof(std::uint64_t))
            return answer(&units, sizeof units);
        if (units > 0xFFFFFFFFULL) {
            request.m_BytesNeeded = sizeof(std::uint64_t);
            return kNdisStatusBufferTooShort;
        }
        const std::uint32_t narrow = static_cast<std::uint32_t>(units);
        return answer(&narrow, sizeof narrow);
    }
    case kOidGenMaximumTotalSize: {
        std::uint32_t size = 1500 + kEthernetHeaderLength;
        if (!m_Offline) {
            ifreq ifr{};
            std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", m_Name.c_str());
            if (ioctl(m_Socket.get(), SIOCGIFMTU, &ifr) != 0)
                return kNdisStatusFailure;
            // The interface's MTU leaves out the link header, which the total size includes.
            size = static_cast<std::uint32_t>(ifr.ifr_mtu) + kEthernetHeaderLength;
        }
        return answer(&size, sizeof size);
    }
    case kOidGenVendorDescription: {
        std::string text = m_Offline ? std::string("Capture file") : DriverName();
        if (text.empty())
            text = "Unknown";
        if (request.m_InformationBufferLength == 0 || !request.m_InformationBuffer) {
            request.m_BytesNeeded = static_cast<std::uint32_t>(text.size() + 1);
            return kNdisStatusBufferTooShort;
        }
        // Unlike the other answers, text is cut to fit and still succeeds: "Capture file" in an
        // 8-byte buffer becomes "Capture" and its zero byte, with 8 bytes written.
        const std::size_t length = std::min<std::size_t>(text.size(), request.m_InformationBufferLength - 1);
        std::memcpy(request.m_InformationBuffer, text.data(), length);
        static_cast<char*>(request.m_InformationBuffer)[length] = '\0';
        request.m_BytesWritten = static_cast<std::uint32_t>(length + 1);
        return kNdisStatusSuccess;
    }
    case kOidGenCurrentPacketFilter:
        return answer(&m_PacketFilter, sizeof m_PacketFilter);
    default:
        return kNdisStatusNotSupported;
    }
}

} // namespace platform::detail
