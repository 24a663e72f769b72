// ImageSets: the image sets, drawn with QPainter.
#include "shell/ImageSets.h"

#include <QColor>
#include <QPainter>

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
// fault and a marked state, as coloured dots.
QPixmap DrawState(int index)
{
    QPixmap picture(kSmall, kSmall);
    picture.fill(Qt::transparent);
    if (index == 0)
        return picture;
    static const QColor colours[] = {QColor(), QColor(0, 170, 0), QColor(230, 160, 0), QColor(210, 0, 0),
                                     QColor(40, 90, 220)};
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    painter.setBrush(colours[index]);
    painter.drawEllipse(QRectF(3.5, 3.5, 9.0, 9.0));
    return picture;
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
    for (int index = 0; index < count; ++index)
        list.push_back(set == 3 ? DrawState(index) : DrawPicture(set, index, edge));
    return true;
}
