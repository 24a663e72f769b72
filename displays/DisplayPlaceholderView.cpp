// DisplayPlaceholderView: an empty display tab.
#include "displays/DisplayPlaceholderView.h"

#include <QPainter>

// Keeps the name exactly as given and trims only the drawn copy, so GetName still returns spaces
// such as those in " : Log".
DisplayPlaceholderView::DisplayPlaceholderView(const QString& name, QWidget* parent) : ui::View(parent), m_Name(name)
{
}

void DisplayPlaceholderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, m_Name.trimmed());
}
