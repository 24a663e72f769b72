// NetworkConversation: the network window's conversation tab.
#include "displays/NetworkConversation.h"

#include <algorithm>

#include "displays/CDisplayDoc.h"

// One flag for the whole class: the constructor sets it back to true, so creating another tab also
// resets the direction that tabs already open read through SortAscending.
bool NetworkConversation::s_NetworkSortAscending = true;

namespace {

const char* const kColumnTitles[NetworkConversation::COLUMN_COUNT] = {"Device", "Current", "Total", "Last Change"};

} // namespace

NetworkConversation::NetworkConversation(QWidget* parent) : CDisplayConversations(parent)
{
    s_NetworkSortAscending = true;
}

NetworkConversation::~NetworkConversation()
{
    // Called here and not left to the base destructor, because virtual calls made from Destroy
    // still reach this class's overrides at this point.
    Destroy();
}

QString NetworkConversation::GetColumnTitle(int index) const
{
    return index >= 0 && index < COLUMN_COUNT ? QString::fromLatin1(kColumnTitles[index]) : QString();
}

void NetworkConversation::CancelData(bool notifyMonitor)
{
    if (CDisplayDoc* document = GetDisplayDocument())
        document->CancelHostConversations(notifyMonitor);
}

DisplayTable* NetworkConversation::RequestData(bool forced)
{
    // Without a document there is no table; nullptr tells the caller so.
    CDisplayDoc* document = GetDisplayDocument();
    return document != nullptr ? document->RequestHostConversations(forced) : nullptr;
}

bool& NetworkConversation::SortAscending() const
{
    // A reference to the static flag, so a caller that writes through it changes the direction for
    // every network conversation tab, even though the method is const.
    return s_NetworkSortAscending;
}

QString NetworkConversation::CellText(const ConvLine& line, int column) const
{
    switch (column) {
    case COLUMN_CURRENT:
        return FormatValue(line.m_CurrentIn + line.m_CurrentOut, m_CurrentSum, m_ShowPercent);
    case COLUMN_TOTAL:
        return FormatValue(line.m_TotalIn + line.m_TotalOut, m_TotalSum, m_ShowPercent);
    case COLUMN_LAST_CHANGE:
        // The later of the two directions: a station that last sent at 10:00 and last received at
        // 10:05 shows 10:05.
        return FormatTime(std::max(line.m_LastIn, line.m_LastOut), false);
    default:
        return QString();
    }
}

double NetworkConversation::SortValue(const ConvLine& line, int column) const
{
    switch (column) {
    case COLUMN_CURRENT:
        return line.m_CurrentIn + line.m_CurrentOut;
    case COLUMN_TOTAL:
        return line.m_TotalIn + line.m_TotalOut;
    case COLUMN_LAST_CHANGE: {
        const Timestamp last = std::max(line.m_LastIn, line.m_LastOut);
        // A station with no recorded change gets -1, below any file time of zero or more, so it
        // sorts apart from stations with a real time.
        return last.IsNull() ? -1.0 : static_cast<double>(last.GetFileTime());
    }
    default:
        return 0;
    }
}
