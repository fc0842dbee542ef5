/*
 * Steps a connection through login and chat: take() reads a line against the current stage and
 * returns what the caller must do next. Where the outcome is the caller's to decide, it moves the
 * stage itself through startLogin(), logIn() or refuseLogin().
 */
#include "Session.h"

#include "chat/Protocol.h"

Session::Step Session::take(QByteArrayView line, bool overlong)
{
    switch (stage) {
    case Stage::Protocol:
        return Step::Nothing;
    case Stage::Preamble:
        // A client sends byte 4 and two empty lines after the protocol byte; they are no name.
        // Any other line is.
        if (!overlong) {
            if (m_preambleLines == 0 && line.startsWith('\x04'))
                line = line.sliced(1);
            // Only empty lines raise the count, so a third one falls through and is taken as an
            // empty name.
            if (line.isEmpty() && ++m_preambleLines <= 2)
                return Step::Nothing;
        }
        [[fallthrough]];
    case Stage::Username:
        name = overlong ? QByteArray() : line.toByteArray();
        m_nameTooLong = overlong;
        stage = Stage::Password;
        return Step::AskPassword;
    case Stage::Password:
        // Any password is taken; the line only has to come.
        if (overlong)
            m_nameTooLong = true;
        // The stage stays Password until logIn() or refuseLogin() is called; without either, the
        // next line would be read as another password.
        return Step::LogIn;
    case Stage::Chatting:
        if (overlong)
            return Step::TooLong;
        if (line.startsWith(Protocol::TextProtocol))
            return Step::LogInAgain;
        return line.isEmpty() ? Step::Nothing : Step::Chat;
    }
    return Step::Nothing;
}

void Session::startLogin()
{
    stage = Stage::Preamble;
    m_preambleLines = 0;
}

void Session::logIn(const NameRules::Key &nameKey)
{
    key = nameKey;
    stage = Stage::Chatting;
    loginTimer.stop();
}

bool Session::takeFromQuota(const Quota &limits, qint64 nowMs, qsizetype bytes)
{
    if (!quota)
        quota.emplace(limits, nowMs);
    return quota->take(nowMs, bytes);
}

void Session::refuseLogin()
{
    name.clear();
    m_nameTooLong = false;
    stage = Stage::Username;
}
