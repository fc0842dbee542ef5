// The view: which window of the text is laid out, how far it is scrolled, where its characters
// are on screen and which character is at a point, and the box's sizes.

#include "InputLine.h"
#include "InputLineLimits.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>
#include <cstdlib>
#include <limits>

namespace {

using InputLineLimits::ClusterReach;

// A text this short is laid out whole, as a QLineEdit lays it out, so that it scrolls to the
// pixel as a QLineEdit does; a longer one only in a window around what shows.
constexpr int WholeText = 4096;
// A caret this far from the view (End, undo far off) starts the view afresh at the caret.
constexpr int FarChars = 2048;
// The window's first reach either side of the view and the caret, grown fourfold until the box
// is filled, and its bound (a run of characters without width fills nothing).
constexpr int WindowReach = 256;
constexpr int MaxReach = (InputLine::MaxLaidOut - FarChars) / 2 - 2 * ClusterReach;
// QLineEdit's own margins between the frame's contents and the text.
constexpr int HorizontalMargin = 2;
constexpr int VerticalMargin = 1;

// Shown as a QLineEdit shows them: a control character as a space, so that no font draws a box.
void showControlsAsSpaces(QString &shown)
{
    for (QChar &c : shown) {
        if ((c.unicode() < 0x20 && c.unicode() != 0x09) || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            c = u' ';
    }
}

} // namespace

void InputLine::initStyleOption(QStyleOptionFrame *option) const
{
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth
        = m_frame ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this) : 0;
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    if (m_readOnly)
        option->state |= QStyle::State_ReadOnly;
    option->features = QStyleOptionFrame::None;
}

QSize InputLine::sizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(font());
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int h = qMax(fm.height(), qMax(14, iconSize - 2)) + 2 * VerticalMargin
        + m_textMargins.top() + m_textMargins.bottom();
    const int w = fm.horizontalAdvance(u'x') * 17 + 2 * HorizontalMargin + m_textMargins.left()
        + m_textMargins.right();
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, h), this);
}

QSize InputLine::minimumSizeHint() const
{
    ensurePolished();
    const QFontMetrics fm(font());
    const int h = fm.height() + qMax(2 * VerticalMargin, fm.leading()) + m_textMargins.top()
        + m_textMargins.bottom();
    const int w = fm.maxWidth() + m_textMargins.left() + m_textMargins.right();
    QStyleOptionFrame opt;
    initStyleOption(&opt);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, h), this);
}

// ---- The view: a window of the text, laid out ----

QRect InputLine::lineRect() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect r = style()
                        ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                        .marginsRemoved(m_textMargins);
    const int height = fontMetrics().height();
    int top;
    switch (QStyle::visualAlignment(layoutDirection(), m_alignment) & Qt::AlignVertical_Mask) {
    case Qt::AlignBottom:
        top = r.y() + r.height() - height - VerticalMargin;
        break;
    case Qt::AlignTop:
        top = r.y() + VerticalMargin;
        break;
    default:
        top = r.y() + (r.height() - height + 1) / 2;
        break;
    }
    return QRect(r.x() + HorizontalMargin, top, r.width() - 2 * HorizontalMargin, height);
}

void InputLine::invalidateView()
{
    m_viewDirty = true;
}

std::pair<int, int> InputLine::laidOut() const
{
    ensureView();
    return {m_first, m_last};
}

// Lays out the text's [first, last), with the preedit at the caret when it falls in it.
void InputLine::layOut(int first, int last) const
{
    QString shown = m_text.mid(first, last - first);
    QList<QTextLayout::FormatRange> formats;
    if (composing() && m_cursor >= first && m_cursor <= last) {
        shown.insert(m_cursor - first, m_preedit);
        for (QTextLayout::FormatRange range : m_preeditFormats) {
            range.start += m_cursor - first;
            formats.append(range);
        }
    }
    showControlsAsSpaces(shown);
    m_layout.clearLayout();
    m_layout.setText(shown);
    m_layout.setFont(font());
    QTextOption option = m_layout.textOption();
    option.setTextDirection(layoutDirection());
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    m_layout.setTextOption(option);
    m_layout.setFormats(formats);
    m_layout.beginLayout();
    m_layout.createLine();
    m_layout.endLayout();
    m_first = first;
    m_last = last;
}

qreal InputLine::xOf(int textPos) const
{
    int shown = textPos - m_first;
    if (composing() && textPos > m_cursor)
        shown += static_cast<int>(m_preedit.size());
    return m_layout.lineAt(0).cursorToX(shown);
}

int InputLine::posAt(qreal x, QTextLine::CursorPosition how) const
{
    int shown = m_layout.lineAt(0).xToCursor(x, how);
    if (composing() && m_cursor >= m_first && m_cursor <= m_last) {
        const int preeditAt = m_cursor - m_first;
        if (shown > preeditAt)
            shown = qMax(preeditAt, shown - static_cast<int>(m_preedit.size()));
    }
    return m_first + shown;
}

// Chooses the window and the scroll as a QLineEdit scrolls: the caret always shows, moved into
// view by as little as it takes, and the text's end is never left short of the right edge
// while text is hidden on the left.
void InputLine::ensureView() const
{
    if (!m_viewDirty)
        return;
    m_viewDirty = false;
    const int len = static_cast<int>(m_text.size());
    const int width = lineRect().width();
    const int c = m_cursor;
    const auto scrolled = [&](int first, int last, int hs) {
        const QTextLine line = m_layout.lineAt(0);
        const int natural = qRound(line.naturalTextWidth());
        const int used = last == len ? natural + 1 : std::numeric_limits<int>::max();
        const int cix = qRound(line.cursorToX(c - first + (composing() ? m_preeditCursor : 0)));
        if (used <= width && first == 0)
            hs = 0;
        else if (cix - hs >= width)
            hs = cix - width + 1;
        else if (cix - hs < 0 && hs < used)
            hs = cix;
        else if (used - hs < width)
            hs = used - width + 1;
        else if (first == 0)
            hs = qMax(0, hs);
        return hs;
    };

    if (len <= WholeText) {
        layOut(0, len);
        m_hscroll = qMax(0, scrolled(0, len, m_hscroll));
    } else {
        int anchor = qBound(0, m_leftChar, len);
        int offset = m_leftOffset;
        if (std::abs(c - anchor) > FarChars) {
            anchor = c;
            offset = 0;
        }
        int back = WindowReach;
        int forward = WindowReach;
        int hs = 0;
        for (;;) {
            const int low = qMin(anchor, c);
            const int high = qMax(anchor, c);
            const int first = graphemeAtOrBefore(qMax(0, low - back));
            int last = high + forward >= len ? len : graphemeAtOrBefore(high + forward);
            if (last <= high)
                last = nextCharacter(high);
            layOut(first, last);
            hs = scrolled(first, last, qRound(xOf(anchor)) + offset);
            const int natural = qRound(m_layout.lineAt(0).naturalTextWidth());
            const bool needLeft = first > 0 && hs < 0;
            const bool needRight = last < len && natural - hs < width;
            if ((!needLeft || back == MaxReach) && (!needRight || forward == MaxReach))
                break;
            if (needLeft)
                back = qMin(back * 4, MaxReach);
            if (needRight)
                forward = qMin(forward * 4, MaxReach);
        }
        m_hscroll = m_first == 0 ? qMax(0, hs) : hs;
    }
    // Where the view stays while the text changes: the character at its left edge.
    const int left = posAt(m_hscroll, QTextLine::CursorOnCharacter);
    m_leftChar = left;
    m_leftOffset = m_hscroll - qRound(xOf(left));
}

QRect InputLine::rectForPos(int textPos) const
{
    ensureView();
    const QTextLine line = m_layout.lineAt(0);
    int shown = textPos - m_first;
    if (composing() && textPos >= m_cursor)
        shown += textPos == m_cursor ? m_preeditCursor : static_cast<int>(m_preedit.size());
    const int cix = qRound(line.cursorToX(qBound(0, shown, m_layout.text().size())));
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this);
    const QRect r = lineRect();
    const int dy = r.y() - qRound(line.ascent()) + fontMetrics().ascent();
    return QRect(cix - 5, 0, cursorWidth + 9, qRound(line.height()) + 1)
        .translated(r.x() - m_hscroll, dy);
}

QRect InputLine::cursorRect() const
{
    return rectForPos(m_cursor);
}

int InputLine::xToPos(int widgetX, QTextLine::CursorPosition how)
{
    ensureView();
    const QRect line = lineRect();
    return posAt(widgetX - line.x() + m_hscroll, how);
}

int InputLine::cursorPositionAt(const QPoint &pos)
{
    return xToPos(pos.x());
}

void InputLine::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        invalidateView();
        update();
        break;
    case QEvent::ActivationChange:
    case QEvent::EnabledChange:
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void InputLine::resizeEvent(QResizeEvent *event)
{
    invalidateView();
    QWidget::resizeEvent(event);
}
