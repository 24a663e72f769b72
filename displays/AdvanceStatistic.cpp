// AdvanceStatistic: the (total, current) step of the display rows.
#include "displays/AdvanceStatistic.h"

#include "monitor/MonitorDataStatistic.h"

void AdvanceStatistic(MonitorDataStatistic& total, MonitorDataStatistic& current, const MonitorDataStatistic& latest)
{
    const MonitorDataStatistic previous(total);
    total.Copy(latest, true);
    current.Copy(total, true);
    current.Subtract(previous);
    if (current.HasNegativeCounter())
        current.Clear();
}
