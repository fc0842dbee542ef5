#pragma once

#include "FoundLines.h"

#include <QMimeData>
#include <memory>
#include <utility>
#include <vector>

class LineStore;

// What a copy of rows of the Find list hands the clipboard: the lines found in those rows, made
// into text only when a program asks for it, each line whole as the box holds it (without its
// number, the marks the box adds for display left out, as a copy from the box gives them) and
// ended by a line end. It keeps the list's lines as they were (sharing their blocks) and the box's
// store, so that what was copied reads the same however the list and the box go on.
class FoundLinesMimeData : public QMimeData
{
    Q_OBJECT

public:
    // `rows`: ranges of rows, first and last, in any order and overlapping.
    FoundLinesMimeData(std::shared_ptr<const LineStore> store, FoundLineBlocks lines,
                       std::vector<std::pair<qsizetype, qsizetype>> rows);

    bool hasFormat(const QString &mimeType) const override;
    QStringList formats() const override;
    // The rows copied, in order, overlaps joined.
    const std::vector<std::pair<qsizetype, qsizetype>> &rows() const { return m_rows; }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    template<typename Text, typename Read> Text joined(Read read) const;

    std::shared_ptr<const LineStore> m_store;
    FoundLineBlocks m_lines;
    std::vector<std::pair<qsizetype, qsizetype>> m_rows;
};
