#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

// Answers the next modal window that opens: polls for QApplication::activeModalWidget() and hands
// it to `answer`, which must close it. Use before the call that opens the box.
class ModalWatcher : public QObject
{
public:
    using Answer = std::function<void(QWidget *)>;

    explicit ModalWatcher(Answer answer)
        : m_answer(std::move(answer))
    {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            m_timer.stop();
            m_seen = true;
            m_answer(modal);
        });
        m_timer.start();
    }

    bool seen() const { return m_seen; }

private:
    Answer m_answer;
    QTimer m_timer;
    bool m_seen = false;
};
