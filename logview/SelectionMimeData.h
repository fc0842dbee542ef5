#pragma once

#include "LineStore.h"

#include <QMimeData>
#include <memory>

// What a copy or a selection in a log box hands the clipboard: a range of the box's store, made
// into text only when a program asks for it. While a copy holds the store, it only grows at its
// end (a box whose text is written anew takes a new one), so the range reads the same however
// much comes later; the store lives as long as the clipboard holds the range, even when the box
// is gone.
class SelectionMimeData : public QMimeData
{
    Q_OBJECT

public:
    struct Range
    {
        qsizetype fromLine = 0;
        qsizetype fromColumn = 0;
        qsizetype toLine = 0;
        qsizetype toColumn = 0;
    };

    SelectionMimeData(std::shared_ptr<const LineStore> store, Range range);

    bool hasFormat(const QString &mimeType) const override;
    QStringList formats() const override;

protected:
    // UTF-8 straight from the store for a program that takes bytes, text for one that takes
    // text: one copy either way.
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    std::shared_ptr<const LineStore> m_store;
    Range m_range;
};
