// CDisplayTrend: the printed form of the trend (chart and legend rows).
#include "displays/CDisplayTrend.h"

void CDisplayTrend::OnFilePrint() {}

bool CDisplayTrend::PrintTo(QPrinter&)
{
    return false;
}

void CDisplayTrend::ComputeColumnPercents(int) {}
