// The edit sweep's sample pages through Qt: a QTextDocument (justified paragraphs, a table) printed by QPdfWriter.
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfWriter>
#include <QTextDocument>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Argument 1 is the JSON input, an array of page objects with title, date, paras and an
    // optional table; argument 2 is the PDF to write.
    QFile in(app.arguments().at(1));
    in.open(QIODevice::ReadOnly);
    const QJsonArray pages = QJsonDocument::fromJson(in.readAll()).array();
    QString html = QStringLiteral("<html><body style=\"font-family:'DejaVu Serif'; font-size:11pt\">");
    bool first = true;
    for (const QJsonValue& v : pages) {
        const QJsonObject p = v.toObject();
        // Every title after the first breaks the page, so each JSON entry starts a page of its
        // own.
        html += QStringLiteral("<h1 align=center style=\"font-size:16pt;%1\">%2</h1>")
                    .arg(first ? QString() : QStringLiteral("page-break-before:always"), p[QStringLiteral("title")].toString());
        first = false;
        html += QStringLiteral("<p align=right>%1</p>").arg(p[QStringLiteral("date")].toString());
        for (const QJsonValue& para : p[QStringLiteral("paras")].toArray())
            html += QStringLiteral("<p align=justify>%1</p>").arg(para.toString());
        // A table is drawn only when "table" is an array of rows, each an array of cell strings;
        // border=1 with no spacing rules every cell.
        if (p[QStringLiteral("table")].isArray()) {
            html += QStringLiteral("<table border=1 cellspacing=0 cellpadding=3>");
            for (const QJsonValue& row : p[QStringLiteral("table")].toArray()) {
                html += QStringLiteral("<tr>");
                for (const QJsonValue& c : row.toArray())
                    html += QStringLiteral("<td>%1</td>").arg(c.toString());
                html += QStringLiteral("</tr>");
            }
            html += QStringLiteral("</table>");
        }
    }
    QTextDocument doc;
    doc.setHtml(html + QStringLiteral("</body></html>"));
    QPdfWriter writer(app.arguments().at(2));
    writer.setPageSize(QPageSize(QPageSize::A4));
    // 25 mm margins on A4 leave the text area QTextDocument lays out into.
    writer.setPageMargins(QMarginsF(25, 25, 25, 25), QPageLayout::Millimeter);
    doc.print(&writer);
    return 0;
}
