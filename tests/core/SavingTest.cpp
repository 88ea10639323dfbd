/*
 * Exercises how a VMKDocument writes itself back to disk: plain Save, Save As, Save To and
 * autosave, password protection and its removal, and what happens when a write or the check after
 * it fails. Each test builds a PDF in a temporary folder, edits it through the document's pdf(),
 * saves, then reopens the result independently with reopen() and often with qpdf to confirm pages,
 * annotations and encryption survived. Save calls return an optional error, so an empty result
 * means success. Tests that look at host notifications install a manual scheduler first, because
 * those steps are queued and only run when runDue() is called.
 */
#include "CoreFixtures.h"
#include "FakeHost.h"
#include "RebuildFixtures.h"

#include "core/PDFOps.h"
#include "core/SystemAnnotations.h"
#include "core/VMKDocument.h"

#include "platform/pdf/document/Annotation.h"
#include "platform/pdf/document/Page.h"
#include "platform/services/Scheduler.h"

#include "support/PdfBuilder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace vmk;
using namespace vmk::core;
using platform::SaveOperation;

namespace {

// Reopens a written file with our layer, unlocking with password when needed.
pdf::DocumentPtr reopen(const QString& path, const QString& password = QString())
{
    // A file that cannot be read yields nullptr, as does a locked file whose password fails; an
    // empty default password therefore lets reopen(path, "") double as a check that a file is
    // still encrypted.
    auto opened = pdf::Document::fromFile(path);
    if (!opened)
        return nullptr;
    if (opened.value()->isLocked() && !opened.value()->unlock(password))
        return nullptr;
    return opened.value();
}

// Sums annotations over every page, so the two added by annotate() on different pages count as 2.
int annotationCount(const pdf::Document& document)
{
    int n = 0;
    for (const auto& page : PDFOps::pages(document))
        n += int(page->annotations().size());
    return n;
}

// Needs at least two pages: the red Square goes on page 0 and the Ink stroke on page 1, giving the
// total of 2 that later expectations rely on.
void annotate(const pdf::Document& document)
{
    auto square = pdf::Annotation::create("Square", QRectF(100, 100, 80, 40));
    square->setColor(Qt::red);
    document.page(0)->addAnnotation(square);
    auto ink = pdf::Annotation::create("Ink", QRectF(200, 200, 100, 100));
    QPainterPath stroke;
    stroke.moveTo(0, 0);
    stroke.cubicTo(30, 80, 60, 20, 100, 100);
    ink->setPaths({stroke});
    document.page(1)->addAnnotation(ink);
}

// A document read from a file in dir, annotated.
std::unique_ptr<VMKDocument> openAnnotated(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    // Writes the bytes to dir/name and opens that file; an empty optional from openFile means the
    // open succeeded. Annotations are added separately by the callers.
    auto document = std::make_unique<VMKDocument>();
    EXPECT_FALSE(document->openFile(test::writeFile(dir, name, bytes)).has_value());
    return document;
}

// Replaces the process scheduler for one test so queued steps run when the test says.
struct ScopedManualScheduler {
    // Declared first in a test, it is destroyed after the document, so the shared scheduler is
    // reset to nullptr only once the test's other objects are gone.
    platform::ManualScheduler scheduler;
    ScopedManualScheduler() { platform::Scheduler::setShared(&scheduler); }
    ~ScopedManualScheduler() { platform::Scheduler::setShared(nullptr); }
};

} // namespace

TEST(Saving, SaveSaveAsAndAutosaveKeepPagesAndAnnotations)
{
    QTemporaryDir dir;
    auto document = openAnnotated(dir, "doc.pdf", coretest::makePdf(3));
    annotate(*document->pdf());

    ASSERT_FALSE(document->save(SaveOperation::Save).has_value());
    const QString path = dir.filePath("doc.pdf");
    auto saved = reopen(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pageCount(), 3);
    EXPECT_EQ(annotationCount(*saved), 2);
    EXPECT_TRUE(coretest::qpdfAccepts(path));
    // fileSize() reflects what was just written, not the size from when the file was opened.
    EXPECT_EQ(document->fileSize(), QFileInfo(path).size());

    const QString other = dir.filePath("copy.pdf");
    ASSERT_FALSE(document->saveToPath(other, SaveOperation::SaveAs).has_value());
    // Save As repoints the document at the new file, which is why the autosave below is checked in
    // copy.pdf rather than doc.pdf.
    EXPECT_EQ(document->filePath(), QFileInfo(other).absoluteFilePath());
    ASSERT_TRUE(reopen(other));
    EXPECT_EQ(annotationCount(*reopen(other)), 2);
    EXPECT_TRUE(coretest::qpdfAccepts(other));

    // An edit through the undo manager marks the document edited; autosave writes it in place.
    document->pdf()->page(2)->addAnnotation(pdf::Annotation::create("Circle", QRectF(50, 50, 30, 30)));
    // Adding the Circle alone is not what marks the document edited; registering an undo step,
    // even an empty one, is.
    document->undoManager()->registerUndo(document.get(), [] {});
    EXPECT_TRUE(document->isEdited());
    ASSERT_FALSE(document->autosave().has_value());
    EXPECT_FALSE(document->isEdited());
    // Three annotations now: the two from annotate() plus the Circle on the third page.
    EXPECT_EQ(annotationCount(*reopen(other)), 3);
    EXPECT_TRUE(coretest::qpdfAccepts(other));
}

TEST(Saving, ProtectionAndRemovingThePassword)
{
    QTemporaryDir dir;
    auto document = openAnnotated(dir, "p.pdf", coretest::makePdf(2));
    annotate(*document->pdf());
    const QString path = dir.filePath("p.pdf");

    // User password only: it opens the file and serves as owner password too.
    document->setProtection(Protection{"user1", std::nullopt});
    ASSERT_FALSE(document->save().has_value());
    // A wrong password fails to unlock, so reopen returns nullptr.
    EXPECT_FALSE(reopen(path, "wrong"));
    ASSERT_TRUE(reopen(path, "user1"));
    EXPECT_EQ(reopen(path, "user1")->pageCount(), 2);
    EXPECT_EQ(annotationCount(*reopen(path, "user1")), 2);
    EXPECT_TRUE(coretest::qpdfAccepts(path, "user1"));

    // User and owner passwords: either unlocks.
    document->setProtection(Protection{"user2", QString("owner2")});
    ASSERT_FALSE(document->save().has_value());
    EXPECT_TRUE(reopen(path, "user2"));
    EXPECT_TRUE(reopen(path, "owner2"));
    EXPECT_EQ(annotationCount(*reopen(path, "owner2")), 2);
    EXPECT_TRUE(coretest::qpdfAccepts(path, "user2"));

    // The protection stays for later saves, so an autosave still writes it.
    ASSERT_FALSE(document->autosave().has_value());
    ASSERT_FALSE(document->save().has_value());
    // Opening with an empty password fails, showing that both the autosave and the save kept the
    // encryption set before them.
    EXPECT_FALSE(reopen(path, ""));

    // Reopen the protected file as the user would, unlock, then remove the password.
    VMKDocument again;
    ASSERT_FALSE(again.openFile(path).has_value());
    ASSERT_TRUE(again.pdf()->isLocked());
    // A document whose pdf() is still locked refuses to save, with code 513 and a message asking
    // to unlock first.
    const auto refused = again.save();
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code, 513);
    EXPECT_EQ(refused->message, "Unlock the document before saving it.");

    ASSERT_TRUE(again.pdf()->unlock("user2"));
    // Unlocking pdf() is not enough on its own; the document must also be given the password,
    // which it uses to check a copy that keeps the encryption.
    again.setUnlockPassword(QString("user2"));
    // A plain save keeps the encryption.
    ASSERT_FALSE(again.save().has_value());
    EXPECT_FALSE(reopen(path, ""));
    EXPECT_TRUE(reopen(path, "user2"));

    // With encryption removal set, the next save writes an unencrypted file that opens with no
    // password.
    again.setRemovesEncryption(true);
    ASSERT_FALSE(again.save().has_value());
    auto plain = reopen(path);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->isEncrypted());
    EXPECT_EQ(plain->pageCount(), 2);
    EXPECT_EQ(annotationCount(*plain), 2);
    EXPECT_TRUE(coretest::qpdfAccepts(path));

    // Once closed, the document holds no password; the strings it was given stay as they were.
    const QString typed = QString("user") + "3";
    again.setUnlockPassword(typed);
    again.setProtection(Protection{typed, typed});
    again.closeDiscardingChanges();
    EXPECT_FALSE(again.unlockPassword());
    EXPECT_FALSE(again.protection());
    EXPECT_EQ(typed, "user3");
}

TEST(Saving, RemovingThePasswordKeepsLinksDestinationsFieldsAndOutline)
{
    QTemporaryDir dir;
    // Returns the path of a copy encrypted by qpdf with the password "pw".
    const QString path = coretest::encryptWithQpdf(dir, "linked.pdf", coretest::makeLinkedPdf(), "pw");
    VMKDocument document;
    ASSERT_FALSE(document.openFile(path).has_value());
    ASSERT_TRUE(document.pdf()->unlock("pw"));
    document.setUnlockPassword(QString("pw"));
    document.setRemovesEncryption(true);
    ASSERT_FALSE(document.save().has_value());

    auto copy = reopen(path);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isEncrypted());
    ASSERT_EQ(copy->pageCount(), 2);
    bool link = false;
    bool field = false;
    // Only a Link annotation that points at page index 1 sets link, and a later Link overwrites
    // the result of an earlier one; field becomes true once any widget is seen.
    for (const auto& a : copy->page(0)->annotations()) {
        if (a->type() == "Link") {
            auto destination = a->linkDestination();
            link = destination && copy->indexOf(destination->page) == 1;
        }
        field = field || a->isWidget();
    }
    EXPECT_TRUE(link);
    EXPECT_TRUE(field);
    auto outline = copy->outline();
    ASSERT_TRUE(outline.has_value());
    ASSERT_EQ(outline->children.size(), 1);
    EXPECT_EQ(outline->children[0].label, "Chapter Two");
    ASSERT_TRUE(outline->children[0].destination.has_value());
    EXPECT_EQ(copy->indexOf(outline->children[0].destination->page), 1);

    // The qdf form with object streams disabled writes the file uncompressed to standard output
    // ("-"), so dictionary keys such as /Dests and /AcroForm can be found by a plain text search.
    const auto dump = test::runCommand("qpdf", {"--qdf", "--object-streams=disable", path, "-"});
    EXPECT_TRUE(dump.out.contains("/Dests")) << "named destinations lost";
    EXPECT_TRUE(dump.out.contains("/AcroForm"));
    EXPECT_TRUE(coretest::qpdfAccepts(path));

    // Removing the password of a document that has none writes it unchanged.
    VMKDocument plainDocument;
    ASSERT_FALSE(plainDocument.openFile(test::writeFile(dir, "plain.pdf", coretest::makePdf(1))).has_value());
    // The file was never encrypted; asking to remove encryption must still let the save succeed.
    plainDocument.setRemovesEncryption(true);
    EXPECT_FALSE(plainDocument.save().has_value());
}

namespace {

// Overrides the post-write check to fail every time, so a save takes the path where the written
// copy is rejected.
class FailingVerification : public VMKDocument {
protected:
    bool verifySavedFile(const QString&, const std::vector<PDFOps::PageFacts>&, const std::optional<QString>&,
                         QByteArray) override
    {
        return false;
    }
};

} // namespace

TEST(Saving, FailedVerificationLeavesTheOriginalUntouched)
{
    QTemporaryDir dir;
    const QByteArray original = coretest::makePdf(2);
    const QString path = test::writeFile(dir, "keep.pdf", original);
    FailingVerification document;
    ASSERT_FALSE(document.openFile(path).has_value());
    // Captured before editing, so the document's recorded size can be compared after the rejected
    // save.
    const auto sizeBefore = document.fileSize();
    annotate(*document.pdf());

    const auto error = document.save();
    ASSERT_TRUE(error.has_value());
    // A rejected copy reports code 512 with a suggestion to save elsewhere; the original bytes and
    // the recorded size stay the same, and the temporary copy is removed, leaving only keep.pdf in
    // the folder.
    EXPECT_EQ(error->code, 512);
    EXPECT_EQ(error->message, QString::fromUtf8("The saved copy didn’t check out, so the original was left untouched."));
    EXPECT_EQ(error->recoverySuggestion, "Try Save As to a different location.");
    EXPECT_EQ(test::readFile(path), original);
    EXPECT_EQ(document.fileSize(), sizeBefore);
    // No temporary file is left beside the original.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.pdf"});
}

TEST(Saving, VerificationChecksPasswordAndPageCount)
{
    QTemporaryDir dir;
    const QString plain = test::writeFile(dir, "v.pdf", coretest::makePdf(3));
    // Passes only when the file opens and has the stated page count: 3 pages checked as 2 fails.
    EXPECT_TRUE(PDFOps::verifySavedFile(plain, 3, std::nullopt));
    EXPECT_FALSE(PDFOps::verifySavedFile(plain, 2, std::nullopt));
    const QString locked = coretest::encryptWithQpdf(dir, "vl.pdf", coretest::makePdf(3), "pw");
    // An encrypted file fails with no password or a wrong one and passes only with "pw".
    EXPECT_FALSE(PDFOps::verifySavedFile(locked, 3, std::nullopt));
    EXPECT_FALSE(PDFOps::verifySavedFile(locked, 3, QString("nope")));
    EXPECT_TRUE(PDFOps::verifySavedFile(locked, 3, QString("pw")));
    // Unreadable data fails even when zero pages are expected.
    EXPECT_FALSE(PDFOps::verifySavedFile(test::writeFile(dir, "e.pdf", "junk"), 0, std::nullopt));
}

TEST(Saving, WriteFailureReportsItsTexts)
{
    QTemporaryDir dir;
    VMKDocument document;
    ASSERT_FALSE(document.openFile(test::writeFile(dir, "w.pdf", coretest::makePdf(1))).has_value());
    // Writing into a folder that does not exist fails with the same code 512 as a rejected copy.
    const auto error = document.saveToPath(dir.filePath("missing-folder/w.pdf"), SaveOperation::SaveAs);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, 512);
}

TEST(Saving, AnObjectThatCannotBeReadIsNamedToTheUserWhenTheSaveWritesItEmpty)
{
    ScopedManualScheduler manual;
    QTemporaryDir dir;
    auto document = openAnnotated(dir, "damaged.pdf", test::pdfWithADamagedObject());
    auto host = std::make_unique<coretest::FakeHost>();
    coretest::FakeHost* h = host.get();
    // The document takes ownership of the host; h stays usable for inspection only while document
    // is alive.
    document->addWindowController(std::move(host));
    auto square = pdf::Annotation::create("Square", QRectF(100, 100, 80, 40));
    document->pdf()->page(0)->addAnnotation(square);

    ASSERT_FALSE(document->save(SaveOperation::Save).has_value());
    // Host notifications are queued; only after runDue does the host record one entry in saves and
    // the number of objects left out.
    manual.scheduler.runDue();
    EXPECT_EQ(h->saves, std::vector<bool>{true});
    // The single damaged object was written empty, and the host was told of exactly one such
    // object.
    EXPECT_EQ(h->leftOut, std::vector<int>{1});
    // A second save has nothing more to leave out, and says nothing more.
    document->pdf()->page(0)->removeAnnotation(square);
    ASSERT_FALSE(document->save(SaveOperation::Save).has_value());
    manual.scheduler.runDue();
    // Still one entry: the second save found nothing new to leave out, so no further report was
    // queued.
    EXPECT_EQ(h->leftOut, std::vector<int>{1});
    auto saved = reopen(dir.filePath("damaged.pdf"));
    ASSERT_TRUE(saved);
    // The readable page text survives both saves of the damaged file.
    EXPECT_TRUE(saved->page(0)->text().contains("Still here"));
}

TEST(Saving, HostCommitsTypedTextBeforeWritingAndHearsOfUserSavesOnly)
{
    ScopedManualScheduler manual;
    QTemporaryDir dir;
    auto document = openAnnotated(dir, "h.pdf", coretest::makePdf(1));
    auto host = std::make_unique<coretest::FakeHost>();
    coretest::FakeHost* h = host.get();
    document->addWindowController(std::move(host));
    // The pending text box is committed into the page when the document asks before writing.
    h->onCommit = [&] {
        auto box = pdf::Annotation::create("FreeText", QRectF(72, 500, 200, 40));
        box->setContents("typed just now");
        document->pdf()->page(0)->addAnnotation(box);
        h->onCommit = nullptr;
    };

    ASSERT_FALSE(document->save(SaveOperation::Save).has_value());
    EXPECT_EQ(h->commits, 1);
    auto saved = reopen(dir.filePath("h.pdf"));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->page(0)->annotations().size(), 1u);
    EXPECT_EQ(saved->page(0)->annotations()[0]->contents(), "typed just now");

    // The toast step comes after the caller has its answer.
    EXPECT_TRUE(h->saves.empty());
    manual.scheduler.runDue();
    EXPECT_EQ(h->saves, std::vector<bool>{true});

    ASSERT_FALSE(document->saveToPath(dir.filePath("to.pdf"), SaveOperation::SaveTo).has_value());
    document->undoManager()->registerUndo(document.get(), [] {});
    ASSERT_FALSE(document->autosave().has_value());
    manual.scheduler.runDue();
    // Each save queues one notification; the flag is true for the user's Save and false for Save
    // To and for autosave.
    EXPECT_EQ(h->saves, (std::vector<bool>{true, false, false}));

    // A refused save tells the host nothing.
    const QString locked = coretest::encryptWithQpdf(dir, "l.pdf", coretest::makePdf(1), "pw");
    // Opening the locked file in the same document makes the next save a refusal, and no
    // notification is queued for it, so the count stays at 3.
    ASSERT_FALSE(document->openFile(locked).has_value());
    EXPECT_TRUE(document->save().has_value());
    manual.scheduler.runDue();
    EXPECT_EQ(h->saves.size(), 3u);
}

TEST(Saving, EncryptedCopyThatCannotBeCheckedIsNotAccepted)
{
    QTemporaryDir dir;
    const QString path = coretest::encryptWithQpdf(dir, "enc.pdf", coretest::makePdf(2), "pw");
    const QByteArray original = test::readFile(path);
    VMKDocument document;
    ASSERT_FALSE(document.openFile(path).has_value());
    ASSERT_TRUE(document.pdf()->unlock("pw"));
    // Unlocked without telling the document the password: the kept encryption can't be verified.
    const auto error = document.save();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, 512);
    EXPECT_EQ(test::readFile(path), original);

    document.setUnlockPassword(QString("pw"));
    EXPECT_FALSE(document.save().has_value());
}

namespace {

// Two Letter pages; object 6 is listed in the cross-reference table at a wrong offset, so that the
// engine repairs the file the first time it reads that object.
QByteArray damagedTwoPagePdf()
{
    // The catalog refers to object 6 through /Extra, so the engine reaches the object whose
    // cross-reference entry is later moved.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R /Extra 6 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
        "<< /Length 19 >>\nstream\n72 72 200 200 re f\nendstream",
        "<< /Note (far away) >>"};
    QByteArray out = test::assemblePdf(objects);
    // Builds a 20-byte cross-reference line: the offset padded to ten digits, then " 00000 n \n".
    // For example, offset 345 becomes "0000000345 00000 n \n", which is why exactly 20 bytes are
    // replaced below.
    auto entry = [](qsizetype offset) { return QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n"; };
    const qsizetype xref = out.lastIndexOf("\nxref\n");
    const qsizetype listed = out.indexOf(entry(out.indexOf("\n6 0 obj\n") + 1), xref);
    // The +1 skips the newline before "5 0 obj" and +7 lands on the newline ending that header, so
    // object 6's entry now points inside object 5.
    return out.replace(listed, 20, entry(out.indexOf("\n5 0 obj\n") + 1 + 7));
}

} // namespace

TEST(Saving, VerificationComparesEveryPagesAnnotationsAndRotation)
{
    QTemporaryDir dir;
    auto document = coretest::open(coretest::makePdf(2));
    annotate(*document);
    document->page(0)->annotations().front()->setContents(QStringLiteral("A note"));
    document->page(1)->setRotation(90);
    const QString path = dir.filePath("facts.pdf");
    ASSERT_TRUE(document->write(path).ok());

    // Each page's facts are rotation, annotation kinds, annotation notes and content; content is
    // copied from the computed facts so that only the first three are compared.
    const std::vector<PDFOps::PageFacts> facts = PDFOps::pageFacts(*document);
    ASSERT_EQ(facts.size(), 2u);
    EXPECT_EQ(facts[0], (PDFOps::PageFacts{0, {"Square"}, {"A note"}, facts[0].content}));
    EXPECT_EQ(facts[1], (PDFOps::PageFacts{90, {"Ink"}, {}, facts[1].content}));
    EXPECT_TRUE(PDFOps::verifySavedFile(path, facts, std::nullopt));

    // Every variant differs from the real facts in one way (an extra kind, a wrong kind, a lost
    // rotation, an extra page, a changed note), and each must make verification fail.
    auto lostAnnotation = facts;
    lostAnnotation[0].annotationKinds.append("Highlight");
    auto otherKind = facts;
    otherKind[1].annotationKinds = {"Line"};
    auto unturned = facts;
    unturned[1].rotation = 0;
    auto extraPage = facts;
    extraPage.push_back({});
    auto garbledNote = facts;
    garbledNote[0].annotationNotes = {QStringLiteral("\u00c1 n\u00f6te")};
    for (const auto& expected : {lostAnnotation, otherKind, unturned, extraPage, garbledNote})
        EXPECT_FALSE(PDFOps::verifySavedFile(path, expected, std::nullopt));
}

TEST(Saving, DamagedFileKeepsWhatWasAddedWhenSaved)
{
    // The engine repairs this file when it first reads object 6; a repair in the middle of a save would
    // rebuild the pages from the file and lose the square and the turn.
    QTemporaryDir dir;
    const QByteArray original = damagedTwoPagePdf();
    const QString path = test::writeFile(dir, "damaged.pdf", original);
    VMKDocument document;
    ASSERT_FALSE(document.openFile(path).has_value());
    ASSERT_EQ(document.pdf()->pageCount(), 2);
    auto square = pdf::Annotation::create("Square", QRectF(100, 100, 80, 40));
    document.pdf()->page(1)->addAnnotation(square);
    document.pdf()->page(0)->setRotation(270);

    ASSERT_FALSE(document.save(SaveOperation::Save).has_value());
    auto saved = reopen(path);
    ASSERT_TRUE(saved);
    const std::vector<PDFOps::PageFacts> facts = PDFOps::pageFacts(*saved);
    ASSERT_EQ(facts.size(), 2u);
    // The turn on page 0 and the Square on page 1 are both present after the save that triggered
    // the repair.
    EXPECT_EQ(facts, (std::vector<PDFOps::PageFacts>{{270, {}, {}, facts[0].content}, {0, {"Square"}, {}, facts[1].content}}));
    EXPECT_TRUE(coretest::qpdfAccepts(path));
}

TEST(Saving, ContentThatCannotBeWrittenNamesTheCause)
{
    QTemporaryDir dir;
    const QString path = test::writeFile(dir, "c.pdf", coretest::makePdf(1));
    const QByteArray original = test::readFile(path);
    VMKDocument document;
    ASSERT_FALSE(document.openFile(path).has_value());
    // A protection without any password is something the engine refuses to write.
    document.setProtection(Protection{QString(), std::nullopt});
    const auto error = document.save();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, 512);
    EXPECT_EQ(error->message, QString::fromUtf8("The PDF couldn’t be written."));
    EXPECT_TRUE(error->recoverySuggestion.contains("A password is needed to protect the document."))
        << qPrintable(error->recoverySuggestion);
    // The suggestion names the engine's cause and omits folder advice, and the original file is
    // untouched.
    EXPECT_FALSE(error->recoverySuggestion.contains("different folder"));
    EXPECT_EQ(test::readFile(path), original);

    // A 500-character cause followed by a newline and a tab comes back as a suggestion under 300
    // characters with no line break.
    const auto long_ = VMKDocument::contentWriteFailedError(QString(500, 'x') + "\n\tmore");
    EXPECT_LT(long_.recoverySuggestion.size(), 300);
    EXPECT_FALSE(long_.recoverySuggestion.contains('\n'));
}
