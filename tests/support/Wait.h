#pragma once

#include <QEventLoop>
#include <QTimer>

// Runs the event loop until `done()` holds or `ms` have passed. Checks every millisecond, so a
// test waits no longer than what it waits for (QTest::qWaitFor sleeps 10 ms between checks).
template<typename Done> bool waitUntil(Done done, int ms = 5000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}
