#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// The one clock for what the window shows at most once a frame, however much came meanwhile (the
// log boxes' text, the user list, the Find window's lines): each of them holds a Frame and asks it
// for the next frame when something waits to be shown. The clock runs only while something waits:
// it ticks FrameMs after the frame before (at once when that is past), runs what
// waits, and sleeps until something asks again. One clock for the window's thread, which alone
// uses it; it goes with the application.
class FrameClock : public QObject
{
public:
    static constexpr int FrameMs = 16;

    // A place in the next frame: `show` runs once in the first frame after each ask.
    class Frame
    {
    public:
        explicit Frame(std::function<void()> show)
            : m_show(std::move(show))
        { }
        ~Frame() { cancel(); }
        Frame(const Frame &) = delete;
        Frame &operator=(const Frame &) = delete;

        // Asking again before the frame changes nothing.
        void ask()
        {
            if (!m_waiting)
                FrameClock::instance().add(this);
        }
        // Shown by other means: nothing waits for the frame any more.
        void cancel()
        {
            if (m_waiting && FrameClock::s_instance)
                FrameClock::s_instance->remove(this);
            m_waiting = false;
        }
        bool isWaiting() const { return m_waiting; }

    private:
        friend class FrameClock;
        std::function<void()> m_show;
        bool m_waiting = false;
    };

    static FrameClock &instance()
    {
        if (!s_instance)
            s_instance = new FrameClock(QCoreApplication::instance());
        return *s_instance;
    }

    // Whether the clock runs: something waits for the next frame.
    bool isActive() const { return m_timer.isActive(); }

private:
    explicit FrameClock(QObject *parent)
        : QObject(parent)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void add(Frame *frame)
    {
        frame->m_waiting = true;
        m_waiting.push_back(frame);
        if (!m_timer.isActive()) {
            const qint64 since = m_sinceTick.isValid() ? m_sinceTick.elapsed() : FrameMs;
            m_timer.start(int(std::max<qint64>(0, FrameMs - since)));
        }
    }

    void remove(Frame *frame)
    {
        for (std::vector<Frame *> *list : {&m_waiting, &m_running})
            list->erase(std::remove(list->begin(), list->end(), frame), list->end());
        if (m_waiting.empty())
            m_timer.stop();
    }

    // What waits is run in the order it asked; what it asks for meanwhile waits for the next
    // frame. A frame that goes (a window closed by what another shows) is taken off the list.
    void tick()
    {
        m_sinceTick.start();
        m_running.swap(m_waiting);
        while (!m_running.empty()) {
            Frame *const frame = m_running.front();
            m_running.erase(m_running.begin());
            frame->m_waiting = false;
            frame->m_show();
        }
    }

    static inline QPointer<FrameClock> s_instance;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    std::vector<Frame *> m_waiting;
    std::vector<Frame *> m_running; // those of the tick being run, not yet run
};
