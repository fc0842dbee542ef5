// Between text and UTF-8: one character at a time, and whole texts.

#include "core/Utf8.h"

#include <QTest>

class TestUtf8 : public QObject
{
    Q_OBJECT

private slots:
    void character_data();
    void character();
};

void TestUtf8::character_data()
{
    QTest::addColumn<uint>("character");
    QTest::addColumn<QByteArray>("utf8");

    // Each length's first and last character, and the marks the raw log writes.
    QTest::newRow("NUL") << 0x0u << QByteArray("\x00", 1);
    QTest::newRow("DEL") << 0x7Fu << QByteArray("\x7F");
    QTest::newRow("first of two bytes") << 0x80u << QByteArray("\xC2\x80");
    QTest::newRow("e acute") << 0xE9u << QByteArray("\xC3\xA9");
    QTest::newRow("last of two bytes") << 0x7FFu << QByteArray("\xDF\xBF");
    QTest::newRow("first of three bytes") << 0x800u << QByteArray("\xE0\xA0\x80");
    QTest::newRow("symbol for NUL") << 0x2400u << QByteArray("\xE2\x90\x80");
    QTest::newRow("replacement character") << 0xFFFDu << QByteArray("\xEF\xBF\xBD");
    QTest::newRow("last of three bytes") << 0xFFFFu << QByteArray("\xEF\xBF\xBF");
    QTest::newRow("first of four bytes") << 0x10000u << QByteArray("\xF0\x90\x80\x80");
    QTest::newRow("emoji") << 0x1F600u << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("tag letter A") << 0xE0041u << QByteArray("\xF3\xA0\x81\x81");
    QTest::newRow("last character") << 0x10FFFFu << QByteArray("\xF4\x8F\xBF\xBF");
}

void TestUtf8::character()
{
    QFETCH(uint, character);
    QFETCH(QByteArray, utf8);
    const auto c = char32_t(character);
    char written[4] = {};
    const char *const end = Utf8::encodeCharacter(written, c);
    QCOMPARE(QByteArray(written, end - written), utf8);
    // Back, as the store reads its characters.
    const auto lead = static_cast<unsigned char>(utf8[0]);
    QCOMPARE(Utf8::sequenceLength(lead), int(utf8.size()));
    QCOMPARE(uint(Utf8::decodeCharacter(utf8.constData(), int(utf8.size()))), character);
    // The whole text's encoder and decoder agree with the character's, and with Qt's.
    const QString text = QString::fromUcs4(&c, 1);
    QByteArray encoded;
    Utf8::encodeInto(encoded, text);
    QCOMPARE(encoded, utf8);
    QCOMPARE(Utf8::decode(utf8), text);
    QCOMPARE(Utf8::utf16Length(utf8.constData(), utf8.size()), text.size());
}

QTEST_GUILESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
