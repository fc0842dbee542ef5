#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// One line from the chat server, as far as the client acts on it.
struct ServerEvent
{
    enum class Kind {
        Talk, // 1005: name field and text
        Whisper, // 1004: name field and text
        Info, // 1018: text
        Emote, // 1023: name field and text
        Join, // 1002: name field
        Leave, // 1003: name field (the user name and one space)
        User, // 1001: name field
        Error, // 1019: recognised, nothing to show
        Channel, // 1007: text (the channel name)
        Name, // 2010: recognised, nothing to show
    };

    Kind kind;
    // As shown: the user name with the spaces the line puts around it ("Bob ", " Ann ").
    QString nameField;
    QString text;

    friend bool operator==(const ServerEvent &, const ServerEvent &) = default;
};

// Parses one line (without its line end). Gives nothing for a line that starts with no
// known code, or whose fields are missing or malformed.
std::optional<ServerEvent> parseServerLine(QStringView line);
