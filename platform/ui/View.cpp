// The view base: its document and frame, and the default update.
#include "platform/ui/View.h"

#include "platform/ui/Document.h"
#include "platform/ui/Frame.h"

namespace ui {

View::View(QWidget* parent) : QWidget(parent) {}

View::~View()
{
    if (m_pDocument != nullptr)
        m_pDocument->RemoveView(this); // may delete the document
}

Frame* View::GetParentFrame() const
{
    for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
        if (auto* frame = qobject_cast<Frame*>(parent))
            return frame;
    }
    return nullptr;
}

void View::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

void View::OnUpdate(View*, long, void*)
{
    update();
}

} // namespace ui
