#include "ChatLine.h"

#include "ShownText.h"

#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace ChatLine {

bool isEmote(QStringView text)
{
    // The space counts: "/me" alone is ordinary text.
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

QByteArray echoUtf8(const QString &name, const QString &text)
{
    // `visible` and `isolated` give their field itself when it needs nothing, so a long text is
    // not copied here.
    const QString shownName = ShownText::isolated(ShownText::visibleName(name));
    const QString shownText = ShownText::isolated(ShownText::visible(text));
    constexpr QStringView EchoSeparator = u": ";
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
