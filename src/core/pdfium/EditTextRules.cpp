/*
 * Implements the edit engine's small text and geometry tests on plain strings and numbers, so none
 * of them needs a page. The trimming, word-comparison and whitespace-removal helpers all build on
 * isWhitespace and isNewline. All character work goes through UTF-32, so a character outside the
 * Basic Multilingual Plane is judged as one scalar rather than as two surrogates. The other
 * functions stand alone and keep no state.
 */
#include "core/pdfium/EditTextRules.h"

#include "platform/pdf/pages/ContentSplit.h"

#include <QChar>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vmk::core::editrules {

bool isWhitespace(char32_t c)
{
    // Category Zs takes in the no-break space U+00A0 as well as U+0020, so both count as
    // whitespace; the line and paragraph separators U+2028 and U+2029 are left to isNewline.
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isNewline(char32_t c)
{
    // U+000A to U+000D are line feed, vertical tab, form feed and carriage return; U+0085 is the
    // next-line control.
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

namespace {

template <typename Pred>
QString trimmed(const QString& s, Pred drop)
{
    // Dropping from both ends of the UTF-32 copy keeps a surrogate pair together; a string made
    // only of dropped characters ends with begin equal to end and comes back empty.
    const std::u32string u = s.toStdU32String();
    size_t begin = 0, end = u.size();
    while (begin < end && drop(u[begin]))
        ++begin;
    while (end > begin && drop(u[end - 1]))
        --end;
    return QString::fromStdU32String(u.substr(begin, end - begin));
}

} // namespace

QString trimmedWhitespace(const QString& s) { return trimmed(s, isWhitespace); }

QString trimmedWhitespaceAndNewlines(const QString& s)
{
    return trimmed(s, [](char32_t c) { return isWhitespace(c) || isNewline(c); });
}

QString removingWhitespace(const QString& s)
{
    std::u32string out;
    for (char32_t c : s.toStdU32String())
        if (!isWhitespace(c) && !isNewline(c))
            out.push_back(c);
    return QString::fromStdU32String(out);
}

bool sameWords(const QString& readBack, const QString& expected)
{
    // Splits on every run of whitespace or newlines and drops empty pieces, so "a  b\n" and "a b"
    // give the same list, while "ab" gives one word and does not match "a b".
    auto words = [](const QString& s) {
        QStringList out;
        QString word;
        for (char32_t c : s.toStdU32String()) {
            if (isWhitespace(c) || isNewline(c)) {
                if (!word.isEmpty())
                    out.append(std::exchange(word, QString()));
            } else {
                word += QString::fromStdU32String(std::u32string(1, c));
            }
        }
        if (!word.isEmpty())
            out.append(word);
        return out;
    };
    return words(readBack) == words(expected);
}

std::set<char32_t> unicodeScalarSet(const QString& s)
{
    const std::u32string u = s.toStdU32String();
    return {u.begin(), u.end()};
}

QString stripSubsetPrefix(const QString& name)
{
    // Index 6 is the seventh scalar, and the length of at least eight leaves one character after
    // the tag: "ABCDEF+Helvetica" becomes "Helvetica", while "ABCDEF+" or "abcdef+Font" come back
    // unchanged.
    const std::u32string u = name.toStdU32String();
    // A tag may be marked for the editing engine instead (see pdf::kSubsetTagMark).
    if (u.size() < 8 || (u[6] != U'+' && u[6] != char32_t(pdf::kSubsetTagMark)))
        return name;
    for (int i = 0; i < 6; ++i)
        if (u[i] < U'A' || u[i] > U'Z')
            return name;
    return QString::fromStdU32String(u.substr(7));
}

bool containsRightToLeft(const QString& s)
{
    // The first range runs from U+0590 to U+08FF and the second from U+FB1D to U+FEFF; a single
    // scalar in either makes the whole string count.
    for (char32_t c : s.toStdU32String())
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFEFF))
            return true;
    return false;
}

bool isUpright(const FS_MATRIX& m)
{
    // Each off-diagonal term may be at most 1% of its diagonal term: with a = 10, b = 0.05 passes
    // and b = 0.2 fails; when a diagonal term is near zero, its partner must be almost exactly
    // zero.
    const float a = std::fabs(m.a), b = std::fabs(m.b), c = std::fabs(m.c), d = std::fabs(m.d);
    const bool rowOk = a <= 0.01f ? b <= 0.0001f : b <= 0.01f * a;
    const bool columnOk = d <= 0.01f ? c <= 0.0001f : c <= 0.01f * d;
    // A negative a or d flips or turns the text over, which fails even when there is no skew.
    return rowOk && columnOk && m.a >= 0.0f && m.d >= 0.0f;
}

bool fitsWindows1252(const QString& s)
{
    // The codes 0x80 to 0x9F that Windows-1252 gives to printable characters instead of controls.
    static const char32_t extra[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
                                     0x0160, 0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                     0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    // Codes below 0x80 and from 0xA0 to 0xFF are the same in Windows-1252; the C1 controls U+0080
    // to U+009F are not in the table, so they fail.
    for (char32_t c : s.toStdU32String()) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            continue;
        if (std::find(std::begin(extra), std::end(extra), c) == std::end(extra))
            return false;
    }
    return true;
}

bool looksScanned(bool anyEditableBlock, float pageWidth, float pageHeight, float largestImageArea)
{
    if (anyEditableBlock)
        return false;
    // A page of zero area never looks scanned. Otherwise one image must cover more than 60%: on a
    // 612 by 792 page (484,704 square points), more than 290,822.
    const float pageArea = pageWidth * pageHeight;
    return pageArea > 0.0f && largestImageArea > 0.6f * pageArea;
}

bool wantsBold(const QString& fontName, int fontWeight)
{
    static const QRegularExpression heavy(QStringLiteral("bold|black|heavy|semibold|demi"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Weight 600 and up counts as bold. The name test matches a substring anywhere, so "demi" also
    // catches names such as Demibold.
    return fontWeight >= 600 || heavy.match(fontName).hasMatch();
}

bool wantsItalic(const QString& fontName, int fontFlags)
{
    static const QRegularExpression slanted(QStringLiteral("italic|oblique"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The value 64 is the italic flag bit of a PDF font descriptor.
    return (fontFlags & 64) != 0 || slanted.match(fontName).hasMatch();
}

QList<int> hiddenWordSpaces(const QList<std::pair<qreal, qreal>>& ink, qreal size)
{
    QList<qreal> gaps;
    for (qsizetype i = 0; i + 1 < ink.size(); ++i)
        gaps.append(ink[i + 1].first - ink[i].second);
    QList<qreal> sorted = gaps;
    std::sort(sorted.begin(), sorted.end());
    // The median gap is the usual one when there are more than two gaps, otherwise 0. At size 10
    // with gaps 0.5, 0.6, 3 and 0.5, the median is 0.6 and a gap must exceed both 1.8 and 2.1, so
    // only index 2 breaks. With gaps all 2.5, the bar is 4 and none breaks.
    const qreal usual = sorted.size() > 2 ? sorted[sorted.size() / 2] : 0;
    QList<int> breaks;
    for (qsizetype i = 0; i < gaps.size(); ++i)
        if (gaps[i] > 0.18 * size && gaps[i] > usual + 0.15 * size)
            breaks.append(int(i));
    return breaks;
}

} // namespace vmk::core::editrules
