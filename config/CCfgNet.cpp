// The network record: defaults, the partial copy, names, the adapter
// address form and the report membership bits.
#include "config/CCfgNet.h"

#include <algorithm>

#include "foundation/MacAddress.h"

namespace {

// Keeps a network record's fields in step across reset, partial copy, full copy and comparison,
// and ties the record to an adapter by address text. SetAdapterAddress brings a readable MAC
// address into one fixed form, and MatchAdapter later looks that text up to set the index. A
// change of address leaves the index as it was until MatchAdapter runs again.
platform::OleDateTime NullDate()
{
    platform::OleDateTime date;
    date.SetStatus(platform::DateTimeStatus::null);
    return date;
}

} // namespace

CCfgNet::CCfgNet(const CCfgNet& source)
{
    // The bool and int members have no initialisers, so the fields left out below would be
    // indeterminate without this call.
    SetDefaults();
    m_Description = source.m_Description;
    m_AdapterAddress = source.m_AdapterAddress;
    m_Column4Flag = source.m_Column4Flag;
    m_Column5Date = source.m_Column5Date;
    m_Column7Text = source.m_Column7Text;
    m_Column6Flag = source.m_Column6Flag;
    m_AdapterIndex = source.m_AdapterIndex;
    m_Column12Flag = source.m_Column12Flag;
}

void CCfgNet::SetDefaults()
{
    m_AdapterName.clear();
    m_CaptureEnabled = false;
    m_Column12Flag = false;
    m_ReportWords.fill(0);
    m_AdapterIndex = kNoAdapter;
    m_Column7Text.clear();
    m_Column6Flag = false;
    m_Name.clear();
    m_New = true;
    m_Description.clear();
    m_AdapterAddress.clear();
    m_Column4Flag = false;
    m_Column5Date = NullDate();
}

void CCfgNet::CopyAll(const CCfgNet& source)
{
    // Assignment is deleted, so the full copy is spelled out; a new field has to be added here, in
    // SetDefaults and in operator==.
    m_AdapterName = source.m_AdapterName;
    m_CaptureEnabled = source.m_CaptureEnabled;
    m_Column12Flag = source.m_Column12Flag;
    m_ReportWords = source.m_ReportWords;
    m_AdapterIndex = source.m_AdapterIndex;
    m_Column7Text = source.m_Column7Text;
    m_Column6Flag = source.m_Column6Flag;
    m_Name = source.m_Name;
    m_New = source.m_New;
    m_Description = source.m_Description;
    m_AdapterAddress = source.m_AdapterAddress;
    m_Column4Flag = source.m_Column4Flag;
    m_Column5Date = source.m_Column5Date;
}

void CCfgNet::SetName(std::string value)
{
    std::replace(value.begin(), value.end(), '/', '-');
    m_Name = std::move(value);
}

void CCfgNet::SetAdapterAddress(std::string value)
{
    MacAddress address;
    // The text is replaced only after a successful parse, so unreadable input reaches the member
    // unchanged.
    if (!value.empty() && address.SetFromText(value, false))
        value = address.FormatAddress();
    m_AdapterAddress = std::move(value);
}

std::uint32_t CCfgNet::GetReportWord(int index) const
{
    // The range test comes before the cast, because -1 as std::size_t would be a huge index.
    return index >= 0 && index < kReportWordCount ? m_ReportWords[static_cast<std::size_t>(index)] : 0;
}

void CCfgNet::SetReportWord(std::uint32_t value, int index)
{
    if (index >= 0 && index < kReportWordCount)
        m_ReportWords[static_cast<std::size_t>(index)] = value;
}

void CCfgNet::MatchAdapter(const std::vector<std::string>& adapterAddresses)
{
    // Reset before the empty test, so a record without an address also ends with kNoAdapter.
    m_AdapterIndex = kNoAdapter;
    if (m_AdapterAddress.empty())
        return;
    // The comparison is exact, case included, and the first of several equal entries wins; a match
    // on the second entry gives index 1.
    const auto found = std::find(adapterAddresses.begin(), adapterAddresses.end(), m_AdapterAddress);
    if (found != adapterAddresses.end())
        m_AdapterIndex = static_cast<int>(found - adapterAddresses.begin());
}

bool CCfgNet::operator==(const CCfgNet& o) const
{
    // The new flag, name and adapter index count too, so a copy-constructed record can differ from
    // its source.
    return m_AdapterName == o.m_AdapterName && m_CaptureEnabled == o.m_CaptureEnabled &&
           m_Column12Flag == o.m_Column12Flag && m_ReportWords == o.m_ReportWords &&
           m_AdapterIndex == o.m_AdapterIndex && m_Column7Text == o.m_Column7Text &&
           m_Column6Flag == o.m_Column6Flag && m_Name == o.m_Name && m_New == o.m_New &&
           m_Description == o.m_Description && m_AdapterAddress == o.m_AdapterAddress &&
           m_Column4Flag == o.m_Column4Flag && m_Column5Date.GetStatus() == o.m_Column5Date.GetStatus() &&
           m_Column5Date.GetDate() == o.m_Column5Date.GetDate();
}
