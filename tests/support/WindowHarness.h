#pragma once

#include "FakeServer.h"
#include "ModalWatcher.h"
#include "QuietOffscreen.h"
#include "app/MainWindow.h"
#include "app/TextBoxes.h"
#include "chat/ChatSocket.h"
#include "logview/LogView.h"
#include "widgets/InputLine.h"

#include <QHash>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

// The main window as the program starts it: created, loaded, shown.
struct WindowHarness
{
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
    // The names the window's socket can dial, and where each leads. Besides these it dials
    // loopback addresses alone, so that no window test asks the system's resolver or sends
    // anything off this machine: any other host fails as an unknown one does.
    QHash<QString, QHostAddress> names;

    WindowHarness()
    {
        QuietOffscreen::install();
        window->socket()->setHostLookup([this](const QString &host) {
            if (const auto named = names.constFind(host); named != names.cend())
                return *named;
            const QHostAddress address(host);
            return address.isLoopback() ? address : QHostAddress();
        });
        window->Form_Load();
        window->show();
    }

    template<typename T = QWidget> T *control(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    QLineEdit *edit(const char *name) const { return control<QLineEdit>(name); }
    // The input line, Text1.
    InputLine *input(const char *name = "Text1") const { return control<InputLine>(name); }
    QPushButton *button(const char *name) const { return control<QPushButton>(name); }
    // The transcript, the raw log and the user list.
    LogView *log(const char *name) const { return control<LogView>(name); }
    // What a read-only box shows; the user list once what came has shown, with its frame.
    QString boxText(const char *name) const
    {
        if (qstrcmp(name, "Roomlist") == 0
            && !QTest::qWaitFor([this] { return !window->userList()->pending(); }))
            return QStringLiteral("(the user list's frame never came)");
        return log(name)->toPlainText();
    }
    // Whether the caret is at the end of a log, with nothing selected.
    bool caretAtEnd(const char *name) const
    {
        const LogView *view = log(name);
        return view->caret() == view->endPosition() && !view->hasSelection();
    }

    bool isOnline() const
    {
        return !button("Connect")->isEnabled() && button("Login")->isEnabled()
            && button("Disconnect")->isEnabled();
    }
    bool isOffline() const
    {
        return button("Connect")->isEnabled() && !button("Login")->isEnabled()
            && !button("Disconnect")->isEnabled();
    }

    // Connect by button, typing `host` into the input box.
    void connectByButton(const QString &host)
    {
        ModalWatcher answer([host](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            QVERIFY(dialog);
            dialog->setTextValue(host);
            dialog->accept();
        });
        window->Connect_Click();
        // The box hands activation back on a desktop; the offscreen platform needs a nudge.
        window->activateWindow();
    }

    // Connects to the server and waits until the connection is up on both sides.
    [[nodiscard]] bool connectTo(FakeServer &server)
    {
        connectByButton(server.host());
        return server.waitForClient()
            && waitUntil([this] { return window->socket()->isConnected(); });
    }
};
