/*
 * Gathers second opinions on one page of a written PDF: poppler's pdftoppm, pdftotext and
 * pdffonts, qpdf's --check, and a count of Tf operators naming fonts the page's resources lack,
 * found by parsing qpdf's uncompressed QDF rewrite. It also reads the page's text objects back
 * through a PDFium edit session and groups them into drawn lines by baseline. Every external tool
 * goes through run, and foldText and baseFont normalise tool output so it can be compared with the
 * engine's text. toolView writes its scratch files under the caller's prefix and removes them
 * after reading; textObjects feeds linesOf, which drawnRegion and blockLines use.
 */
#include "SweepChecks.h"

#include "core/pdfium/EditFidelity.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace vmk;

namespace sweep {

// Waits up to 120000 ms (two minutes). On timeout the process is killed, err gets a "did not
// finish" message, exitCode is left as the caller set it, and the result is empty. Output and
// error are read only after the process has finished.
QString run(const QString& program, const QStringList& args, QString* err, int* exitCode)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        // Waits again after the kill so the process has ended before p is destroyed.
        p.waitForFinished();
        if (err)
            *err = program + QStringLiteral(" did not finish");
        return {};
    }
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Trimming can leave lines that held only whitespace empty, so empties are removed a second time.
// Duplicates keep their first place: "a\n  \n a \nb" gives ["a", "b"].
QStringList messageLines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& l : lines)
        l = l.trimmed();
    lines.removeAll(QString());
    lines.removeDuplicates();
    return lines;
}

// NFKC turns compatibility forms such as the ligature "ﬁ" into "fi", and runs of whitespace become
// one space, so text written in different ways compares equal.
QString foldText(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(text).normalized(QString::NormalizationForm_KC).replace(space, QStringLiteral(" ")).trimmed();
}

QString baseFont(const QString& name)
{
    // Only a leading six-capital tag with its plus sign is removed: "ABCDEF+Helvetica" becomes
    // "Helvetica", and a name without a tag is returned unchanged.
    static const QRegularExpression tag(QStringLiteral("^[A-Z]{6}\\+"));
    return QString(name).remove(tag);
}

namespace {

// The objects of a file written by `qpdf --qdf --object-streams=disable` (uncompressed, one object a block).
struct QdfFile {
    // Object number to body: the text after "N 0 obj\n" up to the last "endobj". Only generation-0
    // headers are recognised.
    QHash<int, QByteArray> objects;
    QList<int> pages; // in page order

    explicit QdfFile(const QByteArray& text)
    {
        static const QRegularExpression start(QStringLiteral("(?m)^(\\d+) 0 obj\\n"));
        // Latin-1 maps each byte to one character, so regex offsets in all are also byte offsets
        // into text.
        const QString all = QString::fromLatin1(text);
        QList<QPair<int, qsizetype>> starts;
        for (auto it = start.globalMatch(all); it.hasNext();) {
            const auto m = it.next();
            starts.append({m.captured(1).toInt(), m.capturedEnd()});
        }
        for (qsizetype i = 0; i < starts.size(); ++i) {
            // The slice runs to the end of the next object's header; the truncate at the last
            // "endobj" cuts that header off again.
            const qsizetype end = i + 1 < starts.size() ? starts[i + 1].second : text.size();
            QByteArray body = text.mid(starts[i].second, end - starts[i].second);
            body.truncate(body.lastIndexOf("endobj"));
            objects.insert(starts[i].first, body);
            // The lookahead keeps /Pages, and other names beginning with Page, from counting as a
            // page.
            static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s\\w])"));
            // Only the dictionary is tested, so a stream whose bytes contain "/Type /Page" is not
            // taken for a page.
            if (page.match(QString::fromLatin1(dictPart(body))).hasMatch())
                pages.append(starts[i].first);
        }
    }
    static QByteArray dictPart(const QByteArray& body)
    {
        const qsizetype s = body.indexOf("\nstream\n");
        return s < 0 ? body : body.left(s);
    }
    // The 8 skips the "\nstream\n" marker: a body of "<<…>>\nstream\nBT ET\nendstream" yields "BT
    // ET\n". A body without a stream yields an empty result.
    static QByteArray streamPart(const QByteArray& body)
    {
        const qsizetype s = body.indexOf("\nstream\n");
        if (s < 0)
            return {};
        const qsizetype e = body.lastIndexOf("endstream");
        return body.mid(s + 8, (e < 0 ? body.size() : e) - s - 8);
    }
    // The value after /Key in a dictionary's text: a reference's object body or an inline dictionary.
    QByteArray valueOf(const QByteArray& dict, const char* key) const
    {
        // The lookahead stops /Font from matching /FontFile or /Font#20x. The first match anywhere
        // in the text is taken.
        const QRegularExpression re(QStringLiteral("/%1(?![\\w#])\\s*").arg(QLatin1String(key)));
        const QString s = QString::fromLatin1(dict);
        const auto m = re.match(s);
        if (!m.hasMatch())
            return {};
        qsizetype at = m.capturedEnd();
        static const QRegularExpression ref(QStringLiteral("^(\\d+) 0 R"));
        // A reference is only looked for in the 20 characters after the key; an unknown object
        // number gives an empty dictionary.
        const auto r = ref.match(s.mid(at, 20));
        if (r.hasMatch())
            return dictPart(objects.value(r.captured(1).toInt()));
        if (s.mid(at, 2) == QStringLiteral("<<")) { // balanced
            int depth = 0;
            // Counts << and >> pairs so that nested dictionaries stay inside the returned span.
            // For example, "/Resources << /Font << /F1 5 0 R >> >>" returns the whole outer << …
            // >>.
            for (qsizetype i = at; i + 1 < s.size(); ++i) {
                if (s[i] == QLatin1Char('<') && s[i + 1] == QLatin1Char('<'))
                    ++depth, ++i;
                else if (s[i] == QLatin1Char('>') && s[i + 1] == QLatin1Char('>')) {
                    // Steps over the second '>' so that ">>>" is not counted twice.
                    ++i;
                    if (--depth == 0)
                        return dict.mid(at, i + 1 - at);
                }
            }
        }
        // Names, arrays, numbers and unbalanced dictionaries all give an empty result.
        return {};
    }
};

} // namespace

// Text objects (BT ... ET) of the page's content whose Tf names a font the page's resources lack.
static int missingFontObjects(const QString& file, int pageIndex, const QString& scratch)
{
    // The exit status is not checked: if qpdf writes nothing, the open below fails and the count
    // is 0. The scratch file is deleted once it has been read.
    run(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), file, scratch});
    QFile f(scratch);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QdfFile qdf(f.readAll());
    f.close();
    QFile::remove(scratch);
    if (pageIndex >= qdf.pages.size())
        return 0;
    QByteArray page = QdfFile::dictPart(qdf.objects.value(qdf.pages[pageIndex]));
    QByteArray resources = qdf.valueOf(page, "Resources");
    // Resources may be inherited, so the walk climbs at most 32 Parent links and stops at the
    // first ancestor that has them. page is overwritten while climbing.
    for (int up = 0; resources.isEmpty() && up < 32; ++up) { // inherited from the page tree
        page = qdf.valueOf(page, "Parent");
        if (page.isEmpty())
            break;
        resources = qdf.valueOf(page, "Resources");
    }
    // If no Font dictionary is found, names stays empty and every Tf on the page counts as
    // missing.
    const QString fontDict = QString::fromLatin1(qdf.valueOf(resources, "Font"));
    QSet<QString> names;
    // Keeps keys whose value is a reference or an inline dictionary, e.g. "/F1 5 0 R" adds "F1".
    static const QRegularExpression entry(QStringLiteral("/([^\\s/<>\\[\\]()]+)\\s+(?:\\d+ 0 R|<<)"));
    for (auto it = entry.globalMatch(fontDict); it.hasNext();)
        names.insert(it.next().captured(1));
    // The content: one stream or an array of them.
    QByteArray content;
    // The page dictionary is read again because the resource walk may have replaced page with an
    // ancestor.
    const QString dict = QString::fromLatin1(QdfFile::dictPart(qdf.objects.value(qdf.pages[pageIndex])));
    static const QRegularExpression contents(QStringLiteral("/Contents\\s*(\\[[^\\]]*\\]|\\d+ 0 R)"));
    static const QRegularExpression ref(QStringLiteral("(\\d+) 0 R"));
    const auto cm = contents.match(dict);
    if (cm.hasMatch())
        for (auto it = ref.globalMatch(cm.captured(1)); it.hasNext();)
            content += QdfFile::streamPart(qdf.objects.value(it.next().captured(1).toInt())) + '\n';
    static const QRegularExpression tf(QStringLiteral("/([^\\s/<>\\[\\]()]+)\\s+[-+\\d.]+\\s+Tf\\b"));
    int missing = 0;
    const QString text = QString::fromLatin1(content);
    for (auto it = tf.globalMatch(text); it.hasNext();)
        missing += !names.contains(it.next().captured(1));
    return missing;
}

ToolView toolView(const QString& file, int pageIndex, const QString& prefix)
{
    ToolView v;
    // pageIndex is zero-based and the tools number pages from 1.
    const QString pageArg = QString::number(pageIndex + 1);
    QString err;
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-cropbox"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"),
                                     pageArg, QStringLiteral("-l"), pageArg, QStringLiteral("-singlefile"), QStringLiteral("-png"),
                                     file, prefix},
        &err);
    v.messages += messageLines(err);
    // -singlefile makes pdftoppm write exactly prefix.png. A failed render leaves pixels as a null
    // image.
    v.pixels = QImage(prefix + QStringLiteral(".png"));
    QFile::remove(prefix + QStringLiteral(".png"));
    v.text = foldText(run(QStringLiteral("pdftotext"),
                          {QStringLiteral("-f"), pageArg, QStringLiteral("-l"), pageArg, file, QStringLiteral("-")}, &err));
    v.messages += messageLines(err);
    // No err is passed here, so this run adds nothing to messages.
    v.layoutText = foldText(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), pageArg,
                                                              QStringLiteral("-l"), pageArg, file, QStringLiteral("-")}));
    const QString fonts = run(QStringLiteral("pdffonts"), {QStringLiteral("-f"), pageArg, QStringLiteral("-l"), pageArg, file}, &err);
    v.messages += messageLines(err);
    const QStringList rows = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first two rows of pdffonts output are its header and dashed rule. The name is the first
    // whitespace-separated field.
    for (qsizetype i = 2; i < rows.size(); ++i)
        v.fonts.append(baseFont(rows[i].section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty)));
    int code = 0;
    const QString check = run(QStringLiteral("qpdf"), {QStringLiteral("--check"), file}, &err, &code);
    for (const QString& line : messageLines(check + QLatin1Char('\n') + err))
        if (line.contains(QStringLiteral("WARNING"), Qt::CaseInsensitive) || line.contains(QStringLiteral("error"), Qt::CaseInsensitive))
            v.messages.append(QStringLiteral("qpdf: ") + line);
    // qpdf exits with 3 when it found only warnings; those were already gathered line by line
    // above.
    if (code != 0 && code != 3)
        v.messages.append(QStringLiteral("qpdf --check exited %1").arg(code));
    v.messages.removeDuplicates();
    v.missingFontObjects = missingFontObjects(file, pageIndex, prefix + QStringLiteral(".qdf"));
    return v;
}

QList<QRect> popplerPixels(const pdf::PagePtr& page, const QList<QRectF>& rects)
{
    // 100/72 turns points into pixels at pdftoppm's 100 dpi: a 612 pt wide page maps to 850 px.
    return core::fidelity::pixelRegions(page, rects, 100.0 / 72.0);
}

namespace {

// bounds is the object's ink box, baseline the vertical translation of its matrix, and setLeft and
// setRight its glyphs' origin and advance extent.
struct Obj {
    QString text, font;
    QRectF bounds;
    qreal baseline;
    qreal setLeft, setRight;
};

QList<Obj> textObjects(core::PDFEditSession& session, int pageIndex, const QList<core::FPDF_PAGEOBJECT>* only)
{
    QList<Obj> out;
    const core::PDFiumAPI* api = session.api();
    auto pg = session.page(pageIndex);
    if (!pg)
        return out;
    core::FPDF_TEXTPAGE textPage = api->FPDFText_LoadPage(pg.value());
    QList<core::FPDF_PAGEOBJECT> objects;
    if (only)
        objects = *only;
    else
        for (int i = 0, n = api->FPDFPage_CountObjects(pg.value()); i < n; ++i) {
            core::FPDF_PAGEOBJECT o = api->FPDFPage_GetObject(pg.value(), i);
            // Type 1 is the text object type.
            if (api->FPDFPageObj_GetType(o) == 1) // text
                objects.append(o);
        }
    // Each object's set extent: its glyphs' origins and advances (a blank glyph does not count).
    QHash<core::FPDF_PAGEOBJECT, std::pair<qreal, qreal>> set;
    for (int i = 0, n = api->FPDFText_CountChars(textPage); i < n; ++i) {
        core::FPDF_PAGEOBJECT o = api->FPDFText_GetTextObject(textPage, i);
        const unsigned c = api->FPDFText_GetUnicode(textPage, i);
        // Skips characters with no object, control characters, spaces, no-break spaces and
        // characters PDFium generated, so trailing blanks do not stretch an object's set extent.
        if (!o || c <= 0x20 || c == 0xA0 || api->FPDFText_IsGenerated(textPage, i))
            continue;
        double x = 0, y = 0;
        api->FPDFText_GetCharOrigin(textPage, i, &x, &y);
        float size = 0, advance = 0;
        core::FS_MATRIX m{};
        api->FPDFTextObj_GetFontSize(o, &size);
        api->FPDFPageObj_GetMatrix(o, &m);
        if (!api->FPDFFont_GetGlyphWidth(api->FPDFTextObj_GetFont(o), c, size, &advance))
            continue;
        // The advance at font size is scaled by the matrix's horizontal scale: a width of 5 under
        // a = 2, b = 0 ends 10 past the origin.
        const qreal end = x + advance * std::hypot(m.a, m.b);
        auto it = set.find(o);
        if (it == set.end())
            set.insert(o, {x, end});
        else
            *it = {std::min(it->first, x), std::max(it->second, end)};
    }
    for (core::FPDF_PAGEOBJECT o : objects) {
        float l = 0, b = 0, r = 0, t = 0;
        api->FPDFPageObj_GetBounds(o, &l, &b, &r, &t);
        core::FS_MATRIX m{};
        api->FPDFPageObj_GetMatrix(o, &m);
        // An object with no glyph counted above falls back to its ink left and right.
        const auto extent = set.value(o, {l, r});
        out.append({session.text(o, textPage), baseFont(session.fontInfo(api->FPDFTextObj_GetFont(o)).name),
                    QRectF(l, b, r - l, t - b), m.f, extent.first, extent.second});
    }
    api->FPDFText_ClosePage(textPage);
    return out;
}

QList<DrawnLine> linesOf(QList<Obj> objects, qreal fontSize)
{
    std::sort(objects.begin(), objects.end(), [](const Obj& a, const Obj& b) {
        // Baselines more than 0.5 apart sort top first (a larger y in page space); closer ones
        // sort left to right.
        return std::fabs(a.baseline - b.baseline) > 0.5 ? a.baseline > b.baseline : a.bounds.left() < b.bounds.left();
    });
    QList<DrawnLine> lines;
    for (const Obj& o : objects) {
        if (o.text.trimmed().isEmpty())
            continue;
        // A new line starts when an object's baseline is more than 0.3 × fontSize from the
        // baseline of the line's first object: at fontSize 10, more than 3.
        if (lines.isEmpty() || std::fabs(lines.last().baseline - o.baseline) > 0.3 * fontSize)
            lines.append({o.baseline, o.bounds.left(), o.bounds.right(), o.setLeft, o.setRight, {}});
        DrawnLine& l = lines.last();
        l.left = std::min(l.left, o.bounds.left());
        l.right = std::max(l.right, o.bounds.right());
        l.setLeft = std::min(l.setLeft, o.setLeft);
        l.setRight = std::max(l.setRight, o.setRight);
        // Texts are joined with nothing between them, so any spaces come from the objects' own
        // texts.
        l.text += o.text;
    }
    return lines;
}

} // namespace

DrawnRegion drawnRegion(core::PDFEditSession& session, int pageIndex, const QRectF& region, qreal fontSize)
{
    DrawnRegion out;
    QList<Obj> inside;
    // An object belongs to the region when the centre of its bounds lies inside it. textByFont is
    // filled in page object order, not in line order.
    for (const Obj& o : textObjects(session, pageIndex, nullptr))
        if (region.contains(o.bounds.center())) {
            inside.append(o);
            out.textByFont[o.font] += o.text;
        }
    out.lines = linesOf(inside, fontSize);
    return out;
}

QList<DrawnLine> blockLines(core::PDFEditSession& session, int pageIndex, const core::EditableTextBlock& block)
{
    return linesOf(textObjects(session, pageIndex, &block.objects), block.fontSize);
}

QSet<QChar> pageCharacters(core::PDFEditSession& session, int pageIndex, const QString& fontBase)
{
    QSet<QChar> out;
    // Fonts are matched by exact base name.
    for (const Obj& o : textObjects(session, pageIndex, nullptr))
        if (o.font == fontBase)
            for (QChar c : o.text)
                out.insert(c);
    return out;
}

} // namespace sweep
