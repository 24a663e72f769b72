// HostSideCache: the frame sides the host table has already learnt, so that
// a repeated side goes straight to its known host while nothing has changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class HostAddress;

// What learning reads of one side of a frame: its MAC address, the form of
// its network address (by the frame's network protocol) and that address.
struct HostSideKey {
    // No network address read: a protocol other than IP, ARP and IPX.
    static constexpr std::uint32_t FormNone = 0;
    // IP or ARP, with or without a four-byte address.
    static constexpr std::uint32_t FormIpShort = 1;
    static constexpr std::uint32_t FormIp = 2;
    // IPX, with or without a ten-byte address.
    static constexpr std::uint32_t FormIpxShort = 3;
    static constexpr std::uint32_t FormIpx = 4;

    // The 6 MAC bytes; an IPX address's first two network bytes above them.
    std::uint64_t m_Station = 0;
    // The 4 IP bytes, or the IPX address's last two network bytes and node.
    std::uint64_t m_Network = 0;
    std::uint32_t m_Form = FormNone;

    friend bool operator==(const HostSideKey&, const HostSideKey&) = default;
};

// Open-addressing map from a frame side's key to the known host it was
// learnt as, what learning it again does to that host besides taking the
// time (the effect) and whether that is nothing any more (settled). Every
// entry carries the learning epoch it was made in and is found only in that
// epoch, so a change anywhere ends all entries at once without touching them;
// a stale slot is reused by the next key stored along its probe path, and
// growth keeps only the live entries. Linear probing, at most half full;
// 32-byte slots.
class HostSideCache {
public:
    // What learning the side again does to the known host's state.
    static constexpr std::uint32_t EffectNone = 0;
    // The IP (IPX) state is set again: the previous state becomes the current one.
    static constexpr std::uint32_t EffectIpStateKept = 1;
    static constexpr std::uint32_t EffectIpxStateKept = 2;
    // Anything else the network index does to the host without changing
    // (merging its time into a bound member, say): it learns the host again.
    static constexpr std::uint32_t EffectNetworkLearn = 3;

    // The side has been learnt again in this epoch and its effect is not
    // EffectNetworkLearn: its host's states were set and reported then, and
    // within the epoch a state stays and a previous state can only become
    // the current one (anything else moves the epoch on), so learning the
    // side again sets nothing but the time.
    static constexpr std::uint32_t Settled = 8;

    // Epochs are kept to 56 bits beside the form and the effect.
    static constexpr std::uint64_t EpochMask = (std::uint64_t{1} << 56) - 1;

    // Aligned so that an entry never straddles two cache lines.
    struct alignas(32) Entry {
        std::uint64_t m_Station = 0;
        std::uint64_t m_Network = 0;
        HostAddress* m_Host = nullptr;
        // The epoch (bits 8 and up), the key's form (bits 4 to 7), Settled
        // (bit 3) and the effect (bits 0 to 2); 0 for a slot never used
        // (epochs start at 1).
        std::uint64_t m_Stamp = 0;

        std::uint64_t GetEpoch() const { return m_Stamp >> 8; }
        std::uint32_t GetForm() const { return static_cast<std::uint32_t>(m_Stamp >> 4) & 0xF; }
        std::uint32_t GetEffect() const { return static_cast<std::uint32_t>(m_Stamp) & 0x7; }
        bool IsSettled() const { return (m_Stamp & Settled) != 0; }
        bool HasKey(const HostSideKey& key) const
        {
            return m_Station == key.m_Station && m_Network == key.m_Network && GetForm() == key.m_Form;
        }
    };

    // The entry of the key made in this epoch, or null.
    const Entry* Find(const HostSideKey& key, std::uint64_t epoch) const
    {
        if (m_Slots.empty())
            return nullptr;
        const std::size_t mask = m_Slots.size() - 1;
        for (std::size_t slot = Hash(key) >> m_Shift;; slot = (slot + 1) & mask) {
            const Entry& entry = m_Slots[slot];
            if (entry.m_Stamp == 0)
                return nullptr;
            if (entry.HasKey(key))
                return entry.GetEpoch() == (epoch & EpochMask) ? &entry : nullptr;
        }
    }
    // Marks an entry Find gave as settled.
    void Settle(const Entry& entry) { m_Slots[static_cast<std::size_t>(&entry - m_Slots.data())].m_Stamp |= Settled; }
    // Stores (or renews) the key's entry for this epoch (not settled).
    void Store(const HostSideKey& key, std::uint64_t epoch, HostAddress* host, std::uint32_t effect);
    void Clear();

    // Slots in use, live or stale.
    std::size_t GetUsed() const { return m_Used; }
    std::size_t GetCapacity() const { return m_Slots.size(); }

    // The key's hash; its top bits give the key's first slot.
    static std::uint64_t Hash(const HostSideKey& key)
    {
        // Products keep every key bit in their top bits.
        return key.m_Station * 0x9E3779B97F4A7C15ULL ^
               (key.m_Network + (static_cast<std::uint64_t>(key.m_Form) << 56)) * 0xC2B2AE3D27D4EB4FULL;
    }

private:
    // Rebuilds the slots with the entries of this epoch alone, at most a
    // third full: in place when the slots are enough, else in new ones.
    void Rebuild(std::uint64_t epoch);
    // Empties every slot of another epoch in place.
    void DropStale(std::uint64_t epoch);
    // Empties the slot, moving later entries of its run back.
    void EraseAt(std::size_t hole);

    std::vector<Entry> m_Slots;
    std::size_t m_Used = 0;
    // 64 minus the bits of the capacity: a hash's top bits give its slot.
    unsigned m_Shift = 64;
};
