// AdvanceStatistic: the step every display row takes when a reply brings a
// new total: the total becomes the reply's value and the current value the
// increase since the previous total. A lower total (the monitor was reset or
// restarted) gives no negative traffic: the current value is cleared.
#pragma once

class MonitorDataStatistic;

// total <- latest (counters, times, parameters); current <- total - the
// previous total, with the total's parameters; cleared when any of its
// counters would be negative.
void AdvanceStatistic(MonitorDataStatistic& total, MonitorDataStatistic& current, const MonitorDataStatistic& latest);
