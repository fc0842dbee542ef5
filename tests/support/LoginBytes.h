#pragma once

#include "chat/Login.h"
#include "chat/Protocol.h"

#include <QByteArray>

// What the client sends to log in: the preamble, then the name and the password, each a line.
inline QByteArray loginBytes(QByteArrayView name, QByteArrayView password)
{
    return Login::preamble() + name.toByteArray() + Protocol::LineEnd.toByteArray()
        + password.toByteArray() + Protocol::LineEnd.toByteArray();
}
