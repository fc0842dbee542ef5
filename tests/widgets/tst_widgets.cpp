// What both windows share: the icon, and how the raw log keeps what it is given.

#include "widgets/AppIcon.h"
#include "widgets/LogView.h"
#include "widgets/TextBoxes.h"

#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void iconPictures_data();
    void iconPictures();
    void rawLines_data();
    void rawLines();
    void rawLogInPieces();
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

void TestWidgets::rawLines_data()
{
    // Runs break after 4 characters, but in the rows that give their own bound.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("run");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("maxRun");

    QTest::newRow("a line end stays") << u"ab\ncd"_s << 0 << u"ab\ncd"_s << 4;
    QTest::newRow("CR LF, CR and U+2029 are one line end each")
        << u"a\r\nb\rc\u2029d"_s << 0 << u"a\nb\nc\nd"_s << 4;
    QTest::newRow("CR CR LF is two") << u"a\r\r\nb"_s << 0 << u"a\n\nb"_s << 4;
    QTest::newRow("the text's last line end") << u"ab\r\ncd\r\n"_s << 0 << u"ab\ncd\n"_s << 4;
    QTest::newRow("a last CR alone") << u"ab\r"_s << 1 << u"ab\n"_s << 4;
    QTest::newRow("run of exactly the bound") << u"abcd"_s << 0 << u"abcd"_s << 4;
    QTest::newRow("one past the bound") << u"abcde"_s << 0 << u"abcd\ne"_s << 4;
    QTest::newRow("continues a full run") << u"ef"_s << 4 << u"\nef"_s << 4;
    QTest::newRow("continues a partial run") << u"cdefgh"_s << 2 << u"cd\nefgh"_s << 4;
    QTest::newRow("a run broken, then a line end starts it anew")
        << u"ab\nabcdef"_s << 3 << u"a\nb\nabcd\nef"_s << 4;
    QTest::newRow("a line separator that came is a line end too")
        << u"a\u2028bcdef"_s << 0 << u"a\nbcde\nf"_s << 4;
    QTest::newRow("direction controls are characters like any other")
        << u"\u202Eabcd\u202C"_s << 0 << u"\u202Eabc\nd\u202C"_s << 4;
    QTest::newRow("empty") << QString() << 3 << QString() << 4;

    // Long runs are read eight characters at a time: line ends of every kind at every place
    // in a block of eight, and the bound met inside a block.
    QString ends;
    QString endsKept;
    const QStringList kinds = {u"\r\n"_s, u"\n"_s, u"\r"_s, u"\u2028"_s, u"\u2029"_s};
    for (int length = 0; length < 40; ++length) {
        const QString line = QString(length, QChar(u'a' + length % 26)) + u"\u00e9\u2027"_s;
        ends += line + kinds[length % kinds.size()];
        endsKept += line + u'\n';
    }
    QTest::newRow("line ends in long text") << ends << 0 << endsKept << 1024;
    QTest::newRow("a long run broken inside a block")
        << QString(30, u'x') << 3 << u"xxxxxxxxxx\nxxxxxxxxxxxxx\nxxxxxxx"_s << 13;
    QTest::newRow("a CR LF cut at a block's end")
        << u"abcdefg\r\nhijklmnopq\r"_s << 0 << u"abcdefg\nhijklmnopq\n"_s << 1024;
}

void TestWidgets::rawLines()
{
    QFETCH(QString, text);
    QFETCH(int, run);
    QFETCH(QString, kept);
    QFETCH(int, maxRun);
    QCOMPARE(TextBoxes::rawLines(text, run, maxRun), kept);
}

void TestWidgets::rawLogInPieces()
{
    // Lines of all lengths, one endless run among them, in arrivals cut anywhere: the box
    // gives back every line, breaks the endless run into pieces, and holds the same text as
    // when it all came at once.
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QString(i % 97, QChar(u'a' + i % 26)) + (i % 3 ? u"\r\n"_s : u"\n"_s);
    text += QString(5000, u'x') + u"\r\nend"_s;

    LogView whole;
    TextBoxes::RawLog(&whole).append(text);
    LogView pieces;
    TextBoxes::RawLog piecesLog(&pieces);
    for (qsizetype at = 0, size = 1; at < text.size(); at += size, size = size * 7 % 1500 + 1) {
        QStringView piece = QStringView(text).sliced(at, qMin(size, text.size() - at));
        // A CR LF is not cut: the decoder holds a CR back until the next arrival.
        if (piece.endsWith(u'\r'))
            piece = QStringView(text).sliced(at, piece.size() + 1);
        size = piece.size();
        piecesLog.append(piece);
    }
    QCOMPARE(pieces.toPlainText(), whole.toPlainText());

    QString expected = text;
    expected.replace(u"\r\n"_s, u"\n"_s);
    const QString got = whole.toPlainText();
    QCOMPARE(got.size(), expected.size() + 4); // the endless run's four breaks
    QCOMPARE(QString(got).remove(u'\n'), QString(expected).remove(u'\n'));
    QCOMPARE(whole.lines().lineCount(), 3000 + 5 + 1);
    for (qsizetype line = 0; line < whole.lines().lineCount(); ++line)
        QVERIFY(whole.lines().lineLength(line) <= TextBoxes::RawRun);
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
