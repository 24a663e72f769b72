// AdapterInfo: the hardware address of an adapter as text.
#include "capture/source/AdapterInfo.h"

#include "foundation/MacAddress.h"

std::string AdapterMacText(const AdapterInfo& adapter)
{
    return MacAddress(adapter.m_CurrentAddress.data(), false).FormatAddress();
}
