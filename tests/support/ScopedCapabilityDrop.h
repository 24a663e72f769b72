// ScopedCapabilityDrop: takes capabilities out of the calling thread's
// effective set for the life of the object, so that a test run as root sees
// what a user without them sees (no packet sockets without CAP_NET_RAW, no
// writing into a read-only folder without CAP_DAC_OVERRIDE). The permitted
// set is left alone and the effective set is put back afterwards.
//
// Capabilities belong to each thread: threads started while the object
// lives (a monitor thread, say) inherit the reduced set; those running
// already keep theirs. A process that never had the capabilities is in the
// dropped state anyway. Active() is false when the set could not be read or
// changed, and a test should then skip.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <initializer_list>

class ScopedCapabilityDrop {
public:
    explicit ScopedCapabilityDrop(std::initializer_list<int> capabilities)
    {
        if (!Get(m_Saved))
            return;
        Data reduced[2];
        for (int i = 0; i < 2; ++i)
            reduced[i] = m_Saved[i];
        for (const int capability : capabilities)
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        m_Active = Set(reduced);
    }
    ~ScopedCapabilityDrop()
    {
        if (m_Active)
            Set(m_Saved);
    }
    ScopedCapabilityDrop(const ScopedCapabilityDrop&) = delete;
    ScopedCapabilityDrop& operator=(const ScopedCapabilityDrop&) = delete;

    bool Active() const { return m_Active; }

private:
    using Data = __user_cap_data_struct;

    static bool Get(Data* data)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capget, &header, data) == 0;
    }
    static bool Set(Data* data)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    Data m_Saved[2] = {};
    bool m_Active = false;
};
