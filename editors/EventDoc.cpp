// EventDoc: the event configuration window's event and owner.
#include "editors/EventDoc.h"

#include "config/EventInfo.h"
#include "resources/StringTable.h"

namespace {

constexpr unsigned kStringConfigure = 113; // "Configure "

} // namespace

EventDoc::EventDoc() : m_OwnerWatch(std::make_unique<QObject>()) {}

EventDoc::~EventDoc() = default;

int EventDoc::GetKind() const
{
    return m_EventInfo != nullptr ? m_EventInfo->GetKind() : 0;
}

void EventDoc::SetOwnerView(ui::View* owner)
{
    if (m_OwnerView)
        QObject::disconnect(m_OwnerView.data(), nullptr, m_OwnerWatch.get(), nullptr);
    m_OwnerView = owner;
    m_OwnerLost = false;
    if (owner != nullptr)
        QObject::connect(owner, &QObject::destroyed, m_OwnerWatch.get(), [this] { OnOwnerDestroyed(); });
}

void EventDoc::OnOwnerDestroyed()
{
    // The owner's edit copy (and with it the event) goes with the owner:
    // the window forgets the event and closes without writing.
    m_OwnerLost = true;
    m_EventInfo = nullptr;
    if (!IsClosing())
        OnCloseDocument(); // may delete this document
}

std::string EventDoc::FormatTitle() const
{
    if (m_EventInfo == nullptr)
        return {};
    return m_EventInfo->GetObjectName() + ":" + LoadResourceString(kStringConfigure) + m_EventInfo->GetKindName();
}
