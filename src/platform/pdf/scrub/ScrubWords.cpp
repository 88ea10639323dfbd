/*
 * Builds one case-insensitive, whole-word pattern from a list of words, then uses it to strip
 * matches from plain text or from XML, or to test raw bytes for them. For XML, only character data
 * and quoted attribute values are touched. For bytes, Latin-1 and UTF-16 decodings are tried, and
 * the text that a content stream's strings show is also checked. A pattern that is invalid or was
 * built from no words is refused by usable(), so every user returns the input unchanged, or false.
 */
#include "platform/pdf/scrub/ScrubWords.h"
#include "platform/pdf/scrub/RedactionScrub.h"

#include <QStringDecoder>

#include <algorithm>

namespace vmk::pdf {

namespace detail {

// Empty words are skipped, each word is escaped so its characters match literally, and duplicates
// are removed after escaping.
QRegularExpression wordPattern(const QStringList& words)
{
    QStringList sorted;
    for (const QString& w : words)
        if (!w.isEmpty())
            sorted.append(QRegularExpression::escape(w));
    sorted.removeDuplicates();
    // Longer words first, so that a word is not cut short by one of its own beginnings.
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // The lookarounds require that no letter, digit or underscore touches a match on either side,
    // so Art does not match inside Artist.
    return QRegularExpression(QStringLiteral("(?<![\\p{L}\\p{N}_])(?:%1)(?![\\p{L}\\p{N}_])").arg(sorted.join(u'|')),
                              QRegularExpression::CaseInsensitiveOption
                                  | QRegularExpression::UseUnicodePropertiesOption);
}

namespace {

bool usable(const QRegularExpression& pattern)
{
    // With no non-empty words, the join is empty and the pattern holds "(?:)", which would match
    // everywhere; that pattern is refused here.
    return pattern.isValid() && !pattern.pattern().contains(QLatin1String("(?:)"));
}

} // namespace

QString removeMatches(const QString& text, const QRegularExpression& pattern, bool tidy)
{
    if (!usable(pattern))
        return text;
    QString out = text;
    // Every match is replaced by nothing; untouched text, or text when tidy is off, is returned
    // without any folding.
    out.replace(pattern, QString());
    if (out == text || !tidy)
        return out;
    static const QRegularExpression spaces(QStringLiteral("[ \\t]{2,}"));
    static const QRegularExpression spaceBeforeMark(QStringLiteral(" +([,.;:!?)])"));
    out.replace(spaces, QStringLiteral(" "));
    // Example: "Call Smith, today" without Smith becomes "Call , today", and the space before the
    // comma is then dropped, giving "Call, today".
    out.replace(spaceBeforeMark, QStringLiteral("\\1"));
    return out.trimmed();
}

// A small state machine over the characters: text outside tags and inside quoted attribute values
// is gathered into runs and cleaned without tidying, while everything else between < and >
// (element names, =, comments, declarations) is copied as it stands. Example: <a
// title="Smith">Smith Jones</a> becomes <a title=""> Jones</a>.
QString removeMatchesFromXml(const QString& xml, const QRegularExpression& pattern)
{
    QString out;
    out.reserve(xml.size());
    QString run;
    bool inTag = false;
    QChar quote;
    auto flush = [&] {
        out += removeMatches(run, pattern, false);
        run.clear();
    };
    for (QChar ch : xml) {
        if (!inTag) {
            if (ch == u'<') {
                flush();
                inTag = true;
                out += ch;
            } else {
                run += ch;
            }
        } else if (!quote.isNull()) {
            if (ch == quote) {
                flush();
                quote = QChar();
                out += ch;
            } else {
                run += ch;
            }
        } else {
            if (ch == u'"' || ch == u'\'')
                quote = ch;
            else if (ch == u'>')
                inTag = false;
            out += ch;
        }
    }
    // Text after the last tag is still in the run and is cleaned here.
    flush();
    return out;
}

bool hasWord(const QString& text)
{
    // Used to decide whether what is left of a name is worth keeping.
    return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isLetterOrNumber(); });
}

namespace {

bool decodedCarry(const QByteArray& bytes, const QRegularExpression& pattern)
{
    // Latin-1 maps each byte to one character, so plain single-byte text is found first.
    if (QString::fromLatin1(bytes).contains(pattern))
        return true;
    if (bytes.size() < 4)
        return false;
    // UTF-16 either way round, from either byte: a string's BOM may be anywhere in a stream.
    for (const QByteArray& even : {bytes, bytes.mid(1)}) {
        // Each of the two offsets is cut to an even length and decoded both big- and
        // little-endian, so UTF-16 text with no BOM is still found, whichever byte it starts on.
        const QByteArray data = even.left(even.size() & ~qsizetype(1));
        for (const auto encoding : {QStringDecoder::Utf16BE, QStringDecoder::Utf16LE}) {
            QStringDecoder decode(encoding, QStringDecoder::Flag::Stateless);
            if (QString(decode(data)).contains(pattern))
                return true;
        }
    }
    return false;
}

// The text a content stream's strings show: literal and hexadecimal strings decoded, those of one text
// array joined (kerning splits words there), others apart.
QByteArray shownText(const QByteArray& bytes)
{
    QByteArray out;
    int arrays = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        // Square brackets count text-array nesting; a closing bracket adds one space, so the
        // joined strings of an array stay apart from what follows.
        if (ch == '[') {
            ++arrays;
        } else if (ch == ']') {
            arrays = std::max(0, arrays - 1);
            out += ' ';
        } else if (ch == '(') {
            int depth = 1;
            for (++i; i < bytes.size() && depth > 0; ++i) {
                char c = bytes[i];
                if (c == '\\' && i + 1 < bytes.size()) {
                    const char e = bytes[++i];
                    if (e >= '0' && e <= '7') {
                        int value = e - '0';
                        for (int k = 0; k < 2 && i + 1 < bytes.size() && bytes[i + 1] >= '0' && bytes[i + 1] <= '7'; ++k)
                            value = value * 8 + (bytes[++i] - '0');
                        out += char(value);
                    } else {
                        out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                    }
                    continue;
                }
                depth += c == '(' ? 1 : c == ')' ? -1 : 0;
                if (depth > 0)
                    out += c;
            }
            // The inner loop has already stepped past the closing parenthesis; the outer loop's
            // ++i would skip one more byte.
            --i;
            // Example: [(Sm) -20 (ith)] TJ gives "Smith " because kerning numbers are never
            // copied, while (Sm) Tj (ith) Tj gives "Sm ith ".
            if (arrays == 0)
                out += ' ';
        } else if (ch == '<' && i + 1 < bytes.size() && bytes[i + 1] != '<') {
            const qsizetype end = bytes.indexOf('>', i);
            if (end < 0)
                break;
            out += QByteArray::fromHex(bytes.mid(i + 1, end - i - 1));
            i = end;
            if (arrays == 0)
                out += ' ';
        } else if (ch == '<') {
            // The second < of << is skipped, so it is not read as the start of a hexadecimal
            // string.
            ++i; // a dictionary's opening
        }
    }
    return out;
}

} // namespace

bool bytesCarry(const QByteArray& bytes, const QRegularExpression& pattern, bool content)
{
    if (!usable(pattern) || bytes.isEmpty())
        return false;
    // Raw decoding is skipped for content streams, whose operators and names would otherwise be
    // searched too.
    return (!content && decodedCarry(bytes, pattern)) || decodedCarry(shownText(bytes), pattern);
}

} // namespace detail

using namespace detail;

QStringList splitWords(const QString& text)
{
    // Runs of two or more letters or digits; single characters are never words. Example: "J.
    // Smith-Jones 42" gives Smith, Jones and 42.
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]{2,}"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QStringList words;
    for (auto it = word.globalMatch(text); it.hasNext();)
        words.append(it.next().captured());
    return words;
}

QString removeWords(const QString& text, const QStringList& words)
{
    // The pattern is rebuilt on every call.
    return removeMatches(text, wordPattern(words), true);
}

QString removeWordsFromXml(const QString& xml, const QStringList& words)
{
    return removeMatchesFromXml(xml, wordPattern(words));
}

} // namespace vmk::pdf
