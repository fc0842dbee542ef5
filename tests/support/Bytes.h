#pragma once

#include <QByteArray>
#include <initializer_list>

// Bytes spelled out by value, for control bytes that string literals make hard to read.
inline QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}
