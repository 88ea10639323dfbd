/*
 * Holds the welcome drop zone's state (drag hovering, last open failure, badge shown, shake count)
 * and derives the prompt texts from it; also turns recent file paths into their name and folder
 * lines.
 */
#include "app/WelcomeModel.h"

#include <QFileInfo>

namespace vmk::app {

// Missing or non-string userInfo values fall back to generic wording. Returns true when the caller
// should run a shake; with reduced motion the badge shows at once and the count stays put.
bool WelcomeModel::handleOpenFailed(const QVariantMap& userInfo, bool reduceMotion)
{
    const QVariant name = userInfo.value(QStringLiteral("name"));
    const QVariant message = userInfo.value(QStringLiteral("message"));
    WelcomeFailure f;
    f.name = name.typeId() == QMetaType::QString ? name.toString() : QStringLiteral("This file");
    f.message = message.typeId() == QMetaType::QString ? message.toString() : QStringLiteral("It couldn’t be opened.");
    m_badgeIn = false;
    m_failure = f;
    if (reduceMotion) {
        m_badgeIn = true;
        return false;
    }
    m_shakes += 1;
    return true;
}

void WelcomeModel::setTargeted(bool targeted)
{
    m_targeted = targeted;
    // A new drag over the zone clears any shown failure so the prompt comes back.
    if (targeted)
        m_failure.reset();
}

QString WelcomeModel::promptSymbol() const
{
    return m_targeted ? QStringLiteral("arrow.down.doc.fill") : QStringLiteral("doc.viewfinder");
}

QString WelcomeModel::promptTitle() const
{
    return m_targeted ? QStringLiteral("Let go. We’ve got it.") : QStringLiteral("Drop a PDF. Any PDF.");
}

QString WelcomeModel::promptDetail() const
{
    return m_targeted ? QStringLiteral(" ") : QStringLiteral("We’ll take it from here.");
}

QString recentFolderText(const QString& filePath, const QString& homePath)
{
    const QString folder = QFileInfo(filePath).path();
    // Only a leading home folder, and only a whole one: "/home/user2" is not under "/home/user".
    QString home = homePath;
    // Trailing slashes go, but a lone "/" stays: home "/home/u//" becomes "/home/u", so
    // "/home/u/Docs/a.pdf" gives "~/Docs", while a home of "/" turns substitution off.
    while (home.size() > 1 && home.endsWith(QLatin1Char('/')))
        home.chop(1);
    if (home.isEmpty() || home == QLatin1String("/"))
        return folder;
    if (folder == home)
        return QStringLiteral("~");
    if (folder.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

QString recentNameText(const QString& filePath)
{
    // Only the last suffix is dropped: "report.v2.pdf" gives "report.v2".
    return QFileInfo(filePath).completeBaseName();
}

} // namespace vmk::app
