#pragma once

#include <QStringView>
#include <utility>

class QTextLayout;

// Where words start and end in a laid-out line, by the rules of Qt's own text boxes: a
// double-click, a screen reader's "word at" and the word keys all find the same words there.
namespace LogWords {

// Where a text box's cursor goes when it moves to the start of the word at the column: the
// column itself at the line's start, or at its end after a space or a separator; otherwise the
// start of the word that holds the character at the column (the word before it, for a space).
qsizetype startOfWord(const QTextLayout &layout, qsizetype column);

// Where it goes when it moves to the end of the word from the column: past a run of
// separators, or up to the next space or separator.
qsizetype endOfWord(QStringView text, qsizetype column);

// The word under the column, as a double-click selects it.
std::pair<qsizetype, qsizetype> wordAt(const QTextLayout &layout, qsizetype column);

} // namespace LogWords
