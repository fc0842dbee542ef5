#pragma once

#include "WindowHarness.h"

#include <QApplication>
#include <QTest>
#include <memory>

// The base of every window test: each test starts with the main window created, loaded and
// shown, and ends with no window, box or menu left over. A test class adds its own set-up in
// initWindowTest() and cleanupWindowTest().
class WindowTestCase : public QObject
{
    Q_OBJECT

protected:
    virtual void initWindowTest() { }
    virtual void cleanupWindowTest() { }

    std::unique_ptr<WindowHarness> h;

private slots:
    void init()
    {
        h = std::make_unique<WindowHarness>();
        QVERIFY(QTest::qWaitForWindowExposed(h->window.get()));
        initWindowTest();
    }

    void cleanup()
    {
        cleanupWindowTest();
        h.reset();
        QTRY_COMPARE(QApplication::topLevelWidgets().size(), 0);
    }
};
