// DeviceFrm, ClassFrm: the tabbed windows of devices and classes.
#include "displays/DeviceFrm.h"

#include "displays/CDisplayDoc.h"

DeviceFrm::DeviceFrm(QWidget* parent) : ui::Frame(parent) {}
DeviceFrm::~DeviceFrm() = default;
bool DeviceFrm::OnCreateClient(ui::CreateContext& context) { return ui::Frame::OnCreateClient(context); }
void DeviceFrm::InitialUpdateFrame(ui::Document* document, bool makeVisible)
{
    ui::Frame::InitialUpdateFrame(document, makeVisible);
}
void DeviceFrm::BindDocument(CDisplayDoc* document) { m_Document = document; }
void DeviceFrm::OnRefreshDisplay()
{
    if (m_Document != nullptr)
        m_Document->RefreshAllViews();
}
void DeviceFrm::closeEvent(QCloseEvent* event) { ui::Frame::closeEvent(event); }

ClassFrm::ClassFrm(QWidget* parent) : ui::Frame(parent) {}
ClassFrm::~ClassFrm() = default;
bool ClassFrm::OnCreateClient(ui::CreateContext& context) { return ui::Frame::OnCreateClient(context); }
void ClassFrm::InitialUpdateFrame(ui::Document* document, bool makeVisible)
{
    ui::Frame::InitialUpdateFrame(document, makeVisible);
}
void ClassFrm::BindDocument(CDisplayDoc* document) { m_Document = document; }
