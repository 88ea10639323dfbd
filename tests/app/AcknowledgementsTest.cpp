/*
 * Tests for the acknowledgements text and its window. The text starts with a fixed heading. It
 * then has the data folder's LICENSE under a "PDFium" title, followed by each file in licenses/
 * under a dashed title made from its base name, in code-point order. Files that are not valid
 * UTF-8 are left out. The window test checks that AppDelegate keeps one read-only window, and that
 * a command routed through CommandRouter shows that same window again.
 */
#include "app/Acknowledgements.h"
#include "app/AppDelegate.h"
#include "app/Commands.h"

#include "platform/icons/SymbolIcons.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vmk::app;

namespace {

// A fatal ASSERT inside a void helper returns only from the helper, so the test goes on even if
// the file could not be written.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Only the fixed start of the heading. The tests match it with startsWith and never compare the
// rest of the line.
const QString kHeading = QStringLiteral("Vellumark uses PDFium for editing existing text and images.\nPDFium build chromium/8057 from ");

} // namespace

TEST(Acknowledgements, HeadingAloneWithoutLicences)
{
    QTemporaryDir dir;
    const QString text = acknowledgementsText(dir.path());
    EXPECT_TRUE(text.startsWith(kHeading));
    EXPECT_TRUE(text.endsWith(QStringLiteral(".\n\n")));
    // With no licences there are only the two heading lines: the '\n' inside kHeading, then the
    // closing ".\n\n", for three newlines in all.
    EXPECT_EQ(text.count(QLatin1Char('\n')), 3);
}

TEST(Acknowledgements, LicencesInCodePointOrderSkippingUnreadableOnes)
{
    QTemporaryDir dir;
    write(dir.filePath("LICENSE"), "BSD terms");
    QDir(dir.path()).mkdir("licenses");
    write(dir.filePath("licenses/alpha.txt"), "alpha terms");
    write(dir.filePath("licenses/Zeta.txt"), "zeta terms");
    // These bytes are not valid UTF-8, so neither the file's name nor its contents may appear.
    write(dir.filePath("licenses/broken.txt"), QByteArray("bad \xff\xfe bytes"));
    const QString text = acknowledgementsText(dir.path());
    const QString dashes = QString::fromUtf8("\u2014\u2014\u2014\u2014");
    EXPECT_TRUE(text.contains(QStringLiteral(".\n\nPDFium\n\nBSD terms\n\n")));
    const qsizetype zeta = text.indexOf(dashes + QStringLiteral(" Zeta ") + dashes + QStringLiteral("\n\nzeta terms\n\n"));
    const qsizetype alpha = text.indexOf(dashes + QStringLiteral(" alpha ") + dashes + QStringLiteral("\n\nalpha terms\n\n"));
    EXPECT_GT(zeta, 0);
    // Code-point order puts 'Z' (0x5A) before 'a' (0x61), so Zeta comes before alpha.
    EXPECT_GT(alpha, zeta); // capitals first
    EXPECT_FALSE(text.contains(QStringLiteral("broken")));
    EXPECT_FALSE(text.contains(QStringLiteral("bad ")));
}

TEST(Acknowledgements, ShippedDataListsEveryLicenceFile)
{
    // The build copies resources/ into the data folder the application reads.
    const QString data = QStringLiteral(VMK_BUILD_DIR "/share/vellumark");
    // Relies on the build having copied resources into this folder. completeBaseName turns
    // "alpha.txt" into "alpha", which is then matched between spaces as in the dashed title.
    const QString text = acknowledgementsText(data);
    EXPECT_TRUE(text.contains(QStringLiteral("PDFium\n\n")));
    const QStringList files = QDir(data + QStringLiteral("/licenses")).entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files)
        EXPECT_TRUE(text.contains(QStringLiteral(" %1 ").arg(QFileInfo(name).completeBaseName()))) << name.toStdString();
}

TEST(Acknowledgements, OneWindowKeptAcrossRequests)
{
    // Points the delegate at the shipped data. It is cleared at the end so it does not carry over
    // into later tests in the same process.
    qputenv("VMK_DATA_DIR", QByteArray(VMK_BUILD_DIR "/share/vellumark"));
    AppDelegate delegate(nullptr);
    EXPECT_EQ(delegate.acknowledgementsWindow(), nullptr);
    delegate.showAcknowledgements();
    QWidget* window = delegate.acknowledgementsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Acknowledgements"));
    EXPECT_EQ(window->size(), QSize(620, 560));
    auto* view = window->findChild<QPlainTextEdit*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isReadOnly());
    EXPECT_TRUE(view->toPlainText().startsWith(kHeading));
    window->close();
    // The menu's request reaches the application's own responder.
    EXPECT_TRUE(CommandRouter::shared().perform(QStringLiteral("showAcknowledgements:"), 0));
    // The command shows the closed window again instead of making a new one.
    EXPECT_EQ(delegate.acknowledgementsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    qunsetenv("VMK_DATA_DIR");
}
