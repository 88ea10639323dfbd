/*
 * Checks the wording users see for open and operation errors. Each factory takes a file name and
 * returns a message that quotes the name in curly quotes, plus a recovery suggestion. For a file
 * that isn't a PDF, the suggestion depends on whether the name ends in .pdf. Two errors of the
 * same kind and name compare equal, and different kinds don't.
 */
#include "core/PDFOpenError.h"
#include "core/PDFOpsError.h"

#include <gtest/gtest.h>

using vmk::core::PDFOpenError;
using vmk::core::PDFOpsError;

TEST(ErrorTexts, OpenErrorsQuoteTheNameTypographically)
{
    EXPECT_EQ(PDFOpenError::empty("a.pdf").message(), QString::fromUtf8("“a.pdf” is empty."));
    EXPECT_EQ(PDFOpenError::empty("a.pdf").recoverySuggestion(),
              QString::fromUtf8("The file has zero bytes. Maybe the download didn’t finish?"));
    EXPECT_EQ(PDFOpenError::notPDF("b.pdf").message(), QString::fromUtf8("“b.pdf” isn’t a PDF."));
    EXPECT_EQ(PDFOpenError::notPDF("b.pdf").recoverySuggestion(),
              QString::fromUtf8("It has a .pdf name, but something else inside. Try opening it with the app "
                                "that made it."));
    // A file that never claimed to be a PDF (dropped, or handed over by another program) is not told it did.
    EXPECT_EQ(PDFOpenError::notPDF("notes.txt").recoverySuggestion(),
              QString::fromUtf8("Vellumark opens PDF documents only. Try opening it with the app that made it."));
    // The extension is matched in any case, so an upper-case .PDF name gets the same suggestion as
    // b.pdf.
    EXPECT_EQ(PDFOpenError::notPDF("SCAN.PDF").recoverySuggestion(), PDFOpenError::notPDF("b.pdf").recoverySuggestion());
    EXPECT_EQ(PDFOpenError::damaged("c.pdf").message(), QString::fromUtf8("“c.pdf” is too damaged to open."));
    EXPECT_EQ(PDFOpenError::damaged("c.pdf").recoverySuggestion(),
              QString::fromUtf8("If you have another copy, try that one."));
    // Equality looks at the kind as well as the name, so the same file name under two kinds still
    // differs.
    EXPECT_EQ(PDFOpenError::empty("a.pdf"), PDFOpenError::empty("a.pdf"));
    EXPECT_NE(PDFOpenError::empty("a.pdf"), PDFOpenError::notPDF("a.pdf"));
}

TEST(ErrorTexts, OpsErrors)
{
    EXPECT_EQ(PDFOpsError::unreadable("x.pdf").message(), QString::fromUtf8("“x.pdf” isn’t a PDF we can read."));
    EXPECT_EQ(PDFOpsError::locked("y.pdf").message(),
              QString::fromUtf8("“y.pdf” is password-protected. Open it first to unlock it."));
}
