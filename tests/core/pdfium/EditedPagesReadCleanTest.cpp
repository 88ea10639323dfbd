// Retyping on real pages of producers whose content the engine rewrites badly when left to itself (ReportLab's
// text objects that only choose a font, cairo's headings in a font of their own, Chromium's marked sequences
// ending outside their groups), judged by other readers: qpdf accepts the file, poppler reads the page
// without a message (no font the resources lack, no sequence end without its beginning), the new words are
// there, and the application's own guard finds nothing changed outside the edit.

#include "EditFixtures.h"

#include "core/pdfium/EditFidelity.h"
#include "platform/pdf/document/Document.h"
#include "support/TestFiles.h"

#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::core;
using namespace vmk::editest;

namespace {

// A page of the edit sweep's corpus, one kind of page from each producer.
QByteArray sweepPage(const QString& name)
{
    return test::readFile(test::dataPath(QStringLiteral("../../bench/data/edit-sweep/") + name));
}

struct Case {
    const char* file;
    int page;
    const char* from;
    const char* to;
};

} // namespace

TEST(EditedPagesReadClean, OtherReadersOpenTheSavedPageWithoutAMessage)
{
    const Case cases[] = {
        {"reportlab.pdf", 0, "Printer to now", "Pritner to now"},     // a font chosen by an empty text object
        {"cairo.pdf", 1, "Notes on the", "Notes notes on the"},      // the heading's font, used by it alone
        {"chromium.pdf", 1, "Pattern just just", "Pattern jsut just"}, // a sequence ended after its groups
        {"chromium.pdf", 0, "Year some figure", "Yaer some figure"},  // the same, on a page with a table
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.page + 1));
        const QByteArray original = sweepPage(QString::fromLatin1(c.file));
        ASSERT_FALSE(original.isEmpty());
        VMK_OPEN_SESSION_OR_SKIP(session, original);
        const auto model = session->model(c.page);
        ASSERT_TRUE(model);
        const QString from = QString::fromLatin1(c.from), to = QString::fromLatin1(c.to);
        const auto block = std::find_if(model->blocks.begin(), model->blocks.end(),
                                        [&](const EditableTextBlock& b) { return b.text.contains(from); });
        ASSERT_NE(block, model->blocks.end());
        const auto result = session->replaceText(*block, QString(block->text).replace(from, to), c.page);
        ASSERT_TRUE(result) << result.error().message().toStdString();
        const auto saved = session->save();
        ASSERT_TRUE(saved) << saved.error().message().toStdString();

        EXPECT_TRUE(qpdfAccepts(saved.value()));
        QTemporaryDir dir;
        const QString path = test::writeFile(dir, QStringLiteral("saved.pdf"), saved.value());
        const QString page = QString::number(c.page + 1);
        const test::CommandResult text = test::runCommand(
            QStringLiteral("pdftotext"), {QStringLiteral("-f"), page, QStringLiteral("-l"), page, path, QStringLiteral("-")});
        EXPECT_TRUE(text.err.isEmpty()) << text.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(text.out).simplified().contains(to)) << text.out.toStdString();

        const qreal m = std::max(2.0, 0.3 * block->fontSize);
        const QList<QRectF> regions{block->bounds.adjusted(-m, -m, m, m), result->newBounds.adjusted(-m, -m, m, m)};
        const auto before = pdf::Document::fromData(original), after = pdf::Document::fromData(saved.value());
        ASSERT_TRUE(before && after);
        EXPECT_TRUE(fidelity::comparePages(before.value()->page(c.page), after.value()->page(c.page), regions).intact);
    }
}
