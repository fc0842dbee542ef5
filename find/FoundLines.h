#pragma once

#include "LineSearch.h"
#include "core/FrameClock.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QElapsedTimer>
#include <QItemSelection>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <optional>

class LogView;
class QMimeData;

// Lines found, in blocks of 4,096 (64 KiB): added at either end without moving any, at 16 bytes a
// line and a pointer a block. A line once written never changes, so a copy of the list shares its
// blocks (a copy of a million lines copies 245 pointers), and reads what it held however the
// list grows or is emptied after.
class FoundLineBlocks
{
public:
    static constexpr qsizetype Block = 4096;

    qsizetype size() const { return m_size; }
    // The memory the lines take: their blocks, and a pointer a block.
    qsizetype keptBytes() const
    {
        return qsizetype(m_blocks.capacity() * sizeof(m_blocks[0])
                         + m_blocks.size() * Block * sizeof(FoundLine));
    }
    const FoundLine &operator[](qsizetype i) const { return at(m_front + i); }
    // The lines, in their order, before the first.
    void prepend(const FoundLine *first, const FoundLine *last);
    void append(const FoundLine *first, const FoundLine *last);
    void clear();

private:
    FoundLine &at(qsizetype place) const
    {
        return m_blocks[std::size_t(place / Block)][place % Block];
    }

    std::vector<std::shared_ptr<FoundLine[]>> m_blocks;
    qsizetype m_front = 0; // where the first line is in the first block
    qsizetype m_size = 0;
};

// The lines a search found, newest last, as a table for a stock item view: each line's number,
// then its text. It keeps where each
// line starts and its match (16 bytes a line), never the text: a row's text is read from the
// box's store when it is shown (a piece around the match, the match marked). Lines found are
// shown once a frame, the first at once, for at most ShowMs a frame (the view's own work for
// rows added grows with the rows it has).
class FoundLines : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { LineColumn, TextColumn, Columns };
    // The line's number, counted from 1 as the box's lines are (any column).
    static constexpr int LineNumberRole = Qt::UserRole;
    // Where the match is in the text column's text, and its length.
    static constexpr int MatchStartRole = Qt::UserRole + 1;
    static constexpr int MatchLengthRole = Qt::UserRole + 2;
    // Lines found are shown a part at a time, for at most ShowMs a frame.
    static constexpr qsizetype RowsAPart = 4096;
    static constexpr int ShowMs = 4;

    explicit FoundLines(QObject *parent = nullptr);

    // Empties the list, for lines found in `box`.
    void reset(const LogView *box);
    void addOlder(const std::vector<FoundLine> &lines);
    void addNewer(const std::vector<FoundLine> &lines);
    // Shows what came since the last frame now.
    void showPending();
    bool hasPending() const { return m_frame.isWaiting(); }
    // Lines found and not shown yet.
    qsizetype pendingCount() const { return m_pendingCount; }

    qsizetype count() const { return m_lines.size(); }
    qsizetype keptBytes() const { return m_lines.keptBytes(); }
    const FoundLine &at(qsizetype row) const { return m_lines[row]; }
    // A copy of the lines found in the rows of `selection`, as the box holds them: made into text
    // only when a program asks for it.
    QMimeData *copyOf(const QItemSelection &selection) const;
    // The first line found whose match starts after the place (a line's first row, a column in
    // the line), and the last whose match starts before it.
    std::optional<qsizetype> after(qint64 line, quint32 column) const;
    std::optional<qsizetype> before(qint64 line, quint32 column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    // Rows were added at the top.
    void olderShown(int rows);

private:
    struct Excerpt
    {
        QString text;
        int matchStart = 0;
        int matchLength = 0;
    };

    const Excerpt *excerpt(const FoundLine &line) const;
    void showSoon();
    void showOlder();
    void showNewer();

    QPointer<const LogView> m_box;
    FoundLineBlocks m_lines;
    std::vector<std::vector<FoundLine>> m_older; // batches not shown yet, the newest first
    std::vector<FoundLine> m_newer;
    qsizetype m_pendingCount = 0;
    FrameClock::Frame m_frame;
    QElapsedTimer m_sinceShown;
    bool m_shownAny = false; // since the list was emptied
    mutable QCache<qint64, Excerpt> m_excerpts;
};

// Draws a found line's text with its match marked, as a find bar marks what it found. The rows
// last drawn keep their laid-out text, so that a row painted again is not shaped again; a row
// whose text or font changed is laid out anew (the match is marked as it is drawn).
class FoundLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    struct LaidOut
    {
        QString text;
        QFont font;
        QTextLayout layout;
    };
    // More rows than a screen shows; by row.
    static constexpr int KeptRows = 256;

    const QTextLayout &laidOut(int row, const QString &text, const QFont &font) const;

    mutable QCache<int, LaidOut> m_laidOut {KeptRows};
};
