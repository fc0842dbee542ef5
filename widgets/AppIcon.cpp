#include "AppIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <iterator>

namespace {

// The icon's pictures, read only when a size is asked for: most of them never are, and reading
// all of them at start would cost the window its first milliseconds.
class PngSizesEngine : public QIconEngine
{
public:
    static constexpr int Sizes[] = {16, 32, 64, 128, 256};
    static constexpr int Largest = Sizes[std::size(Sizes) - 1];

    // As with any icon, never larger than its largest picture.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        const QSize target = actualSize(size, mode, state);
        const QPixmap picture = closest(target);
        if (picture.size() == target)
            return picture;
        return picture.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        painter->drawPixmap(rect, closest(rect.size()));
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = qMin(size.width(), size.height());
        return QSize(side, side).boundedTo(QSize(Largest, Largest));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int side : Sizes)
            sizes.append(QSize(side, side));
        return sizes;
    }

    QIconEngine *clone() const override { return new PngSizesEngine; }
    QString key() const override { return QStringLiteral("VellBotPngSizes"); }

private:
    // The smallest picture at least as large as asked, else the largest.
    static QPixmap closest(const QSize &size)
    {
        const int wanted = qMax(size.width(), size.height());
        int side = Largest;
        for (const int candidate : Sizes) {
            if (candidate >= wanted) {
                side = candidate;
                break;
            }
        }
        const QString path = QStringLiteral(":/icons/vellbot-%1.png").arg(side);
        QPixmap picture;
        if (!QPixmapCache::find(path, &picture)) {
            picture.load(path);
            QPixmapCache::insert(path, picture);
        }
        return picture;
    }
};

} // namespace

QIcon appIcon()
{
    return QIcon(new PngSizesEngine);
}
