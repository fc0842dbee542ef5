#pragma once

#include <QByteArrayView>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// How a query is matched, as a find bar offers it; every option starts off.
struct FindOptions
{
    bool matchCase = false;
    bool wholeWords = false;
    bool matchDiacritics = false;
    bool regularExpression = false;

    friend bool operator==(const FindOptions &, const FindOptions &) = default;
};

// Finds a query in the text a log box keeps (valid UTF-8, lines ending with LF), as the box
// shows it. Text is matched as people type it: without Match case, case is folded as Unicode
// folds it (`STRASSE` finds `straße`); without Match diacritics, each character is decomposed
// and its nonspacing marks left out (`resume` finds `résumé`, however the accents were written).
// The marks the box adds for display alone are never part of a match. Whole words: a match
// neither starts nor ends inside a word. A regular expression (PCRE2, compiled for its JIT) is
// matched against each line alone, Unicode-aware, case folded by PCRE2's own rules without
// Match case: `^`, `\A`, `$` and look-arounds see the line and nothing around it.
//
// PCRE2 gives up on a line past its limits (a million steps from one place in the line, its
// stack): such a line is counted as given up, never taken for one without a match, and the
// lines after it are searched all the same.
//
// One matcher is shared by the threads that search; each brings its own Scratch.
class TextMatcher
{
public:
    TextMatcher(QStringView query, FindOptions options);

    FindOptions options() const { return m_options; }
    // Nothing to find: no query, or one that is nothing once folded.
    bool isEmpty() const;
    // Why the regular expression is not valid; empty when it is.
    QString error() const { return m_error; }

    // A match, in bytes of the text it was found in.
    struct Match
    {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    // What a searching thread keeps between calls.
    class Scratch
    {
    public:
        Scratch();
        ~Scratch();
        Scratch(const Scratch &) = delete;
        Scratch &operator=(const Scratch &) = delete;

        // Once this is set, the search in hand ends at the next line or the next place in a
        // line that the expression tries, finding nothing more.
        const std::atomic<bool> *stop = nullptr;
        bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }
        // The last firstIn() gave up on its line.
        bool gaveUp() const { return m_gaveUp; }

    private:
        friend class TextMatcher;
        std::vector<char> folded;
        std::vector<char> line;
        std::vector<std::uint32_t> map;
        std::vector<char> window; // of a line handed in parts
        bool m_gaveUp = false;
        struct Pcre;
        std::unique_ptr<Pcre> pcre;
    };

    // Each line of `text` that matches, in order: `found` gets the line's index among them,
    // where it starts and its first match, in bytes of `text`; it gives back false to stop.
    // Gives back how many lines were given up on.
    qsizetype findLines(
        QByteArrayView text, Scratch &scratch,
        const std::function<bool(qsizetype line, qsizetype lineStart, Match match)> &found) const;
    // The first match in one line (no LF in it) at or after byte `from`.
    std::optional<Match> firstIn(QByteArrayView line, Scratch &scratch, qsizetype from = 0) const;

    // Searches one line handed in parts (a long line's rows, in order), holding only what a
    // match could still span: the parts since the leftmost place where one may still start. A
    // line on which that would pass `MaxHeld` bytes is given up on.
    class LineInParts
    {
    public:
        static constexpr qsizetype MaxHeld = 256 * 1024;

        LineInParts(const TextMatcher &matcher, Scratch &scratch);
        // The next part, no LF in it, whole characters; gives back false once the outcome is
        // known (found, given up, or stopped): the parts after it are not needed.
        bool take(QByteArrayView part, bool last);
        // The first match, in UTF-16 code units of the whole line: where it starts, how long.
        std::optional<std::pair<qint64, qint64>> match() const { return m_match; }
        bool gaveUp() const { return m_gaveUp; }

    private:
        const TextMatcher &m_matcher;
        Scratch &m_scratch;
        std::vector<char> &m_held; // the line's bytes from where a match may still start
        qint64 m_heldAt16 = 0; // UTF-16 code units of the line before them
        qsizetype m_from = 0; // the first byte a match may start at, in them
        bool m_done = false;
        bool m_gaveUp = false;
        std::optional<std::pair<qint64, qint64>> m_match;
    };

private:
    struct Compiled;
    // What one search in text as it is matched came to.
    enum class Outcome { Found, None, More, GaveUp };
    struct Result
    {
        Outcome outcome = Outcome::None;
        Match match; // Found: the match; More: where a match may start once more text comes
    };

    bool folds() const;
    // Writes the text as it is matched to `out` (room for three times its size); with `map`,
    // the byte of `text` each byte written comes from. Gives back the bytes written.
    qsizetype fold(const char *text, qsizetype size, char *out, std::uint32_t *map) const;
    // The first match in text as it is matched, a line or part of one, at or after `from`;
    // with `more`, text may follow, and a match that could take it is not yet known.
    Result findFolded(const char *text, qsizetype size, qsizetype from, Scratch &scratch,
                      bool more = false) const;
    Result findOnce(const char *text, qsizetype size, qsizetype from, Scratch &scratch,
                    bool more) const;
    bool isWholeWord(const char *text, qsizetype size, Match match) const;
    // Bytes before a place in text as it is matched that a match there may look at.
    qsizetype lookBehind() const;

    FindOptions m_options;
    QByteArray m_needle; // folded, when not a regular expression
    QString m_error;
    std::shared_ptr<const Compiled> m_compiled; // the regular expression
};
