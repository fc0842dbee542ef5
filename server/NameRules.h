#pragma once

#include <QByteArrayView>
#include <QString>

// Which names a user may take, and when two names (of users, or of channels) are the same.
namespace NameRules {

inline constexpr qsizetype MaxName = 64;

// A name goes into every line that speaks of its user, so it holds nothing that would break
// those lines (a space, a quote, a control) or hide in it: format characters (the direction
// controls among them), unassigned and default-ignorable characters (variation selectors, tags,
// the Hangul fillers), blanks of any kind (the braille blank too), and what ICU's spoof checker
// finds invisible (a combining mark twice in a row). It is 1 to MaxName bytes long.
bool isAcceptable(QByteArrayView name);

// What two names that may not both be taken are compared by: names that read alike are one
// name. These are the Unicode confusables skeletons (UTS #39) of the name's NFC form, once as
// typed and once case-folded, so that "Alice" with a Cyrillic "А", "AIice" with a capital I,
// "𝐀lice" with a mathematical A, "alice", "Café" with a combining accent, and "STRASSE" for
// "Straße" all meet the name they look like. (Folding first alone would turn the capital I
// into an i before the skeleton could see that it looks like an l.)
struct Key
{
    QString folded; // the skeleton of the case-folded form: also what channels compare by
    QString typed; // the skeleton of the form as typed

    bool meets(const Key &other) const { return folded == other.folded || typed == other.typed; }
};

Key key(QByteArrayView name);

} // namespace NameRules
