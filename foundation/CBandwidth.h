// CBandwidth: the fixed list of link speeds a device can be given as its maximum
// bandwidth, and the short text of a speed ("1.5 MB", "9.600 KB") both ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CBandwidth {
public:
    // Number of entries of the speed table; valid indexes are 0 ... kSpeedCount - 1.
    static constexpr int kSpeedCount = 27;
    // What SpeedAt answers for an index outside the table (all bits set).
    static constexpr std::uint32_t kNoSpeed = 0xFFFFFFFFu;

    virtual ~CBandwidth() = default;

    // The first index whose speed (bit/s) equals `speed`, or -1.
    static int IndexOf(std::uint32_t speed);
    // The speed (bit/s) at `index`, or kNoSpeed for an index outside 0 ... 26.
    static std::uint32_t SpeedAt(int index);

    // The short text of a speed in bit/s: "" for 0, "2.5 GB", "1.5 MB", "9.600 KB",
    // "33.0 KB", "300 ". Megabits and gigabits show one truncated decimal; kilobits
    // show the bits below the thousand: as "0" when there are none, else as three
    // digits, so that the text reads back as the same speed.
    static std::string FormatSpeed(std::uint32_t speed);

    // The speed (bit/s) of a text: upper-cased, the number before "GB", "MB" or
    // "KB" (digits with an optional decimal point) times 10^9, 10^6 or 10^3,
    // truncated to whole bit/s; without a unit the leading whole number. A text
    // that does not start with a number, or a speed beyond 32 bits, gives 0.
    static std::uint32_t ParseSpeed(std::string_view text);
};
