/*
 * Writes each judged edit as one tab-separated line tagged EDIT, reads such lines back into a
 * Record, and folds many records into per-kind, per-producer and overall figures that are printed
 * as tables and goal verdicts. Record::line writes up to twenty-one fields in a fixed order that
 * Record::parse reads back by index, so the two must change together. Figures::add counts every
 * record it is given as an edit but fills its other counters only from accepted ones. printSummary
 * keeps skipped records out of the figures but still counts their pages and producers.
 */
#include "SweepReport.h"

#include <QMap>
#include <QSet>

#include <cstdio>
#include <functional>

namespace sweep {

namespace {

// Tabs and newlines become spaces so that a free-text field can neither split into extra fields
// nor end the record's line early.
QString clean(QString s)
{
    return s.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

const QString kTag = QStringLiteral("EDIT");

} // namespace

QString Record::line() const
{
    // Field order is the format: 0 tag, 1 file, 2 producer, 3 page, 4 kind as its enum number (so
    // reordering Kind changes what older lines mean), 5 verdict, and so on to 20. Flags are
    // written as words whose capitalised form marks a failure; "-" marks a check that does not
    // apply.
    const QStringList f{kTag, clean(file), clean(producer), QString::number(page), QString::number(int(kind)),
                        skipped ? QStringLiteral("skipped") : accepted ? QStringLiteral("accepted") : QStringLiteral("refused"),
                        clean(why), ownFontKept ? QStringLiteral("own-font") : QStringLiteral("OWN-FONT-LOST"),
                        QStringLiteral("standin:") + clean(standInChars), clean(standInFonts.join(QLatin1Char(','))),
                        ownListed ? QStringLiteral("listed") : QStringLiteral("UNLISTED"), clean(newListedFonts.join(QLatin1Char(','))),
                        wasJustified ? (stillJustified ? QStringLiteral("justified") : QStringLiteral("JUSTIFY-LOST")) : QStringLiteral("-"),
                        hasAxis ? (onAxis ? QStringLiteral("on-axis") : QStringLiteral("OFF-AXIS")) : QStringLiteral("-"),
                        QString::number(axisOffset, 'f', 2), QStringLiteral("outside:") + QString::number(pixelsOutside),
                        cellsKept ? (*cellsKept ? QStringLiteral("cells-kept") : QStringLiteral("CELLS-MOVED")) : QStringLiteral("-"),
                        textOk ? QStringLiteral("text-ok") : textUnread ? QStringLiteral("text-unread") : QStringLiteral("TEXT-WRONG"),
                        QStringLiteral("missing-fonts:") + QString::number(missingFontObjects),
                        clean(messages.join(QStringLiteral(" | "))),
                        movedPixels ? QStringLiteral("moved:%1/%2").arg(*movedPixels).arg(movedArea) : QStringLiteral("-")};
    return f.join(QLatin1Char('\t'));
}

std::optional<Record> Record::parse(const QString& line)
{
    const QStringList f = line.split(QLatin1Char('\t'));
    // A line with fewer than 20 fields or without the tag, such as other output of the process,
    // gives nullopt; field 20 is optional, so a line that ends at the messages still parses.
    if (f.size() < 20 || f[0] != kTag)
        return std::nullopt;
    Record r;
    r.file = f[1];
    r.producer = f[2];
    r.page = f[3].toInt();
    r.kind = Kind(f[4].toInt());
    // A "refused" verdict leaves both skipped and accepted false.
    r.skipped = f[5] == QStringLiteral("skipped");
    r.accepted = f[5] == QStringLiteral("accepted");
    r.why = f[6];
    r.ownFontKept = f[7] == QStringLiteral("own-font");
    // mid(8) drops the 8-character "standin:" prefix; the same length fits "outside:" below, and
    // 14 fits "missing-fonts:".
    r.standInChars = f[8].mid(8);
    r.standInFonts = f[9].split(QLatin1Char(','), Qt::SkipEmptyParts);
    r.ownListed = f[10] == QStringLiteral("listed");
    r.newListedFonts = f[11].split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Any value but "-" means the block was justified: "JUSTIFY-LOST" gives wasJustified true and
    // stillJustified false.
    r.wasJustified = f[12] != QStringLiteral("-");
    r.stillJustified = f[12] == QStringLiteral("justified");
    r.hasAxis = f[13] != QStringLiteral("-");
    r.onAxis = f[13] == QStringLiteral("on-axis");
    r.axisOffset = f[14].toDouble();
    r.pixelsOutside = f[15].mid(8).toInt();
    // On "-" cellsKept stays empty, so non-cell edits are left out of the cells goal's
    // denominator.
    if (f[16] != QStringLiteral("-"))
        r.cellsKept = f[16] == QStringLiteral("cells-kept");
    r.textOk = f[17] == QStringLiteral("text-ok");
    r.textUnread = f[17] == QStringLiteral("text-unread");
    r.missingFontObjects = f[18].mid(14).toInt();
    // SkipEmptyParts turns an empty field into an empty list rather than one empty string, which
    // keeps the messages count at zero.
    r.messages = f[19].split(QStringLiteral(" | "), Qt::SkipEmptyParts);
    if (f.size() > 20 && f[20].startsWith(QStringLiteral("moved:"))) {
        // "moved:3/5000" gives movedPixels 3 and movedArea 5000; the area's section is taken on
        // the whole field, since the prefix holds no slash.
        r.movedPixels = f[20].mid(6).section(QLatin1Char('/'), 0, 0).toInt();
        r.movedArea = f[20].section(QLatin1Char('/'), 1, 1).toInt();
    }
    return r;
}

namespace {

struct Figures {
    int edits = 0, accepted = 0, sameObject = 0, ownKept = 0, ownListed = 0, justifiedOf = 0, justified = 0, axisOf = 0, axis = 0;
    int outsideSame = 0, textOf = 0, textOk = 0, messages = 0, missing = 0, cellsOf = 0, cells = 0;
    QString standIns;
    QSet<QString> pagesWithMessages;

    void add(const Record& r)
    {
        // Refused edits count here and nowhere else, so every other counter is out of accepted
        // edits.
        ++edits;
        if (!r.accepted)
            return;
        ++accepted;
        // Only a reason of exactly "own font" counts as the font reused.
        sameObject += r.why == QStringLiteral("own font");
        ownKept += r.ownFontKept;
        ownListed += r.ownListed;
        for (QChar c : r.standInChars)
            if (!standIns.contains(c))
                standIns += c;
        justifiedOf += r.wasJustified;
        justified += r.wasJustified && r.stillJustified;
        axisOf += r.hasAxis;
        axis += r.hasAxis && r.onAxis;
        // Needs both no pixel changed outside and moved content kept; a record with no movedPixels
        // passes movedKept.
        outsideSame += r.pixelsOutside == 0 && r.movedKept();
        // Edits whose text could not be read are left out, so the text figure is over those read.
        textOf += !r.textUnread;
        textOk += r.textOk;
        messages += !r.messages.isEmpty();
        if (!r.messages.isEmpty())
            pagesWithMessages.insert(r.file + QLatin1Char('#') + QString::number(r.page));
        missing += r.missingFontObjects;
        cellsOf += r.cellsKept.has_value();
        cells += r.cellsKept.value_or(false);
    }
};

QString pct(int n, int of)
{
    // Truncates: 19 of 20 gives "95% 19/20", 2 of 3 gives "66% 2/3"; a zero denominator gives "-".
    return of > 0 ? QStringLiteral("%1% %2/%3").arg(int(100.0 * n / of)).arg(n).arg(of) : QStringLiteral("-");
}

void printTable(const QString& title, const QList<QPair<QString, Figures>>& rows)
{
    // Header and row formats share their widths, which is why names are cut to 26 characters
    // below.
    std::printf("\n%-26s %6s %-15s %-15s %-15s %-15s %-13s %-13s %-15s %-15s %5s %5s %-11s %s\n", qPrintable(title), "edits",
                "accepted", "font reused", "own font kept", "font listed", "justified", "on axis", "outside same", "text as expected",
                "msgs", "miss", "cells kept", "stand-in chars");
    for (const auto& [name, f] : rows)
        std::printf("%-26s %6d %-15s %-15s %-15s %-15s %-13s %-13s %-15s %-15s %5d %5d %-11s %s\n", qPrintable(name.left(26)), f.edits,
                    qPrintable(pct(f.accepted, f.edits)), qPrintable(pct(f.sameObject, f.accepted)),
                    qPrintable(pct(f.ownKept, f.accepted)),
                    qPrintable(pct(f.ownListed, f.accepted)), qPrintable(pct(f.justified, f.justifiedOf)),
                    qPrintable(pct(f.axis, f.axisOf)), qPrintable(pct(f.outsideSame, f.accepted)),
                    qPrintable(pct(f.textOk, f.textOf)), f.messages, f.missing, qPrintable(pct(f.cells, f.cellsOf)),
                    qPrintable(f.standIns));
}

} // namespace

void printSummary(const QList<Record>& records)
{
    QMap<int, Figures> byKind;
    QMap<QString, Figures> byProducer;
    Figures all;
    QSet<QString> pages, producers;
    int skipped = 0;
    QMap<QString, int> refusals;
    for (const Record& r : records) {
        // Skipped records still add their page and producer, so the page count includes pages with
        // nothing to edit.
        pages.insert(r.file + QLatin1Char('#') + QString::number(r.page));
        producers.insert(r.producer);
        if (r.skipped) {
            ++skipped;
            continue;
        }
        byKind[int(r.kind)].add(r);
        byProducer[r.producer].add(r);
        all.add(r);
        if (!r.accepted)
            ++refusals[kindName(r.kind) + QStringLiteral(": ") + r.why.left(90)];
    }
    std::printf("\nedit sweep: %lld pages from %lld producers, %d edits (%d pages with nothing to edit)\n",
                qlonglong(pages.size()), qlonglong(producers.size()), all.edits, skipped);
    for (auto it = refusals.cbegin(); it != refusals.cend(); ++it)
        std::printf("  refused %4d  %s\n", it.value(), qPrintable(it.key()));
    QList<QPair<QString, Figures>> kindRows, producerRows;
    // Rows follow kKinds order rather than the map's enum order; kinds with no records get no row.
    for (Kind k : kKinds)
        if (byKind.contains(int(k)))
            kindRows.append({kindName(k), byKind[int(k)]});
    kindRows.append({QStringLiteral("all"), all});
    for (auto it = byProducer.cbegin(); it != byProducer.cend(); ++it)
        producerRows.append({it.key(), it.value()});
    printTable(QStringLiteral("kind of edit"), kindRows);
    printTable(QStringLiteral("producer"), producerRows);

    // The goals, each with its verdict.
    std::printf("\ngoals\n");
    auto goal = [](const QString& what, bool met, const QString& figure) {
        std::printf("  %-4s %-58s %s\n", met ? "met" : "MISS", qPrintable(what), qPrintable(figure));
    };
    // The four edits of every page and the cell of every table, together.
    int named = 0, namedAccepted = 0;
    // cellWord and axis edits are left out of this combined goal.
    for (Kind k : {Kind::same, Kind::twoNew, Kind::longer, Kind::deleted, Kind::cell})
        if (byKind.contains(int(k))) {
            named += byKind[int(k)].edits;
            namedAccepted += byKind[int(k)].accepted;
        }
    // With no such edits, 0 >= 0 holds and the goal shows met with "-".
    goal(QStringLiteral("four edits a page and a cell a table: accepted >= 95%"), namedAccepted >= 0.95 * named,
         pct(namedAccepted, named));
    for (const auto& [name, f] : std::as_const(kindRows)) {
        if (name == QStringLiteral("all"))
            continue;
        // A whole word added to a ruled cell mostly has no room there: its refusal is the right answer, so only
        // what is accepted is judged.
        if (name != kindName(Kind::cellWord))
            goal(QStringLiteral("%1: accepted >= 95%").arg(name), f.accepted >= 0.95 * f.edits, pct(f.accepted, f.edits));
        // Judged over accepted edits only; a kind with none accepted meets it trivially.
        goal(QStringLiteral("%1: own font kept >= 95%").arg(name), f.ownKept >= 0.95 * f.accepted, pct(f.ownKept, f.accepted));
    }
    goal(QStringLiteral("justified stays justified >= 90%"), all.justified >= 0.9 * all.justifiedOf, pct(all.justified, all.justifiedOf));
    // Equality: a single CELLS-MOVED record misses the goal.
    goal(QStringLiteral("tables keep every other cell in place"), all.cells == all.cellsOf, pct(all.cells, all.cellsOf));
    goal(QStringLiteral("pages with new poppler/qpdf messages: 0"), all.pagesWithMessages.isEmpty(),
         QString::number(all.pagesWithMessages.size()));
    goal(QStringLiteral("text objects naming missing fonts: 0"), all.missing == 0, QString::number(all.missing));
    std::printf("  (no goal) centred/right lines on their axis %s; pixels unchanged outside %s; text as expected %s\n",
                qPrintable(pct(all.axis, all.axisOf)), qPrintable(pct(all.outsideSame, all.accepted)),
                qPrintable(pct(all.textOk, all.textOf)));
    // Runs over every record, skipped and refused included, unlike the figures above.
    int moved = 0, movedSame = 0;
    for (const Record& r : records)
        if (r.movedPixels) {
            ++moved;
            movedSame += r.movedKept();
        }
    std::printf("  (no goal) content below moved down for lines gained: %d edits, its pixels as before once shifted (all but 1 in 1000) %s\n", moved,
                qPrintable(pct(movedSame, moved)));
}

} // namespace sweep
