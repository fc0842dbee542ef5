#pragma once

#include "LineStore.h"

#include <QFont>
#include <QRect>
#include <QTextOption>
#include <memory>
#include <optional>
#include <unordered_map>

class QPaintDevice;
class QPainter;
class QPalette;
class QTextLayout;

// A place in a log box's text: a line, and a column in UTF-16 code units within it.
struct LogPosition
{
    qsizetype line = 0;
    qsizetype column = 0;
    friend auto operator<=>(const LogPosition &, const LogPosition &) = default;
};

// Where a view of the lines starts: a line, and the pixels of it above the view.
struct LogTop
{
    qsizetype line = 0;
    int offset = 0;
    friend auto operator<=>(const LogTop &, const LogTop &) = default;
};

// How the lines of a log box are laid out, as a text document's layout does it for a text box:
// each line wrapped at the width into rows, the rows after the first standing in by the
// hanging indent, and where places are within a line. Only the lines asked for are laid out,
// and only a few are kept beyond those on screen.
class LogLayout
{
public:
    // Room between the text and the box's edges, as a text document leaves.
    static constexpr int Margin = 4;

    LogLayout(const LineStore &lines, QPaintDevice *device);
    ~LogLayout();

    // How every line is laid out: left to right, wrapped at the width, a word longer than the
    // width broken.
    static QTextOption textOption();
    // How the line is laid out: as above, but a line that holds a run of more than LongRun
    // characters with no place to break a row in it is broken anywhere, so that laying it out
    // takes time in proportion to its length (looking for a word boundary that does not come
    // costs the square of the run's length).
    static QTextOption textOption(QStringView line);
    static constexpr qsizetype LongRun = 1000;
    static bool hasLongUnbreakableRun(QStringView text);

    // Each of these lays out again what it changes.
    void setFont(const QFont &font);
    void setWidth(int width);
    void setHangingIndent(std::optional<int> pixels);
    int hangingIndent() const;

    // The line, laid out; kept until `forget`, `keepOnly` or a change above.
    QTextLayout *line(qsizetype index);
    // The line's height in pixels, all its rows.
    int height(qsizetype index);
    // The line's text changed (the last line grows).
    void forget(qsizetype index);
    // The text was replaced, in the same store or another: nothing laid out is kept.
    void setLines(const LineStore &lines);

    // Keeps the lines from `first` to `last` (those on screen) and, within a budget, the last
    // page's and a few more.
    void keepOnly(qsizetype first, qsizetype last);

    // Places and points in a view `height` pixels high that starts at `top`; points are in the
    // view's coordinates. As in a text box, the margin above the text shows only above the
    // first line; scrolled on, the top row starts at the view's top.
    static int topY(LogTop top) { return (top.line == 0 ? Margin : 0) - top.offset; }
    std::optional<int> lineY(LogTop top, qsizetype line, int height);
    // Empty for a character that is not in the view.
    QRect characterRect(LogTop top, LogPosition p, int height);
    LogPosition positionAt(LogTop top, QPoint point, int height);
    // How many rows show whole, from the top (at least one).
    int wholeRows(LogTop top, int height);

    // Where a view starts that shows the end with whole rows at the top (the room left over
    // is at the foot).
    LogTop lastPageTop(int height);
    // The start of the row `rows` rows below (or above) the row at `top`.
    LogTop rowsFrom(LogTop top, int rows);
    // Where a view starts that is `dy` pixels below (or above) `top`.
    LogTop pixelsFrom(LogTop top, int dy);
    // How many rows above the place's row still show whole when that row is the view's last.
    int rowsAbove(LogPosition p, int height);

    // Draws the line with its top left at `at`: the part of the selection in it, a selected
    // line end as a space's width of selection, and the caret at `caretColumn` if given.
    void draw(QPainter *painter, qsizetype index, QPoint at, QRect clip,
              std::pair<LogPosition, LogPosition> selection, const QPalette &palette,
              std::optional<qsizetype> caretColumn);

    // The place `rows` rows below (or, when negative, above) `from`, at `x` across; the text's
    // start or end when there are not so many rows.
    LogPosition rowsFrom(LogPosition from, int rows, qreal x);

private:
    const LineStore *m_lines;
    QPaintDevice *m_device;
    QFont m_font;
    int m_width = 1;
    std::optional<int> m_hangingIndent;
    int m_fontIndent = 0; // the indent the font gives when none is set
    std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> m_layouts;
};
