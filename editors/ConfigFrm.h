// ConfigFrm: the frame of the device, class, network and report
// configuration windows; ConfigLogGroupFrm: the log-group editor's. Both are
// workbook sub-windows holding one form view. A view sizes its frame once
// when it opens; device and network windows then keep that size.
#pragma once

#include <QSize>

#include "platform/ui/Frame.h"

class ConfigFrm : public ui::Frame {
    Q_OBJECT

public:
    using ui::Frame::Frame;

    // Sizes the frame (without moving it) so that its client area is
    // `client`. With `fixed` the frame can be neither resized nor
    // maximised, and it is brought out of the maximised state.
    void SizeToView(QSize client, bool fixed);
};

class ConfigLogGroupFrm : public ConfigFrm {
    Q_OBJECT

public:
    using ConfigFrm::ConfigFrm;
};
