#pragma once

#include "LineFramer.h"
#include "StreamDecoder.h"
#include "TextDecoder.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What one arrival changes in the window.
struct InboundEffects
{
    struct RosterChange
    {
        enum class Kind { Add, Remove, Reset };
        Kind kind;
        // The name field as it was sent, for Add and Remove: entries are found by it, and shown
        // as the user list shows names.
        QString entry;
        friend bool operator==(const RosterChange &, const RosterChange &) = default;
    };

    // The text as the log boxes keep it, UTF-8: the bytes as they came where they are valid
    // UTF-8 and need no care.
    QByteArray raw; // the arrival as text, for the raw log
    QByteArray transcript; // lines for the transcript, each ended by '\n'
    qsizetype transcriptLongest = 0; // its longest line in bytes, without its '\n'
    QList<RosterChange> roster; // changes to the user list, in order
    std::optional<QString> channel; // the last channel named, as shown (with ShownText's marks)

    // Empties every part and keeps the memory for the next arrival.
    void clear()
    {
        raw.resize(0);
        transcript.resize(0);
        transcriptLongest = 0;
        roster.clear();
        channel.reset();
    }
};

// The inbound path without widgets: every arrival goes to the raw log; every complete line
// is parsed and turned into its effect, in order.
class InboundStream
{
public:
    explicit InboundStream(qsizetype maxLine = LineFramer::DefaultMaxLine)
        : m_framer(maxLine)
    { }

    // Fills `effects` with what the arrival changes. Whatever `effects` held is dropped, but
    // its memory is kept, so a caller that passes the same one each time allocates nothing.
    void push(QByteArrayView arrival, InboundEffects &effects);
    InboundEffects push(QByteArrayView arrival)
    {
        InboundEffects effects;
        push(arrival, effects);
        return effects;
    }

    // For a new connection: drops the unfinished line and gives back the raw text still held
    // (the first bytes of a character that never got its last byte).
    QString reset();

    const LineFramer &framer() const { return m_framer; }

    // Adds the effect of one line (without its line end) to `effects`.
    void applyLine(QByteArrayView line, InboundEffects &effects);

    // One transcript line: a name field, the words between, the text, in the line's encoding.
    struct TranscriptFields
    {
        QByteArrayView name;
        QByteArrayView between;
        QByteArrayView text;
    };

private:
    void show(QByteArrayView line, const TranscriptFields &fields, InboundEffects &effects);
    void write(TextDecoder::Encoding encoding, const TranscriptFields &fields, QByteArray &out);

    LineFramer m_framer;
    StreamDecoder m_raw;
    QString m_line; // a line read as text, to see whether it needs care; its memory kept
};
