/*
 * Times how long a LineSearch takes to stop, counts the process's threads around a run of
 * restarts, then reads how far peak memory grows while a store is searched whole. Thread states
 * and memory figures come from Linux's /proc. The child does the work and prints its run as text,
 * which the measuring call reads back from the process it started. The thread part comes first,
 * and its search and stores are gone before any memory is read.
 */
#include "FindHostile.h"

#include "Measure.h"
#include "find/LineSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Just the last of the four options is on: queries written as patterns use this set, plain phrases
// the default one.
const FindOptions Expression {false, false, false, true};

std::vector<int> threadIds()
{
    std::vector<int> ids;
    for (const QString &name :
         QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ids.push_back(name.toInt());
    return ids;
}

// Whether any of the threads is running or waiting for a processor.
bool anyRunning(const std::vector<int> &ids)
{
    for (const int id : ids) {
        QFile stat(u"/proc/self/task/%1/stat"_s.arg(id));
        // A thread that has ended since the ids were taken has no file here, and counts as not
        // running.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The thread's name stands in brackets and may itself hold spaces or brackets, so the
        // state is found from the last one: in "12 (a b) R 1" that is at 7 and the state letter at
        // 9.
        const qsizetype paren = line.lastIndexOf(')');
        if (paren > 0 && paren + 2 < line.size() && line[paren + 2] == 'R')
            return true;
    }
    return false;
}

// A figure of /proc/self/status, in MB.
double statusMb(QByteArrayView field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The kernel counts in kilobytes: "VmRSS:  2048 kB" becomes 2.0.
        if (line.startsWith(field))
            return line.mid(field.size()).simplified().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Writing 5 sets the kernel's peak (VmHWM) back to what is resident now, so that a later reading
// leaves out earlier, higher peaks.
void resetPeakMemory()
{
    QFile refs(u"/proc/self/clear_refs"_s);
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Runs the event loop for `ms`, or until `done`.
void runFor(int ms, const std::function<bool()> &done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(100);
    }
}

// The workers busy with the query for a while, then stopped: until none is on a processor.
double stopMs(LineSearch &search, const std::vector<int> &workers, const LineStore &store,
              const QString &query, FindOptions options)
{
    search.start(std::make_shared<TextMatcher>(query, options), store.extract(0));
    runFor(300);
    QElapsedTimer clock;
    clock.start();
    search.stop();
    while (anyRunning(workers))
        QThread::usleep(20);
    return double(clock.nsecsElapsed()) / 1e6;
}

// The whole store searched by a search of its own: how much the peak memory grew meanwhile.
double searchedPeakMb(const LineStore &store, const QString &query, FindOptions options, double &ms)
{
    resetPeakMemory();
    const double before = statusMb("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    {
        LineSearch search;
        bool done = false;
        QObject::connect(&search, &LineSearch::historySearched, [&done] { done = true; });
        search.start(std::make_shared<TextMatcher>(query, options), store.extract(0));
        runFor(600000, [&done] { return done; });
    }
    ms = double(clock.nsecsElapsed()) / 1e6;
    // The peak outlasts the search, so it can be read once the search is destroyed; ms includes
    // that destruction.
    return statusMb("VmHWM:") - before;
}

// Words of a channel, never the needle.
QString wordsOf(qsizetype characters, int seed)
{
    static const QStringList words {u"hello"_s, u"there"_s, u"résumé"_s, u"straße"_s,
                                    u"the"_s,   u"quick"_s, u"fox"_s,    u"channel"_s};
    QString text;
    text.reserve(characters + 16);
    // From seed 0 the indexes run 0, 7, 6, 6: "hello channel fox fox". A word and its space add at
    // most 8 characters, within the 16 reserved beyond the length asked for.
    for (int i = seed; text.size() < characters; ++i)
        text += words[(i * 7 + i / 3) % words.size()] + u' ';
    text.truncate(characters);
    return text;
}

} // namespace

int childFindHostile(qsizetype lines, qsizetype longLineMb)
{
    FindHostileRun run;
    run.lines = lines;
    {
        // Lines on which the expression backtracks without end.
        LineStore backtracking(LineStore::ChunkSize, LineStore::Packing::Never);
        // For (a+)+$ a run of 22 letters divides into groups in 2^21 ways, about two million, and
        // the "!" keeps $ from matching after any of them.
        const QString hard = QString(22, u'a') + u"!\n"_s;
        for (qsizetype i = 0; i < lines; ++i)
            backtracking.append(hard);
        LineStore plain(LineStore::ChunkSize, LineStore::Packing::FastAtOnce);
        for (int i = 0; i < 400000; ++i)
            plain.append(wordsOf(100, i) + u'\n');
        // Taken before the search exists, so that the ids which are new after its first start are
        // its workers.
        const std::vector<int> before = threadIds();
        auto search = std::make_unique<LineSearch>();
        search->start(std::make_shared<TextMatcher>(u"x"_s, FindOptions {}), plain.extract(0));
        std::vector<int> workers;
        for (const int id : threadIds()) {
            if (std::find(before.begin(), before.end(), id) == before.end())
                workers.push_back(id);
        }
        // The floor: the same stop, with a phrase that needs no backtracking.
        run.stopFloorMs = stopMs(*search, workers, plain, u"absent from the history"_s, {});
        run.stopMs = stopMs(*search, workers, backtracking, u"(a+)+$"_s, Expression);
        run.threadsBefore = double(threadIds().size());
        // Each query replaces the one before after 100 ms, with no stop() between, so threads left
        // behind by a restart would show in the second count.
        for (const QString &query :
             {u"(a+)+$"_s, u"(a+)+"_s, u"(a+)"_s, u"(a+)+$"_s, u"(a|aa)+$"_s, u"(a+)+$"_s}) {
            search->start(std::make_shared<TextMatcher>(query, Expression),
                          backtracking.extract(0));
            runFor(100);
        }
        run.threadsAfter = double(threadIds().size());
        runFor(300);
        QElapsedTimer clock;
        clock.start();
        search.reset(); // as at quit, in the middle of the search
        run.letGoMs = double(clock.nsecsElapsed()) / 1e6;
    }

    const qsizetype characters = longLineMb * 1024 * 1024;
    const QString absent = u"needle absent"_s;
    const QString absentExpression = u"needle\\s+absent"_s;
    {
        LineStore store(LineStore::ChunkSize, LineStore::Packing::FastAtOnce);
        constexpr qsizetype Piece = 1024 * 1024;
        // The pieces carry no newline, so they join into one line without its text being built
        // whole first; the last piece takes what remains.
        for (qsizetype at = 0; at < characters; at += Piece)
            store.append(wordsOf(std::min(Piece, characters - at), int(at / Piece)));
        store.append(u"\nthe end"_s);
        run.longLineMb = double(characters) / (1024.0 * 1024.0);
        run.longPlainPeakMb = searchedPeakMb(store, absent, {}, run.longPlainMs);
        run.longRegexPeakMb = searchedPeakMb(store, absentExpression, Expression, run.longRegexMs);
    }
    {
        LineStore store(LineStore::ChunkSize, LineStore::Packing::FastAtOnce);
        // 99 characters and a newline make 100, so the short lines hold about as much text as the
        // long one.
        for (qsizetype at = 0; at < characters; at += 100)
            store.append(wordsOf(99, int(at / 100)) + u'\n');
        double ms = 0;
        run.shortPlainPeakMb = searchedPeakMb(store, absent, {}, ms);
        run.shortRegexPeakMb = searchedPeakMb(store, absentExpression, Expression, ms);
    }
    std::printf("%s\n", run.toText().constData());
    return 0;
}

FindHostileRun measureFindHostile(qsizetype lines, qsizetype longLineMb)
{
    return FindHostileRun::fromText(
        runChild({u"find-hostile"_s, QString::number(lines), QString::number(longLineMb)}));
}
