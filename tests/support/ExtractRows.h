#pragma once

#include "logview/LineStore.h"

#include <QString>
#include <QStringList>
#include <vector>

// The rows an extract holds, as a search reads them: each piece's rows (each ended by an LF),
// those before its first line and from its end line on passed over.
inline QStringList rowsIn(const LineStore::Extract &lines)
{
    QStringList rows;
    std::vector<char> scratch;
    for (const LineStore::Piece &piece : lines.pieces) {
        const QByteArrayView bytes(piece.read(scratch), piece.size);
        qsizetype row = piece.firstLine;
        for (qsizetype at = 0; at < bytes.size(); ++row) {
            const qsizetype lf = bytes.indexOf('\n', at);
            if (lf < 0)
                return rows << QStringLiteral("(a row without its LF)");
            if (row >= lines.fromLine && row < lines.endLine)
                rows.append(QString::fromUtf8(bytes.sliced(at, lf - at)));
            at = lf + 1;
        }
    }
    return rows;
}
