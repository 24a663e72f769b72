// MonitorStateAddressMessage: WM_State_Address, the host table's report to
// the main thread that addresses of a host changed. It carries its own deep
// copy of the host, so the user interface never touches the host table's
// object.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "capture/hosts/HostAddress.h"
#include "monitor/MonitorStateMessage.h"

// WM_State_Address: a host whose addresses changed, as a copy that owns its
// address entries (copy mode 2), so that it outlives any later change of the
// host table's object.
class MonitorStateAddressMessage : public MonitorStateMessage {
public:
    // eventCode: the host table's bits of which addresses of the host changed.
    MonitorStateAddressMessage(std::int32_t eventCode, const HostAddress& host, bool replyRequested,
                               bool receiverDeletes);
    // Takes over a host copy that owns its entries (made with copy type 2);
    // a null host gives a host without addresses.
    MonitorStateAddressMessage(std::int32_t eventCode, std::unique_ptr<HostAddress> host, bool replyRequested,
                               bool receiverDeletes);
    // The event code and another copy of the host.
    MonitorStateAddressMessage(ReplyCopy tag, const MonitorStateAddressMessage& request);

    // The carried host's address entries (the null entries when it lacks
    // one).
    const IpAddress* GetIpAddress() const { return m_Host->GetIp(); }
    const IpxAddress* GetIpxAddress() const { return m_Host->GetIpx(); }
    const MacAddress* GetMacAddress() const { return m_Host->GetMac(); }
    const HostAddress& GetHost() const { return *m_Host; }
    std::int32_t GetEventCode() const { return m_EventCode; }

    bool CloneAndReply() override;
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

    std::int32_t m_EventCode;
    // Never null; the message owns it.
    std::unique_ptr<HostAddress> m_Host;

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};
