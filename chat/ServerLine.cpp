#include "ServerLine.h"

using namespace Qt::StringLiterals;

namespace {

using Kind = ServerEvent::Kind;

struct CodeInfo
{
    QStringView code;
    Kind kind;
};

// In the order the client tests them.
constexpr CodeInfo Codes[] = {
    { u"1005", Kind::Talk },  { u"1004", Kind::Whisper }, { u"1018", Kind::Info },
    { u"1023", Kind::Emote }, { u"1002", Kind::Join },    { u"1003", Kind::Leave },
    { u"1001", Kind::User },  { u"1019", Kind::Error },   { u"1007", Kind::Channel },
    { u"2010", Kind::Name },
};

// Where the shown name field starts. After a four-letter keyword that is the name itself;
// after WHISPER and EMOTE it is the space in front of the name, and the field is shown
// with it.
qsizetype nameFieldStart(Kind kind)
{
    return kind == Kind::Whisper ? 12 : 10;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The fields of "code keyword name flags ...", each separated by one space.
struct UserFields
{
    qsizetype nameStart = -1;
    qsizetype flagsStart = -1; // -1 when there is no valid flags field
    qsizetype flagsEnd = -1;
};

UserFields userFields(QStringView line)
{
    UserFields fields;
    const qsizetype keywordEnd = line.indexOf(u' ', 5);
    if (line.size() < 5 || line.at(4) != u' ' || keywordEnd < 0)
        return fields;
    fields.nameStart = keywordEnd + 1;
    const qsizetype nameEnd = line.indexOf(u' ', fields.nameStart);
    if (nameEnd < 0)
        return fields;
    const qsizetype flags = nameEnd + 1;
    if (flags + 4 > line.size())
        return fields;
    for (qsizetype i = flags; i < flags + 4; ++i) {
        if (!isHexDigit(line.at(i)))
            return fields;
    }
    if (flags + 4 < line.size() && line.at(flags + 4) != u' ')
        return fields;
    fields.flagsStart = flags;
    fields.flagsEnd = flags + 4;
    return fields;
}

// Servers do not escape quotes inside a text, so the text runs from the first quote after
// the fields to the last quote of the line.
std::optional<QString> quotedText(QStringView line, qsizetype from)
{
    const qsizetype open = line.indexOf(u'"', from);
    if (open < 0)
        return std::nullopt;
    const qsizetype close = line.lastIndexOf(u'"');
    if (close <= open)
        return std::nullopt;
    return line.sliced(open + 1, close - open - 1).toString();
}

} // namespace

std::optional<ServerEvent> parseServerLine(QStringView line)
{
    if (line.size() < 4)
        return std::nullopt;
    const QStringView code = line.first(4);
    const CodeInfo *info = nullptr;
    for (const CodeInfo &candidate : Codes) {
        if (candidate.code == code) {
            info = &candidate;
            break;
        }
    }
    if (!info)
        return std::nullopt;

    ServerEvent event { info->kind, {}, {} };
    switch (info->kind) {
    case Kind::Error:
    case Kind::Name:
        return event;
    case Kind::Info:
    case Kind::Channel: {
        const qsizetype keywordEnd = line.indexOf(u' ', 5);
        if (line.size() < 5 || line.at(4) != u' ' || keywordEnd < 0)
            return std::nullopt;
        auto text = quotedText(line, keywordEnd + 1);
        if (!text)
            return std::nullopt;
        event.text = std::move(*text);
        return event;
    }
    case Kind::Leave: {
        // Only the name is needed to find the entry; the flags may be anything.
        const UserFields fields = userFields(line);
        if (fields.nameStart < 0)
            return std::nullopt;
        qsizetype nameEnd = line.indexOf(u' ', fields.nameStart);
        if (nameEnd < 0)
            nameEnd = line.size();
        if (nameEnd == fields.nameStart)
            return std::nullopt;
        event.nameField
            = line.sliced(fields.nameStart, nameEnd - fields.nameStart).toString() + u' ';
        return event;
    }
    case Kind::Talk:
    case Kind::Whisper:
    case Kind::Emote:
    case Kind::Join:
    case Kind::User: {
        const UserFields fields = userFields(line);
        const qsizetype start = nameFieldStart(info->kind);
        if (fields.flagsStart < start)
            return std::nullopt;
        event.nameField = line.sliced(start, fields.flagsStart - start).toString();
        if (info->kind == Kind::Join || info->kind == Kind::User)
            return event;
        auto text = quotedText(line, fields.flagsEnd);
        if (!text)
            return std::nullopt;
        event.text = std::move(*text);
        return event;
    }
    }
    return std::nullopt;
}
