/*
 * Makes the text of copied rows when a program asks for it. The constructor settles the row ranges
 * once; a request then walks them, reads each row's line from the store and joins the lines, as
 * UTF-8 bytes or as a QString. The text is not kept, so a second request builds it again.
 */
#include "FoundLinesCopy.h"

#include "core/DisplayMarks.h"
#include "logview/LineStore.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString PlainText = u"text/plain"_s;
const QString Utf8Text = u"text/plain;charset=utf-8"_s;

} // namespace

FoundLinesMimeData::FoundLinesMimeData(std::shared_ptr<const LineStore> store,
                                       FoundLineBlocks lines,
                                       std::vector<std::pair<qsizetype, qsizetype>> rows)
    : m_store(std::move(store))
    , m_lines(std::move(lines))
{
    // In order of first row, a range can only meet the one kept last, so one pass joins them. With
    // 10 lines, {5,7}, {0,2}, {3,3} and {8,20} become {0,3} and {5,9}: ranges that merely touch
    // are joined too.
    std::sort(rows.begin(), rows.end());
    for (auto [first, last] : rows) {
        first = std::max<qsizetype>(first, 0);
        last = std::min(last, m_lines.size() - 1);
        if (first > last)
            continue;
        if (!m_rows.empty() && first <= m_rows.back().second + 1)
            m_rows.back().second = std::max(m_rows.back().second, last);
        else
            m_rows.emplace_back(first, last);
    }
}

bool FoundLinesMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == PlainText || mimeType == Utf8Text;
}

QStringList FoundLinesMimeData::formats() const
{
    return {PlainText, Utf8Text};
}

// Each line found, from its first row to the end of its last (a long line is kept in rows), and
// a line end.
template<typename Text, typename Read> Text FoundLinesMimeData::joined(Read read) const
{
    Text text;
    if (!m_store)
        return text;
    for (const auto &[first, last] : m_rows) {
        for (qsizetype row = first; row <= last; ++row) {
            const qsizetype line = m_lines[row].line;
            // A line past the store's end adds nothing, not even an empty line.
            if (line >= m_store->lineCount())
                continue;
            const auto [from, to] = m_store->rowsOf(line);
            text += read(from, to, m_store->lineLength(to));
            text += Text(1, typename Text::value_type(u'\n'));
        }
    }
    DisplayMarks::drop(text);
    return text;
}

QVariant FoundLinesMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (!hasFormat(mimeType))
        return {};
    // The format that names its charset gives bytes whatever type is asked for; plain text does so
    // only for a QByteArray.
    if (mimeType == Utf8Text || type.id() == QMetaType::QByteArray) {
        return joined<QByteArray>([this](qsizetype from, qsizetype to, qsizetype end) {
            return m_store->utf8(from, 0, to, end);
        });
    }
    return joined<QString>([this](qsizetype from, qsizetype to, qsizetype end) {
        return m_store->text(from, 0, to, end);
    });
}
