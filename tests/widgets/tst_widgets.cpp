// What both windows share: the icon, and how the raw log keeps what it is given.

#include "widgets/AppIcon.h"
#include "widgets/TextBoxes.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void iconPictures_data();
    void iconPictures();
    void rawLines_data();
    void rawLines();
    void rawLogInParagraphs();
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
    // Runs break after 4 characters, paragraphs end at a line end from 6 characters on; "|"
    // stands for a line separator.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("paragraph");
    QTest::addColumn<int>("run");
    QTest::addColumn<QString>("kept");

    QTest::newRow("line ends inside a paragraph") << u"ab\ncd"_s << 0 << 0 << u"ab|cd"_s;
    QTest::newRow("CR LF, CR and U+2029 are one line end each")
        << u"a\r\nb\rc\u2029d"_s << 0 << 0 << u"a|b|c|d"_s;
    QTest::newRow("CR CR LF is two") << u"a\r\r\nb"_s << 0 << 0 << u"a||b"_s;
    QTest::newRow("paragraph ends at the first line end from its size on")
        << u"abc\ndef\nghi\njk"_s << 0 << 0 << u"abc|def\nghi|jk"_s;
    QTest::newRow("the text's last line end ends the paragraph")
        << u"ab\r\ncd\r\n"_s << 0 << 0 << u"ab|cd\n"_s;
    QTest::newRow("a last CR alone ends it too") << u"ab\r"_s << 1 << 1 << u"ab\n"_s;
    QTest::newRow("continues a paragraph") << u"x\ny"_s << 5 << 1 << u"x\ny"_s;
    QTest::newRow("run of exactly the bound") << u"abcd"_s << 0 << 0 << u"abcd"_s;
    QTest::newRow("one past the bound") << u"abcde"_s << 0 << 0 << u"abcd|e"_s;
    QTest::newRow("continues a full run") << u"ef"_s << 4 << 4 << u"|ef"_s;
    QTest::newRow("continues a partial run") << u"cdefgh"_s << 2 << 2 << u"cd|efgh"_s;
    QTest::newRow("a run break can end the paragraph")
        << u"aaaabbbbcccc"_s << 2 << 2 << u"aa|aabb\nbbcc|cc"_s;
    QTest::newRow("a line separator that came is a line end too")
        << u"a\u2028bcdef"_s << 0 << 0 << u"a|bcde\nf"_s;
    QTest::newRow("empty") << QString() << 3 << 3 << QString();
}

void TestWidgets::rawLines()
{
    QFETCH(QString, text);
    QFETCH(int, paragraph);
    QFETCH(int, run);
    QFETCH(QString, kept);
    kept.replace(u'|', QChar::LineSeparator);
    QCOMPARE(TextBoxes::rawLines(text, {paragraph, run}, 4, 6), kept);
}

void TestWidgets::rawLogInParagraphs()
{
    // Lines of all lengths, one endless run among them, in arrivals cut anywhere: the box
    // gives back every line, keeps them a few hundred characters to a paragraph, and holds
    // the same text as when it all came at once.
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QString(i % 97, QChar(u'a' + i % 26)) + (i % 3 ? u"\r\n"_s : u"\n"_s);
    text += QString(5000, u'x') + u"\r\nend"_s;

    QPlainTextEdit whole;
    TextBoxes::appendRaw(&whole, text);
    QPlainTextEdit pieces;
    for (qsizetype at = 0, size = 1; at < text.size(); at += size, size = size * 7 % 1500 + 1) {
        QStringView piece = QStringView(text).sliced(at, qMin(size, text.size() - at));
        // A CR LF is not cut: the decoder holds a CR back until the next arrival.
        if (piece.endsWith(u'\r'))
            piece = QStringView(text).sliced(at, piece.size() + 1);
        size = piece.size();
        TextBoxes::appendRaw(&pieces, piece.toString());
        // A piece that ends a line ends the paragraph: the next one starts a new paragraph
        // instead of making the box lay out the last one again.
        if (piece.endsWith(u'\n'))
            QCOMPARE(pieces.document()->lastBlock().length(), 1);
    }
    QCOMPARE(pieces.document()->toPlainText(), whole.document()->toPlainText());

    QString expected = text;
    expected.replace(u"\r\n"_s, u"\n"_s);
    const QString got = whole.toPlainText();
    QCOMPARE(got.size(), expected.size() + 4); // the endless run's four breaks
    QCOMPARE(QString(got).remove(u'\n'), QString(expected).remove(u'\n'));
    for (const QPlainTextEdit *box : {&whole, &pieces}) {
        const QTextDocument *document = box->document();
        for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
            QVERIFY(block.length() <= TextBoxes::RawParagraph + TextBoxes::RawRun + 2);
    }
    QVERIFY(whole.document()->blockCount() < 3000 / 10);
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
