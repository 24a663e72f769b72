// LayoutElement: one element of an object's layout diagram: a configured
// device placed on the drawing (type 0) or a free element (1-4: text,
// shapes, and a bitmap loaded from the file its text names).
#pragma once

#include <string>

#include <QImage>

class ExplorerInfo;

struct LayoutElement {
    enum Type : int { TYPE_DEVICE = 0, TYPE_LINE = 1, TYPE_BOX = 2, TYPE_TEXT = 3, TYPE_BITMAP = 4 };

    // The bitmap of a type-4 element.
    QImage m_Bitmap;
    std::string m_Text;
    int m_Type = TYPE_DEVICE;
    // The device of a type-0 element, else nullptr. Not owned.
    ExplorerInfo* m_Item = nullptr;
    int m_StartX = 0;
    int m_StartY = 0;
    int m_EndX = 0;
    int m_EndY = 0;
    int m_Selected = 0;
    int m_Enabled = 1;
    std::string m_FontName;
    int m_FontSize = 0;
    int m_FontWeight = 0;
    int m_FontItalic = 0;
    // The layout view's own: the state-image mask of the status last drawn
    // for a device (StateImageMaskOf), and the move not yet applied to the
    // element's points while it is dragged. Neither is stored.
    unsigned m_State = 0;
    int m_OffsetX = 0;
    int m_OffsetY = 0;
};
