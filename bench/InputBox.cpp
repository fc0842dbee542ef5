/*
 * Times a paste, a key press and a click on Send in the real main window, for four sizes of text,
 * and prints the results as a table. The parent side runs this program again as a child and reads
 * one line of figures a size from its output. The child opens a loopback server, connects the
 * window to it and drives it through queued events. Window, server and the gap timer share one
 * thread, so a step that holds up the event loop shows as a gap.
 */
#include "InputBox.h"

#include "Measure.h"
#include "app/MainWindow.h"
#include "chat/ChatSocket.h"
#include "widgets/InputLine.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The sizes pasted, in megabytes of text (0: the short line).
constexpr double Sizes[] = {0, 1, 10, 50};
// The server's row among the benchmarks' loopback addresses; the client always dials port 6112.
constexpr int SinkRow = 97;
constexpr int SettleMs = 150; // what the event loop runs on after each step: the paints it asks

// Runs the event loop until `done` holds, then for `thenMs` more, so that late paints still fall
// within the caller's GapWatch. After two minutes it goes on as if done, so a step that never
// completes does not hang the child. With a `done` that is true at once it merely lets things
// settle for 150 ms.
void runUntil(const std::function<bool()> &done, int thenMs = SettleMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    clock.restart();
    while (clock.elapsed() < thenMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The second field of statm is the resident size in pages, taken as 4096 bytes each: 25,000 pages
// give 102.4 MB. Gives 0 when the file cannot be read.
double residentMb()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / 1e6 : 0;
}

// Text as people paste it: words and spaces, ASCII, about `megabytes` of it.
QString pastedText(double megabytes)
{
    if (megabytes == 0)
        return u"hello"_s;
    const QString words = u"the quick brown fox jumps over the lazy dog "_s;
    // The phrase has 44 characters, so 1 MB becomes 22,727 whole repeats, 999,988 characters.
    return words.repeated(qsizetype(megabytes * 1e6) / words.size());
}

// Posted, not sent: the key is handled inside the runUntil that follows, while the GapWatch is
// ticking. Qt deletes the events once they are delivered.
void pressKey(QWidget *to, int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
}

} // namespace

int childInputBox()
{
    QTcpServer sink;
    if (!sink.listen(QHostAddress(benchAddress(SinkRow)), 6112)) {
        std::fprintf(stderr, "the input box's server cannot listen\n");
        return 1;
    }
    QByteArray received;
    QObject::connect(&sink, &QTcpServer::newConnection, [&] {
        QTcpSocket *client = sink.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead,
                         [&received, client] { received += client->readAll(); });
    });

    MainWindow window;
    window.Form_Load();
    window.show();
    // Queued before Connect_Click, so that it runs in the event loop of the modal dialog opened
    // there and answers it with the server's address.
    QTimer::singleShot(0, [] {
        if (auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            dialog->setTextValue(benchAddress(SinkRow));
            dialog->accept();
        }
    });
    window.Connect_Click();
    window.activateWindow();
    runUntil([&] { return window.socket()->isConnected(); });
    auto *input = window.findChild<InputLine *>(u"Text1"_s);
    auto *send = window.findChild<QPushButton *>(u"Send"_s);
    input->setFocus();

    for (const double megabytes : Sizes) {
        const QString text = pastedText(megabytes);
        InputBoxRun run;
        run.megabytes = megabytes;
        // The median of three, so that one disturbed copy does not count. Building from the
        // characters makes a real copy, where copying the QString would only share its data.
        run.copyMs = median({seconds([&] { QString(text.constData(), text.size()).detach(); }),
                             seconds([&] { QString(text.constData(), text.size()).detach(); }),
                             seconds([&] { QString(text.constData(), text.size()).detach(); })})
            * 1e3;
        QGuiApplication::clipboard()->setText(text);
        input->selectAll();
        received.clear();
        runUntil([] { return true; });

        {
            GapWatch gap;
            pressKey(input, Qt::Key_V, Qt::ControlModifier);
            runUntil([&] { return input->text().size() == text.size(); });
            run.pasteGapMs = gap.maxGapMs();
        }
        {
            GapWatch gap;
            pressKey(input, Qt::Key_Period, Qt::NoModifier, u"."_s);
            runUntil([&] { return input->text().size() == text.size() + 1; });
            run.keyGapMs = gap.maxGapMs();
        }
        // The text is ASCII, so it has as many bytes as characters; the short line is expected as
        // `hello.` with CR LF, 8 bytes.
        const QByteArray wire = text.toUtf8() + ".\r\n";
        {
            GapWatch gap;
            QMetaObject::invokeMethod(send, &QPushButton::click, Qt::QueuedConnection);
            // Waiting for at least the expected size, not exactly it, also ends the wait when too
            // much comes; the comparison below then fails.
            runUntil([&] { return input->text().isEmpty() && received.size() >= wire.size(); });
            run.sendGapMs = gap.maxGapMs();
        }
        run.exact = received == wire;
        runUntil([] { return true; });
        run.rssAfterMb = residentMb();
        std::printf("%s\n", run.toText().constData());
        std::fflush(stdout);
    }
    return 0;
}

InputBoxFigures measureInputBox()
{
    InputBoxFigures figures;
    const QByteArray out = runChild({u"input-box"_s});
    // A child that could not listen prints nothing on its standard output, so the list stays
    // empty.
    for (const QByteArray &line : out.split('\n')) {
        if (!line.trimmed().isEmpty())
            figures.runs.append(InputBoxRun::fromText(line));
    }
    return figures;
}

void printInputBox(const InputBoxFigures &figures)
{
    std::printf("## A paste into the input box (the main window, offscreen, connected to a server "
                "that reads everything; the longest event-loop gap during each step, ms)\n\n");
    std::printf("| pasted | paste | a key after it | Send | one copy of the text | resident "
                "after Send, MB | sent whole, one line |\n|---|---|---|---|---|---|---|\n");
    for (const InputBoxRun &r : figures.runs) {
        std::printf("| %s | %.1f | %.1f | %.1f | %.1f | %.0f | %s |\n",
                    r.megabytes == 0 ? "floor: a short line"
                                     : qPrintable(QString::number(r.megabytes) + u" MB"_s),
                    r.pasteGapMs, r.keyGapMs, r.sendGapMs, r.copyMs, r.rssAfterMb,
                    r.exact ? "yes" : "NO");
    }
    std::printf("\n");
}
