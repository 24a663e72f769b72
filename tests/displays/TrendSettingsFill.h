// The trend settings the sampler and trend view tests start from: `hosts`
// host items named by address text, counting bytes, one-second periods,
// `sampleSize` periods merged `divisor` to a plotted point.
#pragma once

#include <string>

#include "displays/NameType.h"
#include "displays/TrendSampler.h"
#include "displays/TrendSettings.h"
#include "tests/capture/NameTableTestSupport.h"

inline void FillTrendSettings(TrendSettings& settings, TestHosts& hostTable, int sampleSize, int divisor, int hosts)
{
    settings.m_ViewType = 1;
    settings.m_NameType = NAME_ADDRESS;
    settings.m_DataType = TrendSampler::DATA_BYTES;
    settings.m_UpdateRate = 1;
    settings.m_SampleSize = sampleSize;
    settings.m_Divisor = divisor;
    settings.m_PlottedPoints = sampleSize / divisor;
    settings.m_PointPhase = 1;
    for (int i = 0; i < hosts; ++i) {
        const std::string ip = "10.0." + std::to_string(i / 200) + "." + std::to_string(i % 200 + 1);
        settings.m_Elements.Append().ReplaceHost(hostTable.Host("00:00:00:00:00:0a", ip.c_str()));
    }
}
