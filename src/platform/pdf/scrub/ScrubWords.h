#pragma once

// Finding the redacted words in what a document carries: text strings, XML, and the bytes of streams.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace vmk::pdf::detail {

// Any of the words, whole and ignoring case.
QRegularExpression wordPattern(const QStringList& words);
// The text without the matches; `tidy` folds the white space they leave.
QString removeMatches(const QString& text, const QRegularExpression& pattern, bool tidy);
// The same for XML: only character data and attribute values change.
QString removeMatchesFromXml(const QString& xml, const QRegularExpression& pattern);
// Whether the text holds a letter or a digit.
bool hasWord(const QString& text);
// Whether raw bytes (a stream's decoded data, a string as stored) show one of the words to someone who
// reads them: as Latin-1 or UTF-16 text, in hexadecimal strings, or split over the strings of a text
// array as a content stream shows them. `content`: the bytes are a content stream, whose operators and
// names are no one's words; only what its strings show counts.
bool bytesCarry(const QByteArray& bytes, const QRegularExpression& pattern, bool content = false);

} // namespace vmk::pdf::detail
