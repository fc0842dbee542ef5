/*
 * Offers a stored range under two plain-text names and reads it from the store at each request,
 * keeping no copy of the result.
 */
#include "SelectionMimeData.h"

#include "core/DisplayMarks.h"
using namespace Qt::StringLiterals;

namespace {

const QString PlainText = u"text/plain"_s;
const QString Utf8Text = u"text/plain;charset=utf-8"_s;

} // namespace

SelectionMimeData::SelectionMimeData(std::shared_ptr<const LineStore> store, Range range)
    : m_store(std::move(store))
    , m_range(range)
{ }

bool SelectionMimeData::hasFormat(const QString &mimeType) const
{
    // Must accept the same two names that formats() lists, since retrieveData() returns an invalid
    // QVariant for whatever this refuses.
    return mimeType == PlainText || mimeType == Utf8Text;
}

QStringList SelectionMimeData::formats() const
{
    return {PlainText, Utf8Text};
}

QVariant SelectionMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (!hasFormat(mimeType))
        return {};
    const auto &[fromLine, fromColumn, toLine, toColumn] = m_range;
    // The text as it came: without the marks of direction controls added for display.
    if (mimeType == Utf8Text || type.id() == QMetaType::QByteArray) {
        // The charset name yields bytes whatever type is asked for; bare text/plain does so only
        // for a QByteArray request.
        QByteArray utf8 = m_store->utf8(fromLine, fromColumn, toLine, toColumn);
        DisplayMarks::drop(utf8);
        return utf8;
    }
    QString text = m_store->text(fromLine, fromColumn, toLine, toColumn);
    DisplayMarks::drop(text);
    return text;
}
