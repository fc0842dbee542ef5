#pragma once

#include "core/DisplayMarks.h"

#include <QString>
#include <QStringView>

// How text from the wire is shown: as data, one server line to one shown line. A character
// that would end the line or draw nothing (C0 controls but TAB, DEL, C1 controls, the line and
// paragraph separators, and the characters a text document keeps as marks of its own structure:
// U+FDD0 and U+FDD1 for frames, U+FFFC for objects) is shown as a visible stand-in, and a field
// that holds a direction embedding, override or isolate is closed off, so that it can never reorder
// what stands around it.
//
// Characters that draw nothing of their own (Unicode's default-ignorable and format characters)
// are shown as U+FFFD where they would hide something. A name is an identity: every one of them
// in a name is marked, so that "Bob" and "Bob" with a zero width space are told apart. A text
// keeps those that writing needs (the joiners of emoji sequences and of Persian or the Indic
// scripts, the variation selectors, the soft hyphen, the direction marks, the zero width space
// that Thai and Khmer break words at, emoji flags of tag characters, and the format characters
// of scripts' own writing: the Arabic number signs, the combining grapheme joiner, the Hangul
// syllable fillers, the Egyptian hieroglyph controls and the like) and marks those that
// only hide (the tag characters otherwise, the word joiner and the invisible operators, U+FEFF,
// the Khmer inherent vowels, the Hangul fillers that stand for nothing, the deprecated format
// controls, the interlinear annotation controls, the musical symbols' beam, tie, slur and phrase
// controls, the unassigned default-ignorables). Direction controls are closed off, as above,
// in both.
namespace ShownText {

// The direction controls that `visible`, `visibleName` and `isolated` add are written as
// DisplayMarks, which no text from the wire holds (a server's are stood in for, as the document's
// marks are): a box shows each as the control it stands for, and a copy leaves them out, so that
// it holds the text as it came.

// True for a code unit of a character that `visible` or `visibleName` may change or close off
// (for a character beyond the BMP, its first half); most text holds none.
constexpr bool needsCare(char16_t c)
{
    if (c < 0xAD)
        return (c < 0x20 && c != u'\t') || char16_t(c - 0x7F) <= 0x20;
    if (c < 0x2000)
        return c == 0xAD || c == 0x034F || char16_t(c - 0x0600) <= 5 || c == 0x061C || c == 0x06DD
            || c == 0x070F || char16_t(c - 0x0890) <= 1 || c == 0x08E2 || char16_t(c - 0x115F) <= 1
            || char16_t(c - 0x17B4) <= 1 || char16_t(c - 0x180B) <= 4;
    if (c < 0xD800)
        return char16_t(c - 0x200B) <= 0x0F - 0x0B || char16_t(c - 0x2028) <= 0x2E - 0x28
            || char16_t(c - 0x2060) <= 0x0F || c == 0x3164;
    // First halves: U+110BD and U+110CD, U+13430-U+1343F, U+1BCA0-U+1BCA3, U+1D173-U+1D17A,
    // U+E0000-U+E0FFF.
    if (c < 0xE000)
        return c == 0xD804 || c == 0xD80D || c == 0xD82F || c == 0xD834
            || char16_t(c - 0xDB40) <= 3;
    return char16_t(c - 0xFDD0) <= 4 || char16_t(c - 0xFE00) <= 0x0F || c == 0xFEFF || c == 0xFFA0
        || char16_t(c - 0xFFF0) <= 0x0B || c == 0xFFFC;
}

// Unicode's default-ignorable code points (the derived property Default_Ignorable_Code_Point).
bool isDefaultIgnorable(char32_t c);
// Unicode's format characters (general category Cf).
bool isFormat(char32_t c);
// A character that draws nothing where it stands, or no more than a mark over its neighbours,
// and is not a direction control: every default-ignorable and format character but those.
// A name shows each as U+FFFD.
bool hidesInName(char32_t c);
// Of those, the ones that only hide in a line's text: a text shows each as U+FFFD (the tag
// characters of an emoji flag excepted).
bool hidesInText(char32_t c);

// Embeddings, overrides and isolates with their closers (U+202A-U+202E, U+2066-U+2069).
constexpr bool isDirectionControl(char16_t c)
{
    return char16_t(c - 0x202A) <= 4 || char16_t(c - 0x2066) <= 3;
}

// True when the text holds any character that `visible` would change.
bool needsCare(QStringView text);

// The stand-in for one character: the control pictures for C0 and DEL, U+FFFD for the C1
// controls, the separators, the document's marks and the added direction marks; the character
// itself for anything else.
char16_t standIn(char16_t c);
// The stand-in for one character as the raw log shows it, which cannot tell names from texts:
// `standIn`'s, and U+FFFD for every character that hides in a name. 0 for a character that
// shows as it is.
char16_t rawStandIn(char32_t c);

// The field as shown: stand-ins for the line-breaking characters and for those that only hide,
// and, when it holds a direction control, the whole field inside an isolate that ends every
// embedding, override and isolate the field opened. Text that needs no care comes back unchanged.
QString visible(const QString &field);

// A user or channel name as shown: as `visible`, with a stand-in for every character that hides
// in a name, and every embedding, override or isolate it opens is closed right away, so that a
// name reads in the order of its own characters (an override cannot make "nimdA" read "Admin").
// Nothing is taken out.
QString visibleName(const QString &name);

// True when the text holds a character that `visible` would change, or right-to-left text that
// `isolated` would put in an isolate: one pass over the text.
bool needsCareOrIsolation(QStringView text);

// True when the text holds a right-to-left letter or digit (Hebrew, Arabic, Syriac, Thaana,
// N'Ko and the like, in any plane).
bool hasRightToLeft(QStringView text);

// The field as one part of a line that is laid out left to right: a field that holds
// right-to-left text is put inside an isolate (its spaces at either end left outside), so that
// it reads in its own direction without moving what stands around it, and a right-to-left name
// cannot change sides with the text after it. Any other field comes back unchanged.
QString isolated(const QString &field);

// `visible` applied to the text from `from` on, in place.
void makeVisible(QString &text, qsizetype from = 0);

} // namespace ShownText
