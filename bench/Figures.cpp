/*
 * Turns the benchmark's result structs into a line of text and back, so that a run measured in one
 * process can be printed there and read in another. A struct's toText hands itself and its table
 * to write; its fromText has figureValues cut the text into numbers by name, which read then
 * stores through the table's member pointers. Runs made of several parts put more than one table
 * into the same text, and the desktop run adds an entry per thread after its table. The tables are
 * constant and no call leaves state behind for the next.
 */
#include "Figures.h"

#include <QHash>
#include <algorithm>
#include <span>
#include <type_traits>
#include <variant>

// A child hands its figures over as "name=value name=value ...". Each struct's figures are listed
// once, by name and member, and the list is read both ways; a figure the text does not hold reads
// as 0 (false), so that a child that failed shows as such.

namespace {

// One figure: its name in the text and the member that holds it. The name must hold no space and
// no '=', since figureValues cuts the text at both, and must be unique among the names that one
// text carries; tables of different structs may share names such as "max_gap_ms".
template<typename S> struct Field
{
    const char *name;
    // Only these three member types fit a table; an int member, for example, does not compile
    // until its pointer type is added here. Both directions convert through double, so write and
    // read would take another number type as they are.
    std::variant<double S::*, qsizetype S::*, bool S::*> member;
};

// Deduces the struct from whichever argument names it.
template<typename S> using Fields = std::span<const Field<std::type_identity_t<S>>>;

// S comes from the figures alone: a plain array does not deduce a span's element type, so the
// table parameter is kept out of deduction and the array converts to it afterwards. The prefix
// goes before each name and lets one table serve several parts of a struct.
template<typename S>
QByteArray write(const S &figures, Fields<S> fields, QByteArrayView prefix = {})
{
    QByteArray text;
    for (const Field<S> &field : fields) {
        // The visit picks the member's real type and widens it to double, so a bool is written as
        // 1 or 0.
        const double value
            = std::visit([&figures](auto member) { return double(figures.*member); }, field.member);
        // Spaces go only between figures, none at either end, so callers that join two texts put
        // in the space themselves.
        if (!text.isEmpty())
            text += ' ';
        // Ten significant digits are kept, so a larger count is rounded: 12345678901 is written as
        // 1.23456789e+10 and reads back as 12345678900.
        text += prefix.toByteArray() + field.name + '=' + QByteArray::number(value, 'g', 10);
    }
    return text;
}

// Looks up each figure of the table rather than walking the text, so the order in the text does
// not matter and names that the table lacks are ignored. That is what lets several tables read the
// same named values one after the other. The prefix must be the one given to write.
template<typename S>
void read(const FigureValues &named, S &figures, Fields<S> fields, QByteArrayView prefix = {})
{
    for (const Field<S> &field : fields) {
        const double value = named.value(prefix.toByteArray() + field.name, 0);
        std::visit(
            [&figures, value](auto member) {
                using T = std::remove_reference_t<decltype(figures.*member)>;
                // Dereferencing a member pointer yields a reference type, hence the removal above.
                // A bool is true only for exactly 1; a count drops any fraction, so 3.9 would
                // become 3.
                if constexpr (std::is_same_v<T, bool>)
                    figures.*member = value == 1.0;
                else
                    figures.*member = T(value);
            },
            field.member);
    }
}

// The short form for a struct with a single table: S is deduced from the table, so callers need
// not name it. Members that the table does not list keep what the struct's own initialisation
// gives them.
template<typename S, std::size_t N> S read(QByteArrayView text, const Field<S> (&fields)[N])
{
    S figures;
    read(figureValues(text), figures, fields);
    return figures;
}

// A new figure needs its member in the struct and one line in its table; toText and fromText then
// both carry it. The order here sets only the order in the text.
const Field<ThroughputFigures> ThroughputFields[] = {
    {"megabytes", &ThroughputFigures::megabytes},
    {"lines", &ThroughputFigures::lines},
    {"arrivals", &ThroughputFigures::arrivals},
    {"parse_s", &ThroughputFigures::parseSeconds},
    {"floor_s", &ThroughputFigures::floorSeconds},
    {"convert_s", &ThroughputFigures::convertSeconds},
};

const Field<FloodRun> FloodFields[] = {
    {"lines_per_s", &FloodRun::linesPerSecond},
    {"first_tenth_us", &FloodRun::firstTenthUs},
    {"last_tenth_us", &FloodRun::lastTenthUs},
    {"max_gap_ms", &FloodRun::maxGapMs},
    {"peak_rss_mb", &FloodRun::peakRssMb},
    {"second_half_faults", &FloodRun::secondHalfFaults},
    {"second_half_kept_pages", &FloodRun::secondHalfKeptPages},
    {"empty_rss_mb", &FloodRun::emptyRssMb},
    {"text_mb", &FloodRun::textMb},
    {"jump_top_ms", &FloodRun::jumpTopMs},
    {"jump_middle_ms", &FloodRun::jumpMiddleMs},
    {"jump_end_ms", &FloodRun::jumpEndMs},
    {"page_up_ms", &FloodRun::pageUpMs},
    {"accessible_query_ms", &FloodRun::accessibleQueryMs},
    {"copy_all_ms", &FloodRun::copyAllMs},
    {"copy_raw_ms", &FloodRun::copyRawMs},
    {"copy_growth_mb", &FloodRun::copyGrowthMb},
    {"pasted_mb", &FloodRun::pastedMb},
    {"paste_growth_mb", &FloodRun::pasteGrowthMb},
    {"paste_ms", &FloodRun::pasteMs},
    {"paste_floor_ms", &FloodRun::pasteFloorMs},
    {"transcript_paste_exact", &FloodRun::transcriptPasteExact},
    {"transcript_ratio", &FloodRun::transcriptRatio},
    {"raw_ratio", &FloodRun::rawRatio},
    {"transcript_bytes_a_line", &FloodRun::transcriptBytesPerLine},
    {"raw_bytes_a_line", &FloodRun::rawBytesPerLine},
    {"kept_mb", &FloodRun::keptMb},
    {"idle_rss_mb", &FloodRun::idleRssMb},
    {"idle_gap_ms", &FloodRun::idleGapMs},
    {"exact", &FloodRun::exact},
};

// Beside the window run's own figures.
const Field<FloodAlone> FloodAloneFields[] = {
    {"inbound_ratio", &FloodAlone::inboundRatio},
    {"worst_inbound_ratio", &FloodAlone::worstInboundRatio},
};

const Field<RosterRun> RosterFields[] = {
    {"join_us", &RosterRun::joinUs},      {"leave_us", &RosterRun::leaveUs},
    {"max_gap_ms", &RosterRun::maxGapMs}, {"copy_ms", &RosterRun::copyMs},
    {"exact", &RosterRun::exact},
};

const Field<LongLinesRun> LongLinesFields[] = {
    {"lines", &LongLinesRun::lines},           {"line_bytes", &LongLinesRun::lineBytes},
    {"peak_rss_mb", &LongLinesRun::peakRssMb}, {"empty_rss_mb", &LongLinesRun::emptyRssMb},
    {"text_mb", &LongLinesRun::textMb},        {"max_gap_ms", &LongLinesRun::maxGapMs},
};

const Field<TeardownRun> TeardownFields[] = {
    {"lines", &TeardownRun::lines},
    {"store_ms", &TeardownRun::storeMs},
    {"window_ms", &TeardownRun::windowMs},
};

const Field<X11PasteRun> X11PasteFields[] = {
    {"lines", &X11PasteRun::lines},
    {"expected_mb", &X11PasteRun::expectedMb},
    {"received_mb", &X11PasteRun::receivedMb},
    {"seconds", &X11PasteRun::seconds},
    {"max_gap_ms", &X11PasteRun::maxGapMs},
};

const Field<UnbreakableRun> UnbreakableFields[] = {
    {"max_gap_ms", &UnbreakableRun::maxGapMs},
    {"seconds", &UnbreakableRun::seconds},
    {"shown", &UnbreakableRun::shown},
};

// Each box's, after the box's prefix.
const Field<FindBoxRun> FindBoxFields[] = {
    {"mb", &FindBoxRun::megabytes},
    {"floor_ms", &FindBoxRun::floorMs},
    {"plain_ms", &FindBoxRun::plainMs},
    {"folded_ms", &FindBoxRun::foldedMs},
    {"oldest_ms", &FindBoxRun::oldestMs},
    {"regex_ms", &FindBoxRun::regexMs},
    {"found", &FindBoxRun::found},
    {"max_gap_ms", &FindBoxRun::maxGapMs},
    {"first_shown_ms", &FindBoxRun::firstShownMs},
    {"kept_bytes_a_line", &FindBoxRun::keptBytesPerLine},
    {"kept_over_text", &FindBoxRun::keptOverText},
    {"idle_kept_bytes_a_line", &FindBoxRun::idleKeptBytesPerLine},
    {"idle_kept_over_text", &FindBoxRun::idleKeptOverText},
};

// The two boxes' figures are structs of their own and cannot stand here; FindRun writes and reads
// them with FindBoxFields.
const Field<FindRun> FindFields[] = {
    {"lines", &FindRun::lines},
    {"peak_rss_mb", &FindRun::peakRssMb},
    {"empty_rss_mb", &FindRun::emptyRssMb},
    {"text_mb", &FindRun::textMb},
    {"million_found", &FindRun::millionFound},
    {"model_bytes", &FindRun::modelBytesPerLine},
    {"model_heap_bytes", &FindRun::modelHeapBytesPerLine},
    {"window_bytes", &FindRun::windowBytesPerLine},
    {"million_gap_ms", &FindRun::millionGapMs},
    {"regex_pcre_ms", &FindRun::regexPcreMs},
    {"regex_qt_ms", &FindRun::regexQtMs},
    {"idle_rss_mb", &FindRun::idleRssMb},
    {"idle_gap_ms", &FindRun::idleGapMs},
};

const Field<FindFloodRun> FindFloodFields[] = {
    {"lines", &FindFloodRun::lines},         {"lines_per_s", &FindFloodRun::linesPerSecond},
    {"max_gap_ms", &FindFloodRun::maxGapMs}, {"found", &FindFloodRun::found},
    {"expected", &FindFloodRun::expected},
};

const Field<FindHostileRun> FindHostileFields[] = {
    {"lines", &FindHostileRun::lines},
    {"stop_ms", &FindHostileRun::stopMs},
    {"stop_floor_ms", &FindHostileRun::stopFloorMs},
    {"threads_before", &FindHostileRun::threadsBefore},
    {"threads_after", &FindHostileRun::threadsAfter},
    {"let_go_ms", &FindHostileRun::letGoMs},
    {"long_line_mb", &FindHostileRun::longLineMb},
    {"long_plain_peak_mb", &FindHostileRun::longPlainPeakMb},
    {"long_regex_peak_mb", &FindHostileRun::longRegexPeakMb},
    {"short_plain_peak_mb", &FindHostileRun::shortPlainPeakMb},
    {"short_regex_peak_mb", &FindHostileRun::shortRegexPeakMb},
    {"long_plain_ms", &FindHostileRun::longPlainMs},
    {"long_regex_ms", &FindHostileRun::longRegexMs},
};

const Field<InputBoxRun> InputBoxFields[] = {
    {"mb", &InputBoxRun::megabytes},        {"paste_gap_ms", &InputBoxRun::pasteGapMs},
    {"key_gap_ms", &InputBoxRun::keyGapMs}, {"send_gap_ms", &InputBoxRun::sendGapMs},
    {"copy_ms", &InputBoxRun::copyMs},      {"rss_after_mb", &InputBoxRun::rssAfterMb},
    {"exact", &InputBoxRun::exact},
};

// The threads are a list of varying length, so they are not in this table; toText and fromText
// handle them by themselves.
const Field<DesktopRun> DesktopFields[] = {
    {"seconds", &DesktopRun::seconds},        {"lines", &DesktopRun::lines},
    {"cpu_ms", &DesktopRun::cpuMs},           {"wakeups", &DesktopRun::wakeUps},
    {"shown_lines", &DesktopRun::shownLines},
};

} // namespace

QByteArray ThroughputFigures::toText() const
{
    return write(*this, ThroughputFields);
}

ThroughputFigures ThroughputFigures::fromText(QByteArrayView text)
{
    return read(text, ThroughputFields);
}

QByteArray FloodRun::toText() const
{
    return write(*this, FloodFields);
}

FloodRun FloodRun::fromText(QByteArrayView text)
{
    return read(text, FloodFields);
}

QByteArray FloodAlone::toText() const
{
    // Both parts share one flat text without prefixes, so no name in FloodAloneFields may also
    // stand in FloodFields, or one value would replace the other on reading.
    return app.toText() + ' ' + write(*this, FloodAloneFields);
}

FloodAlone FloodAlone::fromText(QByteArrayView text)
{
    // This first read leaves app untouched, as the table does not list it; the whole text is then
    // read again for it, each pass ignoring the other's names.
    FloodAlone f = read(text, FloodAloneFields);
    f.app = FloodRun::fromText(text);
    return f;
}

QByteArray RosterRun::toText() const
{
    return write(*this, RosterFields);
}

RosterRun RosterRun::fromText(QByteArrayView text)
{
    return read(text, RosterFields);
}

QByteArray LongLinesRun::toText() const
{
    return write(*this, LongLinesFields);
}

LongLinesRun LongLinesRun::fromText(QByteArrayView text)
{
    return read(text, LongLinesFields);
}

QByteArray TeardownRun::toText() const
{
    return write(*this, TeardownFields);
}

TeardownRun TeardownRun::fromText(QByteArrayView text)
{
    return read(text, TeardownFields);
}

QByteArray X11PasteRun::toText() const
{
    return write(*this, X11PasteFields);
}

X11PasteRun X11PasteRun::fromText(QByteArrayView text)
{
    return read(text, X11PasteFields);
}

QByteArray UnbreakableRun::toText() const
{
    return write(*this, UnbreakableFields);
}

UnbreakableRun UnbreakableRun::fromText(QByteArrayView text)
{
    return read(text, UnbreakableFields);
}

QByteArray FindRun::toText() const
{
    // The prefixes keep the boxes apart: the figure "found" is written as "transcript_found" and
    // as "raw_found". No name in FindFields may equal a prefixed one.
    return write(*this, FindFields) + ' ' + write(transcript, FindBoxFields, "transcript_") + ' '
        + write(raw, FindBoxFields, "raw_");
}

FindRun FindRun::fromText(QByteArrayView text)
{
    // The text is split once and the three reads share the result. The prefixes must match those
    // in toText; with a different one the box's figures would all read as 0.
    const FigureValues named = figureValues(text);
    FindRun r;
    read(named, r, FindFields);
    read(named, r.transcript, FindBoxFields, "transcript_");
    read(named, r.raw, FindBoxFields, "raw_");
    return r;
}

QByteArray FindFloodRun::toText() const
{
    return write(*this, FindFloodFields);
}

FindFloodRun FindFloodRun::fromText(QByteArrayView text)
{
    return read(text, FindFloodFields);
}

QByteArray FindHostileRun::toText() const
{
    return write(*this, FindHostileFields);
}

FindHostileRun FindHostileRun::fromText(QByteArrayView text)
{
    return read(text, FindHostileFields);
}

QByteArray InputBoxRun::toText() const
{
    return write(*this, InputBoxFields);
}

InputBoxRun InputBoxRun::fromText(QByteArrayView text)
{
    return read(text, InputBoxFields);
}

// The threads after the figures, each "thread:<count>:<name>=<wake-ups>", spaces in the name
// written as '_'.
QByteArray DesktopRun::toText() const
{
    QByteArray text = write(*this, DesktopFields);
    for (const Threads &t : threads) {
        QByteArray name = t.name;
        // A space would split the entry in two and a '=' would end its key early. A ':' may stay,
        // because reading takes everything after the second colon as the name. The replacement is
        // not undone on reading, so "a b" comes back as "a_b".
        name.replace(' ', '_').replace('=', '_');
        // Count and name together form the key, and a key holds one value: two entries alike in
        // both would be read back as one. measureOne avoids this by gathering threads under their
        // name first.
        text += " thread:" + QByteArray::number(t.count) + ':' + name + '='
            + QByteArray::number(t.wakeUps, 'g', 10);
    }
    return text;
}

DesktopRun DesktopRun::fromText(QByteArrayView text)
{
    const FigureValues named = figureValues(text);
    DesktopRun r;
    read(named, r, DesktopFields);
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        const QList<QByteArray> parts = it.key().split(':');
        // Plain figures have no colon and are skipped here; a name with colons of its own gives
        // more than three parts. The name starts after the first two parts and their colons: in
        // "thread:2:pool" that is 6 + 1 + 2 = 9, which leaves "pool".
        if (parts.size() >= 3 && parts[0] == "thread")
            r.threads.append({it.key().mid(parts[0].size() + parts[1].size() + 2), parts[1].toInt(),
                              it.value()});
    }
    // The named values do not keep the order of the text, so the order is made again, the thread
    // with the most wake-ups first.
    std::sort(r.threads.begin(), r.threads.end(),
              [](const Threads &a, const Threads &b) { return a.wakeUps > b.wakeUps; });
    return r;
}

// Also reads the counters that a desktop child answers with, whose "tid:" keys pass through whole.
// If a name comes twice, the later value stands.
FigureValues figureValues(QByteArrayView text)
{
    FigureValues named;
    // Simplifying first trims the ends, a line end included, and makes each run of white space one
    // space, so no empty items arise between figures. Empty text gives a single empty item, which
    // is skipped below.
    for (const QByteArray &item : text.toByteArray().simplified().split(' ')) {
        // Cuts at the first '=' and passes over items without one or without a name before it,
        // such as the bare word "ready". A value that is not a number is kept as 0, like a figure
        // that is absent.
        if (const qsizetype eq = item.indexOf('='); eq > 0)
            named.insert(item.first(eq), item.mid(eq + 1).toDouble());
    }
    return named;
}
