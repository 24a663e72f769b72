// NetworkTrend: names the items of a network interface's trend.
#include "displays/NetworkTrend.h"

#include <QKeyEvent>

#include "capture/hosts/HostAddress.h"
#include "displays/CDisplayDoc.h"
#include "displays/DisplayHost.h"
#include "displays/DisplayStrings.h"
#include "displays/TrendElement.h"
#include "resources/StringTable.h"

// Names trend items and answers F1 for the network window. GetItemName settles which element is
// meant, asks IsInterfaceElement whether it stands for the whole interface, and leaves station
// names to DeviceTrend.
NetworkTrend::NetworkTrend(QWidget* parent) : DeviceTrend(parent) {}

bool NetworkTrend::IsInterfaceElement(const TrendElement& element) const
{
    const TrendSettings* settings = GetTrendSettings();
    if (settings != nullptr && settings->m_ViewType == 0)
        return true;
    const HostAddress* host = element.GetHost();
    return host == nullptr || (!host->HasMac() && !host->HasIp() && !host->HasIpx());
}

std::string NetworkTrend::GetItemName(int index, int& mark, const TrendElement* element) const
{
    mark = 0;
    const TrendSettings* settings = GetTrendSettings();
    if (settings == nullptr)
        return "???";
    // A passed element wins over the index. The sign test must precede the cast, which would turn
    // -1 into a huge position.
    if (element == nullptr && index >= 0)
        element = settings->m_Elements.GetAt(static_cast<std::size_t>(index));
    if (element == nullptr)
        return "???";
    if (IsInterfaceElement(*element))
        return LoadResourceString(settings->m_DataType == DATA_BYTES ? kStringBytes : kStringPackets);
    return DeviceTrend::GetItemName(index, mark, element);
}

void NetworkTrend::keyPressEvent(QKeyEvent* event)
{
    DisplayHost* host = GetHost();
    // Without a host, F1 goes to the base class like other keys.
    if (event->key() == Qt::Key_F1 && host != nullptr) {
        host->ShowHelpTopic(static_cast<unsigned>(GetHelpTopic()));
        event->accept();
        return;
    }
    DeviceTrend::keyPressEvent(event);
}
