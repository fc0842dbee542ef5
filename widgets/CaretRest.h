#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

// Stops every caret of the program blinking some time after the last key, click or input
// method event, and starts them again at the next one, as GNOME's cursor-blink-timeout does: it
// sets the application's cursor flash time to 0 (a caret then stays drawn) and back. QLineEdit,
// QPlainTextEdit and InputLine follow that setting as it changes. One at a time, on the
// application's thread; letting it go gives the flash time back.
class CaretRest : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultRestAfterMs = 10000;

    explicit CaretRest(int restAfterMs = DefaultRestAfterMs, QObject *parent = nullptr);
    ~CaretRest() override;

    bool isResting() const { return m_resting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void wake();

    const int m_restAfterMs;
    int m_flashTime; // the application's own, given back on waking
    bool m_resting = false;
    QElapsedTimer m_sinceInput;
    QBasicTimer m_restTimer;
};
