// DeviceConversation: the device window's conversation tab.
#include "displays/DeviceConversation.h"

#include "displays/CDisplayDoc.h"

namespace {

// Supplies the columns of a device's conversation list and passes its data requests to the display
// document. The line values come from the base class; CellText turns them into display text and
// SortValue into plain numbers, so both must treat a column alike. The titles here stand in the
// order of the Column enum, which indexes them.
const char* const kColumnTitles[DeviceConversation::COLUMN_COUNT] = {
    "Device", "Data In", "Time In", "Data Out", "Time Out", "Total In", "Total Out",
};

double TimeValue(const Timestamp& time)
{
    // A time never set becomes -1 and so sorts before any set time.
    return time.IsNull() ? -1.0 : static_cast<double>(time.GetFileTime());
}

} // namespace

DeviceConversation::DeviceConversation(QWidget* parent) : CDisplayConversations(parent) {}

DeviceConversation::~DeviceConversation()
{
    // Called here while this class's overrides still apply; in the base destructor virtual calls
    // would no longer reach them.
    Destroy();
}

QString DeviceConversation::GetColumnTitle(int index) const
{
    return index >= 0 && index < COLUMN_COUNT ? QString::fromLatin1(kColumnTitles[index]) : QString();
}

void DeviceConversation::CancelData(bool notifyMonitor)
{
    if (CDisplayDoc* document = GetDisplayDocument())
        document->CancelHostConversations(notifyMonitor);
}

DisplayTable* DeviceConversation::RequestData(bool forced)
{
    CDisplayDoc* document = GetDisplayDocument();
    // Without a document there is no table, and the caller gets null.
    return document != nullptr ? document->RequestHostConversations(forced) : nullptr;
}

bool DeviceConversation::OnCommand(unsigned id)
{
    // No detail dialog is opened for a conversation.
    if (id == ID_SHOW_DETAILS)
        return true;
    return CDisplayConversations::OnCommand(id);
}

QString DeviceConversation::CellText(const ConvLine& line, int column) const
{
    // Percentages for in and out share one sum: the current one for the last period, the total one
    // for the totals. The name column yields an empty text here.
    switch (column) {
    case COLUMN_DATA_IN:
        return FormatValue(line.m_CurrentIn, m_CurrentSum, m_ShowPercent);
    case COLUMN_TIME_IN:
        return FormatTime(line.m_LastIn, true);
    case COLUMN_DATA_OUT:
        return FormatValue(line.m_CurrentOut, m_CurrentSum, m_ShowPercent);
    case COLUMN_TIME_OUT:
        return FormatTime(line.m_LastOut, true);
    case COLUMN_TOTAL_IN:
        return FormatValue(line.m_TotalIn, m_TotalSum, m_ShowPercent);
    case COLUMN_TOTAL_OUT:
        return FormatValue(line.m_TotalOut, m_TotalSum, m_ShowPercent);
    default:
        return QString();
    }
}

double DeviceConversation::SortValue(const ConvLine& line, int column) const
{
    // Sorts by the raw values, so 9 comes before 10, which as texts would sort the other way, and
    // switching to percentages leaves the order alone.
    switch (column) {
    case COLUMN_DATA_IN:
        return line.m_CurrentIn;
    case COLUMN_TIME_IN:
        return TimeValue(line.m_LastIn);
    case COLUMN_DATA_OUT:
        return line.m_CurrentOut;
    case COLUMN_TIME_OUT:
        return TimeValue(line.m_LastOut);
    case COLUMN_TOTAL_IN:
        return line.m_TotalIn;
    case COLUMN_TOTAL_OUT:
        return line.m_TotalOut;
    default:
        return 0;
    }
}
