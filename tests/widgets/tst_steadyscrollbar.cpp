// The steady scroll bar shows what a stock QScrollBar shows after the same changes, though it
// paints only when its slider moved.

#include "widgets/SteadyScrollBar.h"

#include <QHBoxLayout>
#include <QScreen>
#include <QTest>

namespace {

struct Step
{
    int minimum = 0;
    int maximum = 0;
    int value = 0;
    int pageStep = 10;
};

QImage onScreen(QScrollBar *bar)
{
    const QRect at(bar->mapTo(bar->window(), QPoint()), bar->size());
    return bar->screen()
        ->grabWindow(bar->window()->winId(), at.x(), at.y(), at.width(), at.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestSteadyScrollBar : public QObject
{
    Q_OBJECT

private slots:
    void sameAsTheStockBar_data();
    void sameAsTheStockBar();
};

void TestSteadyScrollBar::sameAsTheStockBar_data()
{
    QTest::addColumn<QList<Step>>("steps");
    // A log that grows a line at a time, its view at its top or following its end; then long
    // enough that a line moves the slider by less than a pixel.
    QList<Step> atTop, atEnd, longAtEnd, longAtTop;
    for (int lines = 0; lines < 40; ++lines) {
        atTop.append({0, lines, 0});
        atEnd.append({0, lines, lines});
        longAtEnd.append({0, 5000 + lines, 5000 + lines});
        longAtTop.append({0, 5000 + lines, 0});
    }
    QTest::newRow("growing, at the top") << atTop;
    QTest::newRow("growing, at the end") << atEnd;
    QTest::newRow("long, growing at the end") << longAtEnd;
    QTest::newRow("long, growing at the top") << longAtTop;
    QTest::newRow("the value by one in a long range")
        << QList<Step> {{0, 5000, 2000}, {0, 5000, 2001}, {0, 5000, 2002}, {0, 5000, 1999}};
    QTest::newRow("to either end and back")
        << QList<Step> {{0, 100, 50}, {0, 100, 0}, {0, 100, 100}, {0, 100, 99}, {0, 100, 1}};
    QTest::newRow("the range gone and back") << QList<Step> {{0, 100, 50}, {0, 0, 0}, {0, 100, 50}};
    QTest::newRow("the page step")
        << QList<Step> {{0, 100, 50, 10}, {0, 100, 50, 60}, {0, 100, 50, 1}};
    QTest::newRow("back to a look drawn before")
        << QList<Step> {{0, 100, 30}, {0, 100, 60}, {0, 100, 30}};
}

void TestSteadyScrollBar::sameAsTheStockBar()
{
    QFETCH(QList<Step>, steps);
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    QScrollBar stock(Qt::Vertical);
    SteadyScrollBar own(Qt::Vertical);
    layout->addWidget(&stock);
    layout->addWidget(&own);
    window.resize(80, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (QScrollBar *bar : {&stock, static_cast<QScrollBar *>(&own)})
        bar->setRange(0, 0);
    for (const Step &s : steps) {
        for (QScrollBar *bar : {&stock, static_cast<QScrollBar *>(&own)}) {
            bar->setPageStep(s.pageStep);
            bar->setRange(s.minimum, s.maximum);
            bar->setValue(s.value);
        }
        // What each asked to be drawn, drawn, step by step: a frame for each.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(onScreen(&own), onScreen(&stock));
    }
    QCOMPARE(own.value(), stock.value());
}

QTEST_MAIN(TestSteadyScrollBar)
#include "tst_steadyscrollbar.moc"
