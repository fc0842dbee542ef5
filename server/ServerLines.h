#pragma once

#include <QByteArray>

// What the local server says, word for word: the login dialogue and the texts of its INFO and
// ERROR lines. The event lines' codes and keywords are in chat/Protocol.h.
namespace ServerLines {

// Login: "Connection from [<address>]", the greeting, and the prompts.
inline const QByteArray ConnectionFrom = QByteArrayLiteral("Connection from [");
inline const QByteArray Greeting
    = QByteArrayLiteral("]\r\n\r\nEnter your account name and password.\r\n\r\n");
inline const QByteArray UsernamePrompt = QByteArrayLiteral("Username: ");
inline const QByteArray PasswordPrompt = QByteArrayLiteral("Password: ");
inline const QByteArray LoginFailed = QByteArrayLiteral("Login failed.\r\n");

// Ends USER and JOIN lines, after the user's flags.
inline const QByteArray ChatFlags = QByteArrayLiteral(" [CHAT]");

// INFO texts.
inline const QByteArray WelcomeTo = QByteArrayLiteral("Welcome to vellbot-server, ");
inline const QByteArray Help
    = QByteArrayLiteral("Type /join <channel> to change channels, /w <user> <text> "
                        "to whisper, /me <text> to emote.");
inline const QByteArray NoOneHears = QByteArrayLiteral("No one hears you.");

// ERROR texts.
inline const QByteArray TooLong = QByteArrayLiteral("That line is too long.");
inline const QByteArray TooFast
    = QByteArrayLiteral("You are sending too fast; that line was not sent.");
inline const QByteArray EmoteWhat = QByteArrayLiteral("What do you want to do?");
inline const QByteArray ChannelNotAllowed = QByteArrayLiteral("That channel name is not allowed.");
inline const QByteArray NotACommand = QByteArrayLiteral("That is not a command.");
inline const QByteArray NotLoggedOn = QByteArrayLiteral("That user is not logged on.");
inline const QByteArray SayWhat = QByteArrayLiteral("What do you want to say?");
inline const QByteArray TooManyFromAddress
    = QByteArrayLiteral("Too many connections from your address.");

} // namespace ServerLines
