#include "Figures.h"

#include <QList>
#include <initializer_list>
#include <utility>

namespace {

// "name=value name=value ...", each figure by name.
using Field = std::pair<const char *, double *>;

QByteArray write(std::initializer_list<std::pair<const char *, double>> fields)
{
    QByteArray text;
    for (const auto &[name, value] : fields)
        text += QByteArray(name) + '=' + QByteArray::number(value, 'g', 10) + ' ';
    return text.trimmed();
}

void read(QByteArrayView text, std::initializer_list<Field> fields)
{
    for (const QByteArray &item : text.toByteArray().simplified().split(' ')) {
        const qsizetype eq = item.indexOf('=');
        for (const auto &[name, value] : fields) {
            if (eq > 0 && item.first(eq) == name)
                *value = item.mid(eq + 1).toDouble();
        }
    }
}

} // namespace

QByteArray ThroughputFigures::toText() const
{
    return write({{"megabytes", megabytes},
                  {"lines", double(lines)},
                  {"arrivals", double(arrivals)},
                  {"parse_s", parseSeconds},
                  {"floor_s", floorSeconds},
                  {"convert_s", convertSeconds}});
}

ThroughputFigures ThroughputFigures::fromText(QByteArrayView text)
{
    ThroughputFigures f;
    double lines = 0, arrivals = 0;
    read(text,
         {{"megabytes", &f.megabytes},
          {"lines", &lines},
          {"arrivals", &arrivals},
          {"parse_s", &f.parseSeconds},
          {"floor_s", &f.floorSeconds},
          {"convert_s", &f.convertSeconds}});
    f.lines = qsizetype(lines);
    f.arrivals = qsizetype(arrivals);
    return f;
}

QByteArray FloodRun::toText() const
{
    return write({{"lines_per_s", linesPerSecond},
                  {"first_tenth_us", firstTenthUs},
                  {"last_tenth_us", lastTenthUs},
                  {"max_gap_ms", maxGapMs},
                  {"peak_rss_mb", peakRssMb},
                  {"second_half_faults", secondHalfFaults},
                  {"second_half_kept_pages", secondHalfKeptPages},
                  {"empty_rss_mb", emptyRssMb},
                  {"text_mb", textMb},
                  {"jump_top_ms", jumpTopMs},
                  {"jump_middle_ms", jumpMiddleMs},
                  {"jump_end_ms", jumpEndMs},
                  {"page_up_ms", pageUpMs},
                  {"accessible_query_ms", accessibleQueryMs},
                  {"copy_all_ms", copyAllMs},
                  {"copy_raw_ms", copyRawMs},
                  {"copy_growth_mb", copyGrowthMb},
                  {"pasted_mb", pastedMb},
                  {"paste_growth_mb", pasteGrowthMb},
                  {"paste_ms", pasteMs},
                  {"paste_floor_ms", pasteFloorMs},
                  {"transcript_paste_exact", transcriptPasteExact ? 1.0 : 0.0},
                  {"transcript_ratio", transcriptRatio},
                  {"raw_ratio", rawRatio},
                  {"kept_mb", keptMb},
                  {"idle_rss_mb", idleRssMb},
                  {"idle_gap_ms", idleGapMs},
                  {"exact", exact ? 1.0 : 0.0}});
}

FloodRun FloodRun::fromText(QByteArrayView text)
{
    FloodRun r;
    double exact = 0;
    double transcriptPasteExact = 1;
    read(text,
         {{"lines_per_s", &r.linesPerSecond},
          {"first_tenth_us", &r.firstTenthUs},
          {"last_tenth_us", &r.lastTenthUs},
          {"max_gap_ms", &r.maxGapMs},
          {"peak_rss_mb", &r.peakRssMb},
          {"second_half_faults", &r.secondHalfFaults},
          {"second_half_kept_pages", &r.secondHalfKeptPages},
          {"empty_rss_mb", &r.emptyRssMb},
          {"text_mb", &r.textMb},
          {"jump_top_ms", &r.jumpTopMs},
          {"jump_middle_ms", &r.jumpMiddleMs},
          {"jump_end_ms", &r.jumpEndMs},
          {"page_up_ms", &r.pageUpMs},
          {"accessible_query_ms", &r.accessibleQueryMs},
          {"copy_all_ms", &r.copyAllMs},
          {"copy_raw_ms", &r.copyRawMs},
          {"copy_growth_mb", &r.copyGrowthMb},
          {"pasted_mb", &r.pastedMb},
          {"paste_growth_mb", &r.pasteGrowthMb},
          {"paste_ms", &r.pasteMs},
          {"paste_floor_ms", &r.pasteFloorMs},
          {"transcript_paste_exact", &transcriptPasteExact},
          {"transcript_ratio", &r.transcriptRatio},
          {"raw_ratio", &r.rawRatio},
          {"kept_mb", &r.keptMb},
          {"idle_rss_mb", &r.idleRssMb},
          {"idle_gap_ms", &r.idleGapMs},
          {"exact", &exact}});
    r.exact = exact == 1.0;
    r.transcriptPasteExact = transcriptPasteExact == 1.0;
    return r;
}

// The window run's figures, and the ratios beside them.
QByteArray FloodAlone::toText() const
{
    return app.toText() + ' '
        + write({{"inbound_ratio", inboundRatio}, {"worst_inbound_ratio", worstInboundRatio}});
}

FloodAlone FloodAlone::fromText(QByteArrayView text)
{
    FloodAlone f;
    f.app = FloodRun::fromText(text);
    read(text, {{"inbound_ratio", &f.inboundRatio}, {"worst_inbound_ratio", &f.worstInboundRatio}});
    return f;
}

QByteArray RosterRun::toText() const
{
    return write({{"join_us", joinUs},
                  {"leave_us", leaveUs},
                  {"max_gap_ms", maxGapMs},
                  {"copy_ms", copyMs},
                  {"exact", exact ? 1.0 : 0.0}});
}

RosterRun RosterRun::fromText(QByteArrayView text)
{
    RosterRun r;
    double exact = 0;
    read(text,
         {{"join_us", &r.joinUs},
          {"leave_us", &r.leaveUs},
          {"max_gap_ms", &r.maxGapMs},
          {"copy_ms", &r.copyMs},
          {"exact", &exact}});
    r.exact = exact == 1.0;
    return r;
}

QByteArray LongLinesRun::toText() const
{
    return write({{"lines", double(lines)},
                  {"line_bytes", double(lineBytes)},
                  {"peak_rss_mb", peakRssMb},
                  {"empty_rss_mb", emptyRssMb},
                  {"text_mb", textMb},
                  {"max_gap_ms", maxGapMs}});
}

LongLinesRun LongLinesRun::fromText(QByteArrayView text)
{
    LongLinesRun r;
    double lines = 0, lineBytes = 0;
    read(text,
         {{"lines", &lines},
          {"line_bytes", &lineBytes},
          {"peak_rss_mb", &r.peakRssMb},
          {"empty_rss_mb", &r.emptyRssMb},
          {"text_mb", &r.textMb},
          {"max_gap_ms", &r.maxGapMs}});
    r.lines = qsizetype(lines);
    r.lineBytes = qsizetype(lineBytes);
    return r;
}

QByteArray TeardownRun::toText() const
{
    return write({{"lines", double(lines)}, {"store_ms", storeMs}, {"window_ms", windowMs}});
}

TeardownRun TeardownRun::fromText(QByteArrayView text)
{
    TeardownRun r;
    double lines = 0;
    read(text, {{"lines", &lines}, {"store_ms", &r.storeMs}, {"window_ms", &r.windowMs}});
    r.lines = qsizetype(lines);
    return r;
}

QByteArray X11PasteRun::toText() const
{
    return write({{"lines", double(lines)},
                  {"expected_mb", expectedMb},
                  {"received_mb", receivedMb},
                  {"seconds", seconds},
                  {"max_gap_ms", maxGapMs}});
}

X11PasteRun X11PasteRun::fromText(QByteArrayView text)
{
    X11PasteRun r;
    double lines = 0;
    read(text,
         {{"lines", &lines},
          {"expected_mb", &r.expectedMb},
          {"received_mb", &r.receivedMb},
          {"seconds", &r.seconds},
          {"max_gap_ms", &r.maxGapMs}});
    r.lines = qsizetype(lines);
    return r;
}

QByteArray UnbreakableRun::toText() const
{
    return write({{"max_gap_ms", maxGapMs}, {"seconds", seconds}, {"shown", shown ? 1.0 : 0.0}});
}

UnbreakableRun UnbreakableRun::fromText(QByteArrayView text)
{
    UnbreakableRun r;
    double shown = 0;
    read(text, {{"max_gap_ms", &r.maxGapMs}, {"seconds", &r.seconds}, {"shown", &shown}});
    r.shown = shown == 1.0;
    return r;
}

namespace {

// A box's figures, each name after the box's prefix.
std::pair<const char *, double *> boxFields(FindBoxRun &box, int i)
{
    const std::pair<const char *, double *> fields[] = {{"mb", &box.megabytes},
                                                        {"floor_ms", &box.floorMs},
                                                        {"plain_ms", &box.plainMs},
                                                        {"folded_ms", &box.foldedMs},
                                                        {"oldest_ms", &box.oldestMs},
                                                        {"regex_ms", &box.regexMs},
                                                        {"found", &box.found},
                                                        {"max_gap_ms", &box.maxGapMs},
                                                        {"first_shown_ms", &box.firstShownMs}};
    return i < int(std::size(fields)) ? fields[i] : std::pair<const char *, double *> {};
}

QByteArray writeBox(const char *prefix, FindBoxRun box)
{
    QByteArray text;
    for (int i = 0; boxFields(box, i).first; ++i) {
        const auto [name, value] = boxFields(box, i);
        text += ' ' + QByteArray(prefix) + name + '=' + QByteArray::number(*value, 'g', 10);
    }
    return text;
}

void readBox(QByteArrayView text, const char *prefix, FindBoxRun &box)
{
    for (int i = 0; boxFields(box, i).first; ++i) {
        const auto [name, value] = boxFields(box, i);
        const QByteArray key = QByteArray(prefix) + name;
        read(text, {{key.constData(), value}});
    }
}

} // namespace

QByteArray FindRun::toText() const
{
    return write({{"lines", double(lines)},
                  {"million_found", millionFound},
                  {"model_bytes", modelBytesPerLine},
                  {"model_heap_bytes", modelHeapBytesPerLine},
                  {"window_bytes", windowBytesPerLine},
                  {"million_gap_ms", millionGapMs},
                  {"regex_pcre_ms", regexPcreMs},
                  {"regex_qt_ms", regexQtMs}})
        + writeBox("transcript_", transcript) + writeBox("raw_", raw);
}

FindRun FindRun::fromText(QByteArrayView text)
{
    FindRun r;
    double lines = 0;
    read(text,
         {{"lines", &lines},
          {"million_found", &r.millionFound},
          {"model_bytes", &r.modelBytesPerLine},
          {"model_heap_bytes", &r.modelHeapBytesPerLine},
          {"window_bytes", &r.windowBytesPerLine},
          {"million_gap_ms", &r.millionGapMs},
          {"regex_pcre_ms", &r.regexPcreMs},
          {"regex_qt_ms", &r.regexQtMs}});
    readBox(text, "transcript_", r.transcript);
    readBox(text, "raw_", r.raw);
    r.lines = qsizetype(lines);
    return r;
}

QByteArray FindFloodRun::toText() const
{
    return write({{"lines", double(lines)},
                  {"lines_per_s", linesPerSecond},
                  {"max_gap_ms", maxGapMs},
                  {"found", found},
                  {"expected", expected}});
}

FindFloodRun FindFloodRun::fromText(QByteArrayView text)
{
    FindFloodRun r;
    double lines = 0;
    read(text,
         {{"lines", &lines},
          {"lines_per_s", &r.linesPerSecond},
          {"max_gap_ms", &r.maxGapMs},
          {"found", &r.found},
          {"expected", &r.expected}});
    r.lines = qsizetype(lines);
    return r;
}

QByteArray FindHostileRun::toText() const
{
    return write({{"lines", double(lines)},
                  {"stop_ms", stopMs},
                  {"stop_floor_ms", stopFloorMs},
                  {"threads_before", threadsBefore},
                  {"threads_after", threadsAfter},
                  {"let_go_ms", letGoMs},
                  {"long_line_mb", longLineMb},
                  {"long_plain_peak_mb", longPlainPeakMb},
                  {"long_regex_peak_mb", longRegexPeakMb},
                  {"short_plain_peak_mb", shortPlainPeakMb},
                  {"short_regex_peak_mb", shortRegexPeakMb},
                  {"long_plain_ms", longPlainMs},
                  {"long_regex_ms", longRegexMs}});
}

FindHostileRun FindHostileRun::fromText(QByteArrayView text)
{
    FindHostileRun r;
    double lines = 0;
    read(text,
         {{"lines", &lines},
          {"stop_ms", &r.stopMs},
          {"stop_floor_ms", &r.stopFloorMs},
          {"threads_before", &r.threadsBefore},
          {"threads_after", &r.threadsAfter},
          {"let_go_ms", &r.letGoMs},
          {"long_line_mb", &r.longLineMb},
          {"long_plain_peak_mb", &r.longPlainPeakMb},
          {"long_regex_peak_mb", &r.longRegexPeakMb},
          {"short_plain_peak_mb", &r.shortPlainPeakMb},
          {"short_regex_peak_mb", &r.shortRegexPeakMb},
          {"long_plain_ms", &r.longPlainMs},
          {"long_regex_ms", &r.longRegexMs}});
    r.lines = qsizetype(lines);
    return r;
}
