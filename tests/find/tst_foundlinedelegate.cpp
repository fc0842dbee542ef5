// The found lines' delegate draws a row painted again as a delegate that never drew it would,
// whatever changed in between: the row's text, the rows above it, the font or the match.

#include "find/FoundLines.h"

#include <QApplication>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Paints two rows with one delegate, makes one change, paints them again and compares each image
// with one from a delegate that has drawn nothing before. Anything the first delegate kept and
// wrongly used again shows as differing pixels. Both paint through paintRow with the same model,
// font and size, so only what a delegate remembers can tell them apart.
enum class Change { Nothing, Text, RowAbove, Font, Match };

const QSize RowSize(360, 24);

// Puts a new item in place of the row's old one, which the model deletes, or adds the row if it is
// not there yet.
void setRow(QStandardItemModel &model, int row, const QString &text, int matchStart)
{
    auto *item = new QStandardItem(text);
    item->setData(matchStart, FoundLines::MatchStartRole);
    item->setData(3, FoundLines::MatchLengthRole);
    model.setItem(row, 0, item);
}

QImage paintRow(const FoundLineDelegate &delegate, const QStandardItemModel &model, int row,
                const QFont &font)
{
    QImage image(RowSize, QImage::Format_RGB32);
    // A new QImage holds undefined pixels; unfilled, equal drawings could compare as different.
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.font = font;
    // Setting the option's font does not update its metrics, so both are set.
    option.fontMetrics = QFontMetrics(font);
    option.palette = QApplication::palette();
    option.state = QStyle::State_Enabled;
    delegate.paint(&painter, option, model.index(row, 0));
    return image;
}

} // namespace

class TestFoundLineDelegate : public QObject
{
    Q_OBJECT

private slots:
    void repaintedAsDrawnAnew_data();
    void repaintedAsDrawnAnew();
};

void TestFoundLineDelegate::repaintedAsDrawnAnew_data()
{
    QTest::addColumn<Change>("change");
    QTest::newRow("nothing") << Change::Nothing;
    QTest::newRow("the row's text") << Change::Text;
    QTest::newRow("a row came above") << Change::RowAbove;
    QTest::newRow("the font") << Change::Font;
    QTest::newRow("the match") << Change::Match;
}

void TestFoundLineDelegate::repaintedAsDrawnAnew()
{
    QFETCH(Change, change);
    QStandardItemModel model(0, 1);
    setRow(model, 0, u"Alice : the first line found"_s, 6);
    setRow(model, 1, u"Bob : and the second one"_s, 4);
    QFont font = QApplication::font();
    const FoundLineDelegate drawing;
    // These images are not kept: the painting is there so that the delegate has drawn both rows
    // before the change.
    for (int row = 0; row < 2; ++row)
        QVERIFY(!paintRow(drawing, model, row, font).isNull());

    switch (change) {
    case Change::Nothing:
        break;
    case Change::Text:
        setRow(model, 0, u"Carol : another line in its place"_s, 6);
        break;
    case Change::RowAbove:
        // Alice moves from row 0 to 1 and Bob to 2, so the loop below paints Dave and Alice.
        model.insertRow(0);
        setRow(model, 0, u"Dave : a line older than both"_s, 5);
        break;
    case Change::Font:
        // pixelSize() is -1 for a font sized in points, hence the fixed 20; a font of 13 pixels
        // becomes 19.
        font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() + 6 : 20);
        font.setBold(true);
        break;
    case Change::Match:
        // The text stays the same and only the match moves, from ": t" at 6 to "fir" at 12.
        setRow(model, 0, u"Alice : the first line found"_s, 12);
        break;
    }

    const FoundLineDelegate fresh;
    for (int row = 0; row < 2; ++row) {
        const QImage repainted = paintRow(drawing, model, row, font);
        const QImage anew = paintRow(fresh, model, row, font);
        QVERIFY2(repainted == anew, qPrintable(u"row %1 differs"_s.arg(row)));
    }
}

QTEST_MAIN(TestFoundLineDelegate)
#include "tst_foundlinedelegate.moc"
