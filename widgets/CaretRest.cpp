/*
 * Stops text carets blinking after a spell without key, click or input-method events, and starts
 * them again at the next one. The application-wide filter calls wake() on input, and the timer's
 * expiry begins the rest. While m_resting is set, the flash time is 0 and m_flashTime keeps the
 * one to restore.
 */
#include "CaretRest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimerEvent>

CaretRest::CaretRest(int restAfterMs, QObject *parent)
    : QObject(parent)
    , m_restAfterMs(restAfterMs)
    , m_flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    m_sinceInput.start();
    m_restTimer.start(m_restAfterMs, this);
    QCoreApplication::instance()->installEventFilter(this);
}

CaretRest::~CaretRest()
{
    if (m_resting)
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

bool CaretRest::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::InputMethod:
        wake();
        break;
    default:
        break;
    }
    // The base returns false, so input still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

// Input restarts only the clock, not the timer, so that typing costs no timer calls: the timer
// that comes early sets itself again for what is left.
void CaretRest::wake()
{
    m_sinceInput.restart();
    if (!m_restTimer.isActive())
        m_restTimer.start(m_restAfterMs, this);
    if (m_resting) {
        m_resting = false;
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
    }
}

void CaretRest::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_restTimer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // With a 5000 ms rest and a key at 3000, the timer firing at 5000 finds 3000 left.
    const qint64 left = m_restAfterMs - m_sinceInput.elapsed();
    if (left > 0) {
        m_restTimer.start(int(left), this);
        return;
    }
    m_restTimer.stop();
    m_resting = true;
    // Read before the 0 is written, or wake() would restore 0.
    m_flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}
