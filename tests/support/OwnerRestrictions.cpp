/*
 * Builds PDF fixtures whose owner forbids one thing each, using qpdf, and reads back what a file
 * permits, both as qpdf reports it and as our reader does. restrictionCases holds one row per
 * permission; restrictWithQpdf applies a row's option, qpdfCapabilities reads qpdf's JSON, and
 * both permitsText overloads walk the same rows, so their strings compare word for word.
 */
#include "support/OwnerRestrictions.h"

#include "support/TestFiles.h"

#include <QJsonDocument>

namespace vmk::test {

const QList<RestrictionCase>& restrictionCases()
{
    using P = vmk::pdf::Document::Permission;
    // Built once on first call; this order fixes the word order of both permitsText results.
    static const QList<RestrictionCase> cases = {
        {"print", QStringLiteral("--print=none"), QStringLiteral("printlow"), P::Print},
        {"copy", QStringLiteral("--extract=n"), QStringLiteral("extract"), P::CopyContent},
        {"modify", QStringLiteral("--modify-other=n"), QStringLiteral("modifyother"), P::Modify},
        {"annotate", QStringLiteral("--annotate=n"), QStringLiteral("modifyannotations"), P::Annotate},
        {"forms", QStringLiteral("--form=n"), QStringLiteral("modifyforms"), P::FillForms},
    };
    return cases;
}

QString restrictWithQpdf(const QTemporaryDir& dir, const QString& name, const QString& plain,
                         const QStringList& options, const QString& userPassword)
{
    const QString path = dir.filePath(name);
    // The resulting arguments read: --encrypt, user password, owner password, key length 256, the
    // options, then "--", input and output.
    const CommandResult made = runCommand(QStringLiteral("qpdf"), QStringList{"--encrypt", userPassword, kOwnerPassword, "256"}
                                                                      + options + QStringList{"--", plain, path});
    return made.exitCode == 0 ? path : QString();
}

QJsonObject qpdfCapabilities(const QString& path, const QString& password)
{
    const CommandResult shown = runCommand(QStringLiteral("qpdf"), {"--json", "--json-key=encrypt",
                                                                    "--password=" + password, path});
    // qpdf exits with 3 when it finished with only warnings, so its JSON is still read.
    if (shown.exitCode != 0 && shown.exitCode != 3)
        return {};
    const QJsonObject encrypt = QJsonDocument::fromJson(shown.out).object().value(QStringLiteral("encrypt")).toObject();
    QJsonObject capabilities = encrypt.value(QStringLiteral("capabilities")).toObject();
    // The two password flags sit beside "capabilities" in qpdf's JSON, so they are copied in here.
    for (const char* key : {"userpasswordmatched", "ownerpasswordmatched"})
        capabilities.insert(QLatin1String(key), encrypt.value(QLatin1String(key)));
    return capabilities;
}

QString permitsText(const vmk::pdf::Document& document)
{
    QStringList words;
    for (const RestrictionCase& c : restrictionCases())
        words << (document.permits(c.permission) ? QString() : QStringLiteral("-")) + QLatin1String(c.name);
    return words.join(QLatin1Char(' '));
}

QString permitsText(const QJsonObject& capabilities)
{
    QStringList words;
    for (const RestrictionCase& c : restrictionCases())
        words << (capabilities.value(c.capability).toBool() ? QString() : QStringLiteral("-")) + QLatin1String(c.name);
    return words.join(QLatin1Char(' '));
}

} // namespace vmk::test
