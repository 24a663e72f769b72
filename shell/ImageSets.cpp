// ImageSets: the image sets. The item pictures and the item states come from
// the program's picture table (the icon theme); the protocol tree and the
// two icons are drawn here.
#include "shell/ImageSets.h"

#include <QColor>
#include <QPainter>

#include "platform/ui/Pictures.h"

namespace {

constexpr int kSmall = 16;
constexpr int kLarge = 32;

// Item pictures: small 21, large 20 (the large set has no picture for the
// last small one). Protocol tree 16, the state strip 5, icons 2.
constexpr int kItemSmallCount = 21;
constexpr int kItemLargeCount = 20;
constexpr int kProtocolCount = 16;
constexpr int kStateCount = 5;
constexpr int kIconCount = 2;

// One picture: a rounded square in a colour of its own with the entry's
// number, framed in a colour of the set, so every entry looks different.
QPixmap DrawPicture(int set, int index, int edge)
{
    QPixmap picture(edge, edge);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = QColor::fromHsv((index * 47 + set * 90) % 360, 140, 230);
    const QColor frame = QColor::fromHsv((set * 90) % 360, 255, 120);
    painter.setPen(QPen(frame, edge >= kLarge ? 2 : 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(0.5, 0.5, edge - 1.0, edge - 1.0), edge / 5.0, edge / 5.0);
    QFont font = painter.font();
    font.setPixelSize(edge * 3 / 5);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, edge, edge), Qt::AlignCenter, QString::number(index));
    return picture;
}

// The state strip: entry 0 is empty (no state image), then OK, warning,
// fault and "has events".
QPixmap StatePixmap(int index)
{
    const std::optional<ui::Picture> state = ui::StatePicture(index);
    if (!state) {
        QPixmap picture(kSmall, kSmall);
        picture.fill(Qt::transparent);
        return picture;
    }
    return ui::PicturePixmap(*state, kSmall);
}

} // namespace

int ImageSetCount(int set, int size)
{
    switch (set) {
    case 1:
        return size == 1 ? kItemSmallCount : size == 2 ? kItemLargeCount : 0;
    case 2:
        return kProtocolCount;
    case 3:
        return kStateCount;
    case 4:
        return kIconCount;
    default:
        return 0;
    }
}

bool FillImageList(std::vector<QPixmap>& list, int set, int size)
{
    const int count = ImageSetCount(set, size);
    if (count == 0)
        return false;
    const int edge = set == 1 && size == 2 ? kLarge : kSmall;
    for (int index = 0; index < count; ++index) {
        if (set == 1)
            list.push_back(ui::PicturePixmap(ui::ItemPicture(index), edge));
        else if (set == 3)
            list.push_back(StatePixmap(index));
        else
            list.push_back(DrawPicture(set, index, edge));
    }
    return true;
}
