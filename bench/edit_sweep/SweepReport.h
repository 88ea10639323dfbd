#pragma once

// One judged edit of the sweep, as a line of text (so parts of the sweep can run in other processes), and
// the figures over all of them.

#include "SweepPlan.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace sweep {

struct Record {
    QString file, producer;
    int page = 0;
    Kind kind = Kind::same;
    bool skipped = false; // the page offered nothing to edit
    bool accepted = false;
    QString why; // refused: the reason; accepted: own font or the stand-in
    bool ownFontKept = false; // every character the block's font has is still drawn in it
    QString standInChars;
    QStringList standInFonts;
    bool ownListed = false; // pdffonts still lists the block's font on the page
    QStringList newListedFonts;
    bool wasJustified = false, stillJustified = false;
    bool hasAxis = false, onAxis = false;
    double axisOffset = 0;
    int pixelsOutside = 0;
    std::optional<bool> cellsKept;
    bool textOk = false, textUnread = false;
    QStringList messages; // qpdf and poppler messages the edit brought
    int missingFontObjects = 0;

    QString line() const;
    static std::optional<Record> parse(const QString& line);
};

void printSummary(const QList<Record>& records);

} // namespace sweep
