/*
 * Validates the name and password, then supplies the handshake's pieces: preamble, name line,
 * password line.
 */
#include "Login.h"

#include "ChatLine.h"
#include "Protocol.h"

using namespace Qt::StringLiterals;

namespace Login {

bool isPasswordFree(QStringView name)
{
    static constexpr QStringView Names[] = {u"Anonymous", u"anonymous", u"Guest", u"guest"};
    for (QStringView free : Names) {
        if (name == free)
            return true;
    }
    return false;
}

Check check(QStringView name, QStringView password)
{
    if (name.isEmpty())
        return Check::NeedUsername;
    // "guest" passes with an empty password; "GUEST" does not, as the match is exact.
    if (!isPasswordFree(name) && password.isEmpty())
        return Check::NeedPassword;
    const auto breaks
        = [](QStringView text) { return text.contains(u'\r') || text.contains(u'\n'); };
    // Tested last, so a name with a line break and no password gives NeedPassword.
    if (breaks(name) || breaks(password))
        return Check::LineBreak;
    return Check::Ok;
}

QByteArray preamble()
{
    return Protocol::Preamble.toByteArray();
}

QString usernameLine(QStringView name)
{
    // Does not look for line breaks itself; check() must have returned Ok first.
    return ChatLine::wireLine(name);
}

QString passwordLine(QStringView password)
{
    return ChatLine::wireLine(password);
}

} // namespace Login
