// WD_Adapter: opening, closing and NDIS requests through the packet driver.
#include "capture/source/WD_Adapter.h"

#include <cstdio>
#include <new>
#include <string>

#include "capture/source/Channel.h"
#include "capture/source/WD_RecvChannel.h"
#include "foundation/Diagnostics.h"

namespace {

// A driver error as text: the code as a decimal number after the context.
std::string LibraryErrorText(const char* context)
{
    return JoinMessageText(std::to_string(platform::W32N_GetLastError()), context);
}

} // namespace

WD_Adapter::~WD_Adapter()
{
    // A handle of -1 means nothing is open. Stop runs while the handle is still open, and the
    // qualified Close names the version that runs, as overrides in derived classes are out of
    // reach during destruction.
    if (m_DriverHandle != -1) {
        if (m_Running)
            Stop();
        WD_Adapter::Close();
    }
}

bool WD_Adapter::Open()
{
    m_Opened = 0;
    const std::string deviceName = m_Info.m_DeviceName;
    const int handle = platform::W32N_OpenAdapterA(deviceName.c_str());
    // The handle is stored only after this test, so a failed open leaves m_DriverHandle as it was
    // and never reaches Adapter::Open.
    if (handle == -1) {
        // The driver's own words go along as the report's argument.
        ReportNotification(7, 0, LibraryErrorText("W32N_OpenAdapter:"), "WD_Adapter", "Open",
                           platform::W32N_GetLastErrorText());
        return false;
    }
    m_DriverHandle = handle;
    return Adapter::Open();
}

bool WD_Adapter::Close()
{
    if (m_DriverHandle != -1) {
        const int result = platform::W32N_CloseAdapter(m_DriverHandle);
        // A driver failure is only reported; the base Close still runs and its result is what the
        // caller gets. Handle 26 appears in the text as 0x1a.
        if (result != 0) {
            char text[128];
            std::snprintf(text, sizeof text, "W32N_CloseAdapter(0x%0lx): expected return %d, got %d",
                          static_cast<unsigned long>(m_DriverHandle), 0, result);
            ReportNotification(3, 0, text, "WD_Adapter", "Close");
        }
    }
    return Adapter::Close();
}

Channel* WD_Adapter::CreateChannel()
{
    // No pointer is kept here, so the new channel belongs to the caller.
    return new WD_RecvChannel(this);
}

std::uint32_t WD_Adapter::MakeRequest(platform::NdisRequest& request)
{
    platform::NdisRequestBlock block;
    block.m_Request = request;
    // This status stands when there is no handle, and is then reported and returned like a driver
    // failure.
    std::uint32_t status = platform::kNdisStatusAdapterNotOpen;
    if (m_DriverHandle != -1)
        status = platform::W32N_MakeNdisRequest(m_DriverHandle, block, m_RequestEvent.get(), 1);
    // The driver worked on the block's copy, so both counts are carried back, before the status
    // test so that a failed request also delivers them.
    request.m_BytesWritten = block.m_Request.m_BytesWritten;
    request.m_BytesNeeded = block.m_Request.m_BytesNeeded;
    if (status == 0)
        return 0;
    // Building the report allocates memory. Running out of it loses the report, but the caller
    // still gets the status.
    try {
        char prefix[64];
        std::snprintf(prefix, sizeof prefix, "W32N_MakeNdisRequest(oid==0x%0x):", request.m_Oid);
        ReportNotification(3, 0, FormatNdisStatusText(status, prefix), "WD_Adapter", "MakeRequest");
    } catch (const std::bad_alloc&) {
    }
    return status;
}
