// CDisplayTrend: the trend tab of device and network windows.
#include "displays/CDisplayTrend.h"

#include "displays/CDisplayDoc.h"

CDisplayTrend::CDisplayTrend(QWidget* parent) : ui::View(parent) {}

CDisplayTrend::~CDisplayTrend() = default;

CDisplayDoc* CDisplayTrend::GetDisplayDocument() const
{
    return dynamic_cast<CDisplayDoc*>(GetDocument());
}
