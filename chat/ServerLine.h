#pragma once

#include <QByteArrayView>
#include <optional>

// One line from the chat server, as far as the client acts on it. The fields are views into
// the parsed line, still in the line's own encoding: the delimiters are ASCII, so cutting bytes
// cuts the same fields whether the line turns out to be UTF-8 or an 8-bit text.
struct ServerLine
{
    enum class Kind {
        Talk, // 1005: name field and text
        Whisper, // 1004: name field and text
        Info, // 1018: text
        Emote, // 1023: name field and text
        Join, // 1002: name field
        Leave, // 1003: the bare user name
        User, // 1001: name field
        Error, // 1019: recognised, nothing to show
        Channel, // 1007: text (the channel name)
        Name, // 2010: recognised, nothing to show
    };

    Kind kind;
    // As shown: the user name with the spaces the line puts around it ("Bob ", " Ann "); on a
    // leave line, the bare name.
    QByteArrayView nameField;
    QByteArrayView text;
};

// Parses one line (without its line end). Gives nothing for a line that starts with no known
// code, or whose fields are missing or malformed.
std::optional<ServerLine> parseServerLine(QByteArrayView line);
