#include "ChatLine.h"

#include "ShownText.h"

#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace ChatLine {

bool isEmote(QStringView text)
{
    return text.startsWith(u"/me "_s);
}

QString wireLine(QStringView text)
{
    return text.toString() + u"\r\n"_s;
}

QByteArray wireBytes(QStringView text)
{
    // toUtf8() keeps room for three bytes a code unit, so the line end goes in without a copy.
    QByteArray wire = text.toUtf8();
    wire.append("\r\n");
    return wire;
}

namespace {

// The echo's two fields as they show. `visible` and `isolated` give their field itself when
// it needs nothing, so a long text is not copied here.
std::pair<QString, QString> echoFields(const QString &name, const QString &text)
{
    return {ShownText::isolated(ShownText::visibleName(name)),
            ShownText::isolated(ShownText::visible(text))};
}

constexpr QStringView EchoSeparator = u": ";

} // namespace

QString echoLine(const QString &name, const QString &text)
{
    const auto [shownName, shownText] = echoFields(name, text);
    QString line;
    line.reserve(shownName.size() + EchoSeparator.size() + shownText.size());
    line.append(shownName).append(EchoSeparator).append(shownText);
    return line;
}

QByteArray echoUtf8(const QString &name, const QString &text)
{
    const auto [shownName, shownText] = echoFields(name, text);
    // Stateless, as the store encodes: a lone surrogate becomes U+FFFD, whichever field it ends.
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray line(utf8.requiredSpace(shownName.size() + EchoSeparator.size() + shownText.size())
                        + 1,
                    Qt::Uninitialized);
    char *end = utf8.appendToBuffer(line.data(), shownName);
    end = utf8.appendToBuffer(end, EchoSeparator);
    end = utf8.appendToBuffer(end, shownText);
    *end++ = '\n';
    line.truncate(end - line.constData());
    return line;
}

} // namespace ChatLine
