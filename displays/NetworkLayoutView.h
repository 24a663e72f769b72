// NetworkLayoutView: the " : Layout" tab of a network or device-class
// window: a drawing of the document's layout elements (the configured
// devices with their names and live status, and the lines, boxes, texts and
// bitmaps the user adds), edited in place and printed on one page.
//
// User-interface thread only.
#pragma once

#include "platform/ui/View.h"

class NetworkLayoutView : public ui::View {
    Q_OBJECT
public:
    explicit NetworkLayoutView(QWidget* parent = nullptr);
    ~NetworkLayoutView() override;
};
