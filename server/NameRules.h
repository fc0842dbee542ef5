#pragma once

#include <QByteArrayView>
#include <QString>

// Which names a user may take, and when two names (of users, or of channels) are the same.
namespace NameRules {

inline constexpr qsizetype MaxName = 64;

// A name goes into every line that speaks of its user, so it may hold nothing that would break
// those lines (a space, a quote, a control), and nothing that makes it look like another name
// while reading the same: format and invisible characters, default-ignorable characters
// (combining grapheme joiner, variation selectors, tags), spaces of any kind, direction
// controls. Nor may it be longer than MaxName bytes.
bool isAcceptable(QByteArrayView name);

// What two names that may not both be taken have in common: names that read alike are one
// name. That is the Unicode confusables skeleton of the name's case-folded NFC form, so that
// "Alice" with a Cyrillic "А", "alice", "Café" with a combining accent, and "STRASSE" for
// "Straße" all meet the name they look like.
QString key(QByteArrayView name);

} // namespace NameRules
