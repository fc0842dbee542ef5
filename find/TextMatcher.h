#pragma once

#include <QByteArrayView>
#include <QString>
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
// matched within a line, Unicode-aware, case folded by PCRE2's own rules without Match case.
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

    private:
        friend class TextMatcher;
        std::vector<char> folded;
        std::vector<char> line;
        std::vector<std::uint32_t> map;
        struct Pcre;
        std::unique_ptr<Pcre> pcre;
    };

    // Each line of `text` that matches, in order: `found` gets the line's index among them,
    // where it starts and its first match, in bytes of `text`; it gives back false to stop.
    void findLines(
        QByteArrayView text, Scratch &scratch,
        const std::function<bool(qsizetype line, qsizetype lineStart, Match match)> &found) const;
    // The first match in one line (no LF in it) at or after byte `from`.
    std::optional<Match> firstIn(QByteArrayView line, Scratch &scratch, qsizetype from = 0) const;

private:
    struct Compiled;

    bool folds() const;
    // Writes the text as it is matched to `out` (room for three times its size); with `map`,
    // the byte of `text` each byte written comes from. Gives back the bytes written.
    qsizetype fold(const char *text, qsizetype size, char *out, std::uint32_t *map) const;
    // Matches in text as it is matched.
    std::optional<Match> findFolded(const char *text, qsizetype size, qsizetype from,
                                    Scratch &scratch) const;
    std::optional<Match> findOnce(const char *text, qsizetype size, qsizetype from,
                                  Scratch &scratch) const;
    bool isWholeWord(const char *text, qsizetype size, Match match) const;

    FindOptions m_options;
    QByteArray m_needle; // folded, when not a regular expression
    QString m_error;
    std::shared_ptr<const Compiled> m_compiled; // the regular expression
};
