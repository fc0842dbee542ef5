#include "ServerLine.h"

namespace {

using Kind = ServerLine::Kind;

// The four code characters as one number, so that finding the code is a few compares.
constexpr quint32 codeValue(QByteArrayView code)
{
    return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16
        | quint32(quint8(code[2])) << 8 | quint32(quint8(code[3]));
}

constexpr quint32 codeOf(Kind kind)
{
    return codeValue(Protocol::words(ServerLine::event(kind)).code);
}

// A switch over the codes of the events the client reads, which the compiler turns into a few
// compares.
std::optional<Kind> kindOf(QByteArrayView line)
{
    switch (codeValue(line)) {
    case codeOf(Kind::Talk):
        return Kind::Talk;
    case codeOf(Kind::Whisper):
        return Kind::Whisper;
    case codeOf(Kind::Info):
        return Kind::Info;
    case codeOf(Kind::Emote):
        return Kind::Emote;
    case codeOf(Kind::Join):
        return Kind::Join;
    case codeOf(Kind::Leave):
        return Kind::Leave;
    case codeOf(Kind::User):
        return Kind::User;
    case codeOf(Kind::Error):
        return Kind::Error;
    case codeOf(Kind::Channel):
        return Kind::Channel;
    case codeOf(Kind::Name):
        return Kind::Name;
    default:
        return std::nullopt;
    }
}

// Where the shown name field starts. After a four-letter keyword that is the name itself;
// after WHISPER and EMOTE it is the space in front of the name, and the field is shown with it.
qsizetype nameFieldStart(Kind kind)
{
    return kind == Kind::Whisper ? 12 : 10;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The end of the keyword in "code keyword ...", -1 when there is none.
qsizetype keywordEnd(QByteArrayView line)
{
    if (line.size() < 6 || line.at(4) != ' ')
        return -1;
    return line.indexOf(' ', 5);
}

// The fields of "code keyword name flags ...", each separated by one space.
struct UserFields
{
    qsizetype nameStart = -1;
    qsizetype flagsStart = -1; // -1 when there is no valid flags field
};

UserFields userFields(QByteArrayView line)
{
    UserFields fields;
    const qsizetype keyword = keywordEnd(line);
    if (keyword < 0)
        return fields;
    fields.nameStart = keyword + 1;
    const qsizetype nameEnd = line.indexOf(' ', fields.nameStart);
    if (nameEnd < 0)
        return fields;
    const qsizetype flags = nameEnd + 1;
    if (flags + 4 > line.size())
        return fields;
    for (qsizetype i = flags; i < flags + 4; ++i) {
        if (!isHexDigit(line.at(i)))
            return fields;
    }
    if (flags + 4 < line.size() && line.at(flags + 4) != ' ')
        return fields;
    fields.flagsStart = flags;
    return fields;
}

// Servers do not escape quotes inside a text, so the text runs from the first quote after the
// fields to the last quote of the line.
std::optional<QByteArrayView> quotedText(QByteArrayView line, qsizetype from)
{
    const qsizetype open = line.indexOf('"', from);
    if (open < 0)
        return std::nullopt;
    const qsizetype close = line.lastIndexOf('"');
    if (close <= open)
        return std::nullopt;
    return line.sliced(open + 1, close - open - 1);
}

} // namespace

std::optional<ServerLine> parseServerLine(QByteArrayView line)
{
    if (line.size() < 4)
        return std::nullopt;
    const std::optional<Kind> kind = kindOf(line);
    if (!kind)
        return std::nullopt;

    ServerLine event {*kind, {}, {}};
    switch (*kind) {
    case Kind::Error:
    case Kind::Name:
        return event;
    case Kind::Info:
    case Kind::Channel: {
        const qsizetype keyword = keywordEnd(line);
        if (keyword < 0)
            return std::nullopt;
        const auto text = quotedText(line, keyword + 1);
        if (!text)
            return std::nullopt;
        event.text = *text;
        return event;
    }
    case Kind::Leave: {
        // Only the name is needed to find the entry; the flags may be anything.
        const UserFields fields = userFields(line);
        if (fields.nameStart < 0)
            return std::nullopt;
        qsizetype nameEnd = line.indexOf(' ', fields.nameStart);
        if (nameEnd < 0)
            nameEnd = line.size();
        if (nameEnd == fields.nameStart)
            return std::nullopt;
        event.nameField = line.sliced(fields.nameStart, nameEnd - fields.nameStart);
        return event;
    }
    case Kind::Talk:
    case Kind::Whisper:
    case Kind::Emote:
    case Kind::Join:
    case Kind::User: {
        const UserFields fields = userFields(line);
        const qsizetype start = nameFieldStart(*kind);
        if (fields.flagsStart < start)
            return std::nullopt;
        event.nameField = line.sliced(start, fields.flagsStart - start);
        if (*kind == Kind::Join || *kind == Kind::User)
            return event;
        const auto text = quotedText(line, fields.flagsStart + 4);
        if (!text)
            return std::nullopt;
        event.text = *text;
        return event;
    }
    }
    return std::nullopt;
}
