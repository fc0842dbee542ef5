// What both windows share: the icon.

#include "widgets/AppIcon.h"

#include <QPainter>
#include <QTest>

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void iconPictures_data();
    void iconPictures();
};

void TestWidgets::iconPictures_data()
{
    QTest::addColumn<int>("side");
    for (const int side : {16, 24, 32, 48, 64, 128, 256, 512})
        QTest::addRow("%d", side) << side;
}

void TestWidgets::iconPictures()
{
    QFETCH(int, side);
    const QIcon icon = appIcon();
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.availableSizes().size(), 5);
    const QImage picture = icon.pixmap(QSize(side, side)).toImage();
    QCOMPARE(picture.size(), QSize(side, side).boundedTo(QSize(256, 256)));
    // Drawn, not blank: the middle of the picture is opaque.
    QCOMPARE(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 255);
    // The picture painted through the icon matches.
    QImage painted(side, side, QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    QPainter painter(&painted);
    icon.paint(&painter, painted.rect());
    painter.end();
    QVERIFY(qAlpha(painted.pixel(side / 2, side / 2)) > 0);
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
