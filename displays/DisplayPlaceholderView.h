// DisplayPlaceholderView: the view of a display tab whose real view is not
// there yet; it shows an empty area with the tab's name in the middle.
//
// User-interface thread only.
#pragma once

#include <QString>

#include "platform/ui/View.h"

class DisplayPlaceholderView : public ui::View {
    Q_OBJECT
public:
    explicit DisplayPlaceholderView(const QString& name, QWidget* parent = nullptr);
    const QString& GetName() const { return m_Name; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_Name;
};
