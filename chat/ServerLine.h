#pragma once

#include "Protocol.h"

#include <QByteArrayView>
#include <optional>

// One line from the chat server, as far as the client acts on it. The fields are views into
// the parsed line, still in the line's own encoding: the delimiters are ASCII, so cutting bytes
// cuts the same fields whether the line turns out to be UTF-8 or an 8-bit text.
struct ServerLine
{
    // The events the client reads: every one of the protocol's but the echo of its own whisper,
    // of which it shows nothing. Talk, Whisper, Emote: name field and text. Join, User: name
    // field. Leave: the bare user name. Info, Channel: text. Error, Name: recognised, nothing to
    // show.
    enum class Kind {
        Talk = int(Protocol::Event::Talk),
        Whisper = int(Protocol::Event::Whisper),
        Info = int(Protocol::Event::Info),
        Emote = int(Protocol::Event::Emote),
        Join = int(Protocol::Event::Join),
        Leave = int(Protocol::Event::Leave),
        User = int(Protocol::Event::User),
        Error = int(Protocol::Event::Error),
        Channel = int(Protocol::Event::Channel),
        Name = int(Protocol::Event::Name)
    };
    static constexpr Protocol::Event event(Kind kind) { return Protocol::Event(int(kind)); }

    Kind kind;
    // As shown: the user name with the spaces the line puts around it ("Bob ", " Ann "); on a
    // leave line, the bare name.
    QByteArrayView nameField;
    QByteArrayView text;
};

// Parses one line (without its line end). Gives nothing for a line that starts with no known
// code, or whose fields are missing or malformed.
std::optional<ServerLine> parseServerLine(QByteArrayView line);
