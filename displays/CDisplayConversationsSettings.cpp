// CDisplayConversations: the settings dialog of the conversation and
// protocol tabs, and what its OK changes.
#include "displays/CDisplayConversations.h"

#include <string>

#include "displays/CDisplayDoc.h"
#include "displays/CDlg_DevConvSettings.h"

void CDisplayConversations::OnSettings()
{
    if (!m_Initialised || m_Table == nullptr)
        return;
    CDlg_DevConvSettings dialog(this);
    dialog.m_TrafficView = m_Table->m_TrafficView;
    dialog.m_TrafficMeasure = m_Table->m_TrafficMeasure;
    dialog.m_TrafficType = m_Table->m_TrafficType;
    dialog.m_ChartStyle = m_Table->m_ChartStyle;
    dialog.m_SampleRate = m_Table->m_SampleRate;
    dialog.m_DataTimeout = m_Table->m_DataTimeout;
    dialog.m_DataItems = m_Table->m_DataItems;
    if (CDisplayDoc* document = GetDisplayDocument())
        document->GetObjectName(dialog.m_ObjectName);
    dialog.DoModal();
    if (!dialog.m_Accepted || m_Table == nullptr)
        return;

    // A new rate, time-out or item count needs a new request.
    const bool newRequest = dialog.m_SampleRate != m_Table->m_SampleRate ||
                            dialog.m_DataTimeout != m_Table->m_DataTimeout ||
                            dialog.m_DataItems != m_Table->m_DataItems;
    if (newRequest)
        CancelData(true);
    ClearContents();
    m_Table->m_TrafficView = dialog.m_TrafficView;
    m_Table->m_TrafficMeasure = dialog.m_TrafficMeasure;
    m_Table->m_TrafficType = dialog.m_TrafficType;
    m_Table->m_ChartStyle = dialog.m_ChartStyle;
    m_Table->m_SampleRate = dialog.m_SampleRate;
    m_Table->m_DataTimeout = dialog.m_DataTimeout;
    m_Table->m_DataItems = dialog.m_DataItems;
    if (newRequest)
        if (DisplayTable* table = RequestData(true))
            m_Table = table;
    BuildCharts();
    m_Paused = false;
    PlaceSplitter();
    if (CDisplayDoc* document = GetDisplayDocument())
        document->SaveSettings();
    // The rows the document holds, in the new counter and chart style, at
    // once rather than at the next reply.
    FillList(0, true);
    update();
}
