#pragma once

#include <QByteArray>
#include <QString>

// The login handshake: three checks on the boxes, then three sends.
namespace Login {

// LineBreak: a CR or LF in the name or password would make the server read the rest as the
// next field of the login, the password as a name.
enum class Check { Ok, NeedUsername, NeedPassword, LineBreak };

// Guest-style accounts that may log in with an empty password. Exact, case-sensitive.
bool isPasswordFree(QStringView name);

Check check(QStringView name, QStringView password);

// Byte 3 selects the text protocol; byte 4 and two empty lines follow it.
QByteArray preamble();

QString usernameLine(QStringView name);
QString passwordLine(QStringView password);

} // namespace Login
