#include "app/AppDelegate.h"
#include "app/AppDocumentController.h"

#include "platform/services/HeapTrim.h"
#include "platform/services/Secrets.h"
#include "platform/services/SingleInstance.h"
#include "platform/services/TempFiles.h"
#include "platform/services/ThreadStarter.h"
#include "platform/services/UserDefaults.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Answered on the terminal before any window system is needed, as desktop programs here do.
bool answeredOnTerminal(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("Vellumark %s\n", VMK_VERSION);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: vellumark [FILE.pdf...]\n"
                        "Read, annotate, sign, organize, redact and edit PDF files.\n\n"
                        "Files given are opened in the running Vellumark when there is one.\n\n"
                        "  -h, --help     show this help and exit\n"
                        "      --version  show the version and exit\n");
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (answeredOnTerminal(argc, argv))
        return 0;
    // Traces, timings and the engine's complaints about damaged files are for developers: they reach the
    // terminal only with VMK_DEBUG=1 (or the user's own QT_LOGGING_RULES, which take precedence).
    if (qEnvironmentVariable("VMK_DEBUG") != QLatin1String("1"))
        QLoggingCategory::setFilterRules(QStringLiteral("vmk.*=false"));
    // The C library's heap rules the application is measured with, before any thread allocates.
    vmk::platform::tuneHeapForTheApplication();
    // Open documents' passwords and contents stay in this process.
    vmk::platform::keepProcessMemoryPrivate();
    // Tesseract's OpenMP threads oversubscribe the workers that recognise pages in parallel.
    qputenv("OMP_THREAD_LIMIT", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellumark"));
    QApplication::setOrganizationName(QStringLiteral("Vellumark"));
    QApplication::setDesktopFileName(QStringLiteral("vellumark"));
    // Before any other thread competes for the memory map.
    vmk::platform::prepareThreadStarter();

    // Arguments are files to open; "-VMKKey value" pairs are launch switches, not files.
    QStringList files = vmk::platform::UserDefaults::argumentsWithoutDomain(QApplication::arguments()).mid(1);
    for (QString& file : files)
        file = QFileInfo(file).absoluteFilePath();

    // One process per session: a later launch gives its files to the running one and ends.
    vmk::platform::SingleInstance instance;
    if (!instance.claim() && vmk::platform::SingleInstance::handOver(QStringLiteral("vellumark"), files))
        return 0;
    // Copies a crashed run left behind; only the session's own process may judge them stale.
    if (instance.isListening())
        vmk::platform::removeStaleTemporaryFiles();

    // The document controller first, so that it is the shared one.
    vmk::app::DocumentController controller;
    vmk::app::AppDelegate delegate(&controller);
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    instance.setHandler([&delegate](const QStringList& paths) { return delegate.openHandedOver(paths); });

    QTimer::singleShot(0, &delegate, [&delegate, files] { delegate.launch(files); });
    return app.exec();
}
