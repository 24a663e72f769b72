// A conversation tab on a view-less display document whose host rows the
// test fills from hand-built replies. The document's object has no name, so
// nothing is written to the settings store; no monitor runs, so the tab's
// request is not posted.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QAbstractItemModel>
#include <QTreeView>

#include "config/ExplorerInfo.h"
#include "displays/CDisplayDoc.h"
#include "displays/DeviceConversation.h"
#include "tests/displays/ListRows.h"
#include "tests/displays/ReplyBuilders.h"
#include "tests/displays/TestDisplayDoc.h"

namespace displays_test {

// The document with its object open, so that a tab initialises on it.
class OpenDisplayDoc : public TestDisplayDoc {
public:
    using TestDisplayDoc::TestDisplayDoc;
    bool IsObjectOpen() const override { return true; }
};

template <typename ViewType>
class ConversationViewFixture : public ::testing::Test, protected TestHosts {
protected:
    ConversationViewFixture()
    {
        m_Doc.m_bAutoDelete = false;
        DisplayTable& table = m_Doc.m_Hosts;
        table.m_ChartStyle = CDisplayConversations::STYLE_HORIZONTAL_BAR;
        table.m_TrafficType = 0;
        table.m_NameType = NAME_ADDRESS;
        table.m_ShowPercent = 1;
        table.m_ViewGraph = 1;
        table.m_ViewList = 1;
        table.m_BarHeight = 30;
        table.m_SampleRate = 10;
    }

    // The tab, sized, on the document and initialised.
    void Open(int width = 800, int height = 600)
    {
        m_View = std::make_unique<ViewType>();
        m_View->resize(width, height);
        m_Doc.AddView(m_View.get());
        m_View->OnInitialUpdate();
        ASSERT_TRUE(m_View->IsInitialised());
    }
    // The reply into the document's rows, then the hosts update.
    void Reply(const ConversationReplyBuilder& builder)
    {
        m_Doc.m_Hosts.m_Rows.UpdateHostConversations(*builder.Build()->GetArray());
        m_Doc.UpdateViews(nullptr, HINT_HOSTS);
    }
    QTreeView& List() { return *m_View->GetList(); }
    // The list's rows in the order shown.
    QAbstractItemModel& Rows() { return *List().model(); }
    int LineCount() { return Rows().rowCount(); }
    // The line shown at `row` (column 0; invalid past the end).
    QModelIndex Line(int row) { return Rows().index(row, 0); }
    // The first column of the line shown at `row`.
    std::string NameAt(int row) { return Line(row).data().toString().toStdString(); }
    // The list line whose first column reads `name` (invalid for none).
    QModelIndex LineNamed(const std::string& name) { return ::LineNamed(Rows(), QString::fromStdString(name)); }
    // A cell without the value format's padding.
    static std::string Cell(const QModelIndex& line, int column) { return CellText(line, column); }

    HostAddress* m_Station = Host("00:00:00:00:00:01", "10.0.0.1");
    ExplorerInfo m_Object;
    OpenDisplayDoc m_Doc{&m_Object};
    DisplayTable& m_Table = m_Doc.m_Hosts;
    // Goes before the document.
    std::unique_ptr<ViewType> m_View;
};

} // namespace displays_test
