// The face the block editor shows a block in, and when a stand-in face is worth a word.

#include "EditorTestSupport.h"

#include "core/pdfium/PDFEditSession.h"
#include "editor/BlockFace.h"
#include "support/FidelityPages.h"

#include <QFileInfo>
#include <QRawFont>

#include <gtest/gtest.h>

using namespace vmk;
using namespace vmk::test;

namespace {

// True only when the PDFium library file exists at the path the edit session reports; tests that
// open sessions or commit edits skip without it.
bool engineInBuild()
{
    return QFileInfo::exists(core::PDFEditSession::pdfiumLibraryPath());
}

// Searches the fidelity pages by name; with no match it returns a default-constructed page, so a
// misspelt name gives an empty page instead of a dangling reference.
const FidelityPage& pageNamed(const QString& name)
{
    for (const FidelityPage& p : fidelityPages())
        if (p.name == name)
            return p;
    // Static, so the returned reference outlives the call.
    static const FidelityPage none;
    return none;
}

} // namespace

TEST(BlockFace, EachKindOfEmbeddedProgramLoadsAsTheBlocksOwnFace)
{
    if (!engineInBuild())
        GTEST_SKIP() << "PDFium is not in this build";
    // own says whether the block's embedded font program should load as the block's own face; the
    // plain standard-font page carries no program, so it expects false.
    const struct {
        const char* page;
        bool own;
    } cases[] = {{"everything, TrueType", true}, {"everything, CFF", true}, {"everything, Type 1", true},
                 {"TeX-like", true}, {"plain standard font", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const FidelityPage& page = pageNamed(QString::fromLatin1(c.page));
        auto session = core::PDFEditSession::open(page.pdf);
        ASSERT_TRUE(session);
        auto model = session.value()->model(0);
        ASSERT_TRUE(model);
        // The loop does not break, so the last block whose text starts with the page's blockText
        // is the one kept.
        const core::EditableTextBlock* block = nullptr;
        for (const core::EditableTextBlock& b : model->blocks)
            if (b.text.startsWith(page.blockText))
                block = &b;
        ASSERT_NE(block, nullptr);
        const blockface::Faces faces = blockface::blockFaces(session.value().get(), *block);
        EXPECT_EQ(faces.own, c.own);
        ASSERT_FALSE(faces.families.isEmpty());
        // The own face is the program's family: the installed one of that name, or the program loaded.
        const QByteArray program = blockface::embeddedProgram(*session.value(), block->font);
        EXPECT_EQ(!program.isEmpty(), c.own);
        if (c.own) {
            // A QRawFont built from the program bytes reports the family the program declares;
            // both the first listed family and loadProgram's result must equal it.
            const QString family = QRawFont(program, 12).familyName();
            EXPECT_EQ(faces.families.first(), family);
            EXPECT_EQ(blockface::loadProgram(program), family);
        }
    }
    // Bytes that are no font program make loadProgram return an empty name.
    EXPECT_TRUE(blockface::loadProgram(QByteArray("not a font program")).isEmpty());
}

TEST(BlockFace, OnlyAFaceThatLooksDifferentIsAnnounced)
{
    // Expected verdicts: a subset tag such as ABCDEF+ or a weight suffix still matches a like
    // face, while a TeX mono face against a roman one, or a serif against a sans, does not.
    const struct {
        const char* block;
        const char* standIn;
        bool alike;
    } cases[] = {
        {"ABCDEF+LiberationSerif", "LiberationSerif", true},
        {"TimesNewRomanPS-BoldMT", "LiberationSerif-Bold", true},
        {"Times-Roman", "NimbusRoman-Regular", true},
        {"Arial,Bold", "LiberationSans-Bold", true},
        {"Helvetica", "LiberationSans", true},
        {"CourierNewPSMT", "LiberationMono", true},
        {"QXJSTA+CMR10", "LMRoman10-Regular", true},
        {"CMBX12", "LMRoman10-Bold", true},
        {"CMTT10", "LMMono10-Regular", true},
        {"CMTT10", "LMRoman10-Regular", false},
        {"Courier-Bold", "TeXGyreCursor-Bold", true},
        {"QXJSTA+CMR10", "LiberationSerif", false},
        {"Helvetica", "LiberationSerif", false},
        {"DejaVuSans", "LiberationSans", false},
        {"Calibri", "Carlito", true},
    };
    // The pair of names is printed on failure to show which case broke.
    for (const auto& c : cases)
        EXPECT_EQ(blockface::looksAlike(QString::fromLatin1(c.block), QString::fromLatin1(c.standIn)), c.alike)
            << c.block << " / " << c.standIn;
}

TEST(BlockFace, ASameFamilyStandInTakesTheTextWithoutAToast)
{
    if (!engineInBuild())
        GTEST_SKIP() << "PDFium is not in this build";
    // The page's Liberation Serif has no Greek; the installed Liberation Serif does, and looks the same.
    EditorFixture f(pdf::Document::fromData(pageNamed(QStringLiteral("everything, TrueType")).pdf).value());
    f.editor->setMode(EditorMode::edit);
    // The point (80, 703) on page 0 lands on the Liberation Serif line.
    const auto serif = f.editor->editTargetAt(0, QPointF(80, 703));
    ASSERT_TRUE(serif && serif->isText());
    ASSERT_TRUE(serif->block.baseFontName.contains(QStringLiteral("LiberationSerif")));
    // Kept so the commit can be shown to have replaced the document.
    const pdf::DocumentPtr before = f.document->pdf();
    f.editor->commitTextEdit(serif->block, 0, QStringLiteral("Serif line in TrueType \u03b1\u03b2"));
    EXPECT_NE(f.document->pdf(), before);
    EXPECT_FALSE(f.editor->toast().has_value()) << (f.editor->toast() ? f.editor->toast()->text.toStdString() : "");
}
