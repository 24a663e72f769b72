// ConfigFrm: sizing the configuration windows.
#include "editors/ConfigFrm.h"

void ConfigFrm::SizeToView(QSize client, bool fixed)
{
    if (fixed && isMaximized())
        showNormal();
    // The frame's borders and title are what it adds around its widget.
    QSize outer = client;
    if (QWidget* inner = widget()) {
        const QSize extra = size() - inner->size();
        if (extra.isValid())
            outer += extra;
    }
    resize(outer);
    if (fixed) {
        setFixedSize(outer);
        setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    }
}
