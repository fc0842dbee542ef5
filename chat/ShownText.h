#pragma once

#include <QString>
#include <QStringView>

// How text from the wire is shown: as data, one server line to one shown line. A character
// that would end the line or draw nothing (C0 controls but TAB, DEL, C1 controls, the line and
// paragraph separators, and the characters a text document keeps as marks of its own structure:
// U+FDD0 and U+FDD1 for frames, U+FFFC for objects) is shown as a visible stand-in, and a field
// that holds a direction embedding, override or isolate is closed off, so that it can never reorder
// what stands around it.
namespace ShownText {

// The direction controls that `visible`, `visibleName` and `isolated` add are written as marks of
// their own, which no text from the wire holds (a server's are stood in for, as the document's
// marks are): a box shows each as the control it stands for, and a copy leaves them out, so that
// it holds the text as it came (the log view's DisplayMarks, whose code points these are).
inline constexpr char16_t AddedIsolate = 0xFDD2; // a first strong isolate
inline constexpr char16_t AddedPopIsolate = 0xFDD3; // its end
inline constexpr char16_t AddedPopFormatting = 0xFDD4; // the end of an embedding or override

// True for a character that `visible` changes or closes off; most text holds none.
constexpr bool needsCare(char16_t c)
{
    return (c < 0x20 && c != u'\t') || char16_t(c - 0x7F) <= 0x20
        || char16_t(c - 0x2028) <= 0x2E - 0x28 || char16_t(c - 0x2066) <= 3
        || char16_t(c - 0xFDD0) <= 4 || c == 0xFFFC;
}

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

// The field as shown: stand-ins for the line-breaking characters, and, when it holds a
// direction control, the whole field inside an isolate that ends every embedding, override
// and isolate the field opened. Text that needs no care comes back unchanged.
QString visible(const QString &field);

// A user or channel name as shown: as `visible`, and every embedding, override or isolate it
// opens is closed right away, so that a name reads in the order of its own characters (an
// override cannot make "nimdA" read "Admin"). Nothing is taken out.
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
