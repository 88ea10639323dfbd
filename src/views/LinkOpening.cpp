#include "views/LinkOpening.h"

#include "platform/services/PlainText.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace vmk::views {

namespace {

LinkOpeningHooks& hooks()
{
    static LinkOpeningHooks h;
    return h;
}

// A script in a link can run to pages; the notice shows its start.
QString shownTarget(const QUrl& url)
{
    constexpr int kMost = 300;
    const QString text = linkTargetText(url);
    return text.size() <= kMost ? text : text.left(kMost) + QStringLiteral("…");
}

void tellRefused(QWidget* parent, const QUrl& url)
{
    if (!parent)
        return;
    // On the document's window, without holding anything up.
    auto* box = new QMessageBox(parent->window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QApplication::applicationName());
    box->setText(QStringLiteral("This link wasn’t opened."));
    box->setInformativeText(
        (leadsToThisComputer(url)
             ? QStringLiteral("It leads to “%1”, which is on this computer or its own network rather than on the "
                              "web. Links like this could reach programs running on your computer.")
             : QStringLiteral("It leads to “%1”, which isn’t a web page or an email address. Links like "
                              "this could open files or start programs on your computer."))
            .arg(shownTarget(url)));
    platform::makePlain(*box);
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}

} // namespace

bool leadsToThisComputer(const QUrl& url)
{
    QString host = url.host(QUrl::FullyDecoded).toLower();
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))
        || host == QLatin1String("localhost.localdomain") || host == QLatin1String("ip6-localhost")
        || host == QLatin1String("ip6-loopback"))
        return true;
    const QByteArray latin = host.toLatin1();
    // inet_aton reads the forms a browser takes for an IPv4 address too: 127.1, 0x7f.0.0.1, 2130706433.
    if (in_addr v4{}; inet_aton(latin.constData(), &v4)) {
        const quint32 a = ntohl(v4.s_addr);
        return (a >> 24) == 127 || (a >> 24) == 0 || (a >> 16) == 0xA9FE; // loopback, "this host", link-local
    }
    if (in6_addr v6{}; inet_pton(AF_INET6, latin.constData(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6) || IN6_IS_ADDR_LINKLOCAL(&v6))
            return true;
        if (IN6_IS_ADDR_V4MAPPED(&v6) || IN6_IS_ADDR_V4COMPAT(&v6)) {
            const quint8 first = v6.s6_addr[12];
            return first == 127 || first == 0 || (first == 169 && v6.s6_addr[13] == 254);
        }
    }
    return false;
}

LinkKind linkKind(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return leadsToThisComputer(url) ? LinkKind::other : LinkKind::web;
    if (scheme == QLatin1String("mailto"))
        return LinkKind::mail;
    return LinkKind::other;
}

QString linkTargetText(const QUrl& url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    if (linkKind(url) == LinkKind::mail)
        return url.path();
    return url.toDisplayString(QUrl::RemovePassword);
}

namespace {

// Decoded until nothing changes: a mail program may decode once more than the desktop does.
QString fullyDecoded(QString text)
{
    for (int round = 0; round < 8; ++round) {
        const QString next = QUrl::fromPercentEncoding(text.toUtf8());
        if (next == text)
            break;
        text = next;
    }
    return text;
}

// Where a file to attach is named, whatever separates it from what comes before: "?attach=", "&attach=",
// ";attach=", "#attachment=" and the like. -1 when nowhere.
int attachmentAt(const QString& decoded)
{
    static const QRegularExpression named(QStringLiteral("(^|[^a-z0-9_-])attach[a-z]*\\s*="),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = named.match(decoded);
    return m.hasMatch() ? int(m.capturedStart()) : -1;
}

} // namespace

QUrl mailLinkToOpen(const QUrl& url)
{
    static const QStringList kept = {"to", "cc", "bcc", "subject", "body", "in-reply-to"};
    QUrl out(url);
    // The addresses end where a file to attach is named.
    const QString path = fullyDecoded(url.path(QUrl::FullyEncoded));
    if (const int at = attachmentAt(path); at >= 0)
        out.setPath(path.left(at), QUrl::DecodedMode);
    // A mail link has no use for a fragment; some mail programs read one as more fields.
    out.setFragment(QString());
    QUrlQuery query(url);
    QUrlQuery safe;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyEncoded)) {
        if (!kept.contains(fullyDecoded(key).trimmed().toLower()) || attachmentAt(fullyDecoded(value)) >= 0)
            continue;
        safe.addQueryItem(key, value);
    }
    if (safe.isEmpty())
        out.setQuery(QString());
    else
        out.setQuery(safe);
    return out;
}

bool openExternalLink(QWidget* parent, const QUrl& url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    const LinkKind kind = linkKind(url);
    if (kind == LinkKind::other) {
        if (hooks().refused)
            hooks().refused(parent, url);
        else
            tellRefused(parent, url);
        return false;
    }
    const QUrl target = kind == LinkKind::mail ? mailLinkToOpen(url) : url;
    return hooks().open ? hooks().open(target) : QDesktopServices::openUrl(target);
}

void setLinkOpeningHooks(LinkOpeningHooks h)
{
    hooks() = std::move(h);
}

} // namespace vmk::views
