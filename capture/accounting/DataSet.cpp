// DataSet: the start, the data start and the total.
#include "capture/accounting/DataSet.h"

DataSet::DataSet(const TimeSpan& intervalSpan, const Timestamp& start, Environment* environment)
    : m_Start(start), m_DataStart(RoundTimestampToInterval(start, intervalSpan, 1)), m_Total(environment)
{
}
