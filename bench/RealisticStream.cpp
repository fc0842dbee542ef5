/*
 * Generates a chat stream that looks like real use, the same on each run. The word list is
 * shuffled and weighted first, 500 user names are cut from it, and then each line draws a user,
 * flags, a kind and perhaps a text. One generator with a fixed seed serves all these steps in
 * turn, so the order of the draws is part of the result.
 */
#include "RealisticStream.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Words with a Zipf-like frequency: the word of rank r is drawn in proportion to 1 / r.
class Words
{
public:
    explicit Words(QRandomGenerator &rng)
    {
        QFile file(QString::fromLatin1(WordListPath));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "The word list %s is missing (Debian's wamerican).\n",
                         WordListPath);
            std::exit(3);
        }
        for (const QByteArray &line : file.readAll().split('\n')) {
            // Plain words only: no possessives, no accented entries (the other scripts come
            // from their own samples).
            if (!line.isEmpty() && std::all_of(line.begin(), line.end(), [](char c) {
                    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                }))
                m_words.append(line);
        }
        // Ranks in a shuffled order, so that the frequent words are not the alphabet's first.
        std::shuffle(m_words.begin(), m_words.end(), rng);
        // Running sums of 1 / rank, so that each rank owns a stretch as wide as its weight: three
        // words give 1, 1.5 and 1.83, and the first is drawn 1 / 1.83 = 55% of the time.
        double sum = 0;
        m_cumulative.reserve(m_words.size());
        for (qsizetype rank = 1; rank <= m_words.size(); ++rank)
            m_cumulative.append(sum += 1.0 / double(rank));
    }

    const QByteArray &draw(QRandomGenerator &rng) const
    {
        const double at = rng.generateDouble() * m_cumulative.constLast();
        // The first sum not below the drawn point names the word: with sums 1, 1.5 and 1.83, the
        // point 1.2 gives index 1. The cap in the next line keeps the index inside the list.
        const auto it = std::lower_bound(m_cumulative.begin(), m_cumulative.end(), at);
        return m_words[qMin<qsizetype>(it - m_cumulative.begin(), m_words.size() - 1)];
    }

    const QByteArray &at(qsizetype i) const { return m_words[i % m_words.size()]; }

private:
    QByteArrayList m_words;
    QList<double> m_cumulative;
};

// Words in other scripts, as UTF-8.
const char *const OtherScripts[] = {
    "caf\u00e9",
    "na\u00efve",
    "\u00fcber",
    "d\u00e9j\u00e0 vu",
    "S\u00e3o Paulo",
    "ma\u00f1ana",
    "\u043f\u0440\u0438\u0432\u0435\u0442",
    "\u043a\u0430\u043a \u0434\u0435\u043b\u0430",
    "\u0441\u043f\u0430\u0441\u0438\u0431\u043e",
    "\u05e9\u05dc\u05d5\u05dd",
    "\u05de\u05d4 \u05e9\u05dc\u05d5\u05de\u05da",
    "\u05ea\u05d5\u05d3\u05d4",
    "\u4f60\u597d",
    "\u8c22\u8c22",
    "\u4eca\u5929\u5929\u6c14\u5f88\u597d",
    "\u3053\u3093\u306b\u3061\u306f",
    "\U0001F600",
    "\U0001F44D",
    "\U0001F3AE",
    "\U0001F525",
};

// A text of 5 to 200 characters, most of them short.
QByteArray text(QRandomGenerator &rng, const Words &words)
{
    const double u = rng.generateDouble();
    // Squaring u favours short texts: u = 0.5 gives 5 + 48 = 53, so about half the texts aim at 53
    // characters or fewer, and u just below 1 gives 199.
    const int length = 5 + int(195 * u * u);
    const bool foreign = rng.bounded(12) == 0;
    QByteArray t;
    int characters = 0;
    while (characters < length) {
        if (!t.isEmpty()) {
            t += ' ';
            ++characters;
        }
        const QByteArray w = foreign && rng.bounded(2)
            ? QByteArray(OtherScripts[rng.bounded(int(std::size(OtherScripts)))])
            : words.draw(rng);
        t += w;
        // Counts UTF-16 units, so an emoji counts as two. Only plain texts are cut below, where
        // one byte is one character; a mixed one may run past the length by its last word.
        characters += int(QString::fromUtf8(w).size());
    }
    // Cut back to the length, at a character's start.
    if (characters > length && !foreign)
        t.truncate(qMax(5, int(t.size()) - (characters - length)));
    if (rng.bounded(3) == 0)
        t += "?!."[rng.bounded(3)];
    return t;
}

} // namespace

Stream makeRealisticStream(qsizetype lineCount)
{
    // An extra draw anywhere, or one taken in another order, changes all that is generated after
    // it, and figures from before and after no longer describe the same stream.
    QRandomGenerator rng(2026);
    const Words words(rng);
    QByteArrayList names;
    for (int i = 0; i < 500; ++i) {
        // Steps of 197 spread the names over the shuffled list (11, 208, 405, ...), and `at` wraps
        // round at its end. This is a copy: the capital set below leaves the list as it was.
        QByteArray name = words.at(qsizetype(i) * 197 + 11);
        name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
        if (i % 3 == 0)
            name += QByteArray::number(rng.bounded(100));
        else if (i % 7 == 0)
            name += '_' + words.at(qsizetype(i) * 31 + 5).left(4);
        names.append(name.left(15));
    }
    Stream s;
    while (s.lines < lineCount) {
        const QByteArray &user = names[rng.bounded(int(names.size()))];
        const QByteArray flags = rng.bounded(25) ? "0010" : "0012";
        const int draw = rng.bounded(100);
        // Out of 100 lines about 62 are talk, 10 emotes, 4 whispers, 2 notices, 11 joins and 11
        // leaves; a draw of 77 is a notice, 78 a join.
        const LineKind kind = draw < 62 ? LineKind::Talk
            : draw < 72                 ? LineKind::Emote
            : draw < 76                 ? LineKind::Whisper
            : draw < 78                 ? LineKind::Info
            : draw < 89                 ? LineKind::Join
                                        : LineKind::Leave;
        const bool hasText = kind != LineKind::Join && kind != LineKind::Leave;
        // A text is drawn only for the kinds that carry one. The loop ends on the lines addLine
        // answers true for, so the stream can hold more lines than `lineCount`.
        if (addLine(s, serverLine(kind, user, flags, hasText ? text(rng, words) : QByteArray())))
            ++s.lines;
    }
    return s;
}

Stream floodStream(qsizetype lines, bool realistic)
{
    return realistic ? makeRealisticStream(lines) : makeStream(0, lines, false);
}
