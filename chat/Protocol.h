#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The chat gateway's text protocol, as the client and vellbot-server speak it. Every line ends
// with CR LF; fields are separated by single spaces; texts are quoted and not escaped (a text
// runs to the last quote of its line).
//
//   client to server   byte 3 (the text protocol), byte 4, two empty lines; the name; the
//                      password; then a line per thing said: talk, "/me text", "/w name text",
//                      "/join channel"
//   server to client   code KEYWORD fields:
//     1005 TALK name flags "text"       someone talks in the channel
//     1004 WHISPER name flags "text"    someone whispers to you
//     1018 INFO "text"                  a notice from the server
//     1023 EMOTE name flags "text"      someone emotes
//     1002 JOIN name flags [product]    someone joins the channel
//     1003 LEAVE name flags             someone leaves it
//     1001 USER name flags [product]    someone already there when you came in
//     1019 ERROR "text"                 what you sent was refused
//     1007 CHANNEL "name"               you are now in this channel
//     2010 NAME name                    the name you are logged in as
//     1010 WHISPER name flags "text"    your own whisper, as sent (the client shows nothing)
//   flags: 0010 a user, 0012 the channel's operator.
namespace Protocol {

enum class Event {
    Talk,
    Whisper,
    Info,
    Emote,
    Join,
    Leave,
    User,
    Error,
    Channel,
    Name,
    WhisperSent
};

struct EventWords
{
    Event event;
    QByteArrayView code;
    QByteArrayView keyword;
};

// Every event the client reads or the server writes, with its code and keyword. The client's
// parser finds a line's event by a switch over these codes (all but WhisperSent's: the client
// shows nothing of the echo of its own whisper); the order here is only for reading.
inline constexpr EventWords Events[] = {
    {Event::Talk, "1005", "TALK"},           {Event::Whisper, "1004", "WHISPER"},
    {Event::Info, "1018", "INFO"},           {Event::Emote, "1023", "EMOTE"},
    {Event::Join, "1002", "JOIN"},           {Event::Leave, "1003", "LEAVE"},
    {Event::User, "1001", "USER"},           {Event::Error, "1019", "ERROR"},
    {Event::Channel, "1007", "CHANNEL"},     {Event::Name, "2010", "NAME"},
    {Event::WhisperSent, "1010", "WHISPER"},
};

constexpr const EventWords &words(Event event)
{
    for (const EventWords &words : Events) {
        if (words.event == event)
            return words;
    }
    return Events[0];
}

// "1005 TALK": how a line of the event begins.
inline QByteArray head(Event event)
{
    const EventWords &w = words(event);
    return w.code.toByteArray() + ' ' + w.keyword.toByteArray();
}

inline constexpr QByteArrayView UserFlags = "0010";
inline constexpr QByteArrayView OperatorFlags = "0012";

// Byte 3 picks the text protocol; byte 4 and two empty lines follow it.
inline constexpr char TextProtocol = '\x03';
inline constexpr QByteArrayView Preamble {"\x03\x04\r\n\r\n", 6};
inline constexpr QByteArrayView LineEnd = "\r\n";

} // namespace Protocol
