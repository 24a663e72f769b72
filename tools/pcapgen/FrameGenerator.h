// FrameGenerator: a deterministic mix of Ethernet frames for tests, fuzz
// seeds and benchmarks, and a writer of classic pcap files. The same options
// always give the same bytes, so a test can reason about what a file holds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pcapgen {

struct Options {
    // Seed of the pseudo-random sequence.
    std::uint64_t m_Seed = 1;
    // Frames to generate (exactly this many).
    std::uint32_t m_Frames = 1000;
    // Distinct stations; at least 2.
    std::uint32_t m_Hosts = 16;
    // Share of frames, in percent, whose capture is cut short (caplen < len).
    std::uint32_t m_TruncatePercent = 3;
    // Source port of every probe of the fan-out scan; 0 picks one per probe.
    std::uint16_t m_SourcePort = 0;
};

struct Frame {
    // Captured bytes (the whole frame unless it was cut short).
    std::vector<std::uint8_t> m_Data;
    // Length of the frame on the wire, without the frame check sequence.
    std::uint32_t m_WireLength = 0;
    // Microseconds since the Unix epoch.
    std::uint64_t m_TimeMicroseconds = 0;
};

// The frames for the options; the hosts count is raised to 2 when smaller.
std::vector<Frame> GenerateFrames(const Options& options);

// A fixed capture of the ways stations are learnt (first as source or as
// destination, several IP addresses behind one MAC, ARP request and reply,
// two MACs claiming one IP, IPX, broadcast and multicast destinations,
// frames without network layer, a 0.0.0.0 source). Always the same bytes.
std::vector<Frame> GenerateHostLearningFrames();

// Captures that make new flows, to measure what setting one up costs. None
// cuts frames short; every frame is an Ethernet II frame with IPv4 (a valid
// header checksum, no options) and TCP or UDP, at most 100 microseconds apart.
//
// Fresh flows: between random pairs of m_Hosts stations (HostMac, HostIp),
// even frames TCP SYNs and odd frames UDP datagrams, source ports random in
// 49152-65535, a fifth of the destination ports random and the rest taken
// from a few well-known services.
std::vector<Frame> GenerateFreshFlowFrames(const Options& options);
// A SYN scan: station 0 probes stations 1..m_Hosts (all in 10.0.0.0/8) once
// each, in an order shuffled by the seed,
// and starts over when more frames are asked; m_SourcePort or a random port.
// More hosts than kMostFanoutTargets are taken as that many.
constexpr std::uint32_t kMostFanoutTargets = 0xFFFFFD;
std::vector<Frame> GenerateFanoutFrames(const Options& options);
// A spoofed-source flood: every frame a TCP SYN between two stations never
// seen before, MAC 02:4e:0s:ss:ss:ss and IPv4 in 64.0.0.0-95.255.255.255
// (never .0 or .255), the station numbers scrambled by the seed.
std::vector<Frame> GenerateNewStationFrames(const Options& options);
// Short sessions from fresh client ports to two services of one server:
// m_Frames TCP connections (SYN, SYN+ACK, ACK, request, reply, FIN+ACK both
// ways, ACK) from 10.9.0.2 ports 40000, 40007, ... to 10.9.0.1:8077, each
// followed by a UDP request and its answer between 10.9.0.2 ports 50000,
// 50011, ... and 10.9.0.1:53. At most kMostSessions sessions of each kind.
constexpr std::uint32_t kMostSessions = 1400;
constexpr std::uint16_t kSessionTcpService = 8077;
constexpr std::uint16_t kSessionUdpService = 53;
constexpr std::uint16_t SessionTcpClientPort(std::uint32_t session)
{
    return static_cast<std::uint16_t>(40000 + 7 * session);
}
constexpr std::uint16_t SessionUdpClientPort(std::uint32_t session)
{
    return static_cast<std::uint16_t>(50000 + 11 * session);
}
std::vector<Frame> GenerateSessionFrames(const Options& options);

// Addresses of station `host` (0-based): MAC 02:4b:56:hh:hh:hh, IPv4
// 10.0.0.1 + host, IPX node = the MAC on network 1 + host % 4.
std::array<std::uint8_t, 6> HostMac(std::uint32_t host);
std::uint32_t HostIp(std::uint32_t host);
std::uint32_t HostIpxNetwork(std::uint32_t host);

// Lays the frames out in time again: the first at `startMicroseconds`,
// each next one a pseudo-random 1 to `maxGapMicroseconds` after the one
// before (the same seed, the same times). A gap of 0 puts every frame at
// `startMicroseconds`.
void RetimeFrames(std::vector<Frame>& frames, std::uint64_t startMicroseconds, std::uint64_t maxGapMicroseconds,
                  std::uint64_t seed);

// The image of a classic pcap file (microsecond time stamps, link type
// Ethernet, snap length 65535).
std::vector<std::uint8_t> MakePcapImage(const std::vector<Frame>& frames);
// Writes the image to a file; false with a reason in `error` on failure.
bool WritePcapFile(const std::string& path, const std::vector<Frame>& frames, std::string& error);

} // namespace pcapgen
