#pragma once

#include "LineStore.h"

#include <QFont>
#include <QTextOption>
#include <memory>
#include <optional>
#include <unordered_map>

class QPaintDevice;
class QTextLayout;

// A place in a log box's text: a line, and a column in UTF-16 code units within it.
struct LogPosition
{
    qsizetype line = 0;
    qsizetype column = 0;
    friend auto operator<=>(const LogPosition &, const LogPosition &) = default;
};

// How the lines of a log box are laid out, as a text document's layout does it for a text box:
// each line wrapped at the width into rows, the rows after the first standing in by the
// hanging indent, and where places are within a line. Only the lines asked for are laid out,
// and only a few are kept beyond those on screen.
class LogLayout
{
public:
    LogLayout(const LineStore &lines, QPaintDevice *device);
    ~LogLayout();

    // How every line is laid out: left to right, wrapped at the width, a word longer than the
    // width broken.
    static QTextOption textOption();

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

    // Keeps the lines from `first` to `last` (those on screen) and, within a budget, the last
    // page's and a few more.
    void keepOnly(qsizetype first, qsizetype last);

    // The place `rows` rows below (or, when negative, above) `from`, at `x` across; the text's
    // start or end when there are not so many rows.
    LogPosition rowsFrom(LogPosition from, int rows, qreal x);

private:
    const LineStore &m_lines;
    QPaintDevice *m_device;
    QFont m_font;
    int m_width = 1;
    std::optional<int> m_hangingIndent;
    std::unordered_map<qsizetype, std::unique_ptr<QTextLayout>> m_layouts;
};
