#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Decodes the raw byte stream for display as it arrives, as `decodeLine` reads a line, so a
// line looks the same in the raw log as where it is parsed, whatever arrivals brought it: a
// UTF-8 character split between two arrivals is held back until its last byte comes.
class StreamDecoder
{
public:
    // Appends the text of `bytes` to `out` as UTF-8: the bytes as they came where they are
    // valid UTF-8.
    void push(QByteArrayView bytes, QByteArray &out);
    QString push(QByteArrayView bytes);
    // Whatever is held back, as it stands; the decoder starts afresh.
    QString flush();
    qsizetype heldBack() const { return m_held.size(); }

    // Bytes at the end that must wait for the next arrival: the start of a split character,
    // or a CR whose LF may follow, so that a split CR LF still shows as one line end.
    static qsizetype heldBackTail(QByteArrayView bytes);

private:
    QByteArray m_held;
};
