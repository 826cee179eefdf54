/*
 * Keeps one replaceable opener in a function-local static, seeded with the desktop's handler. Each
 * open call reads it at call time, so an opener put in by SetUrlOpener applies from the next call
 * on without the callers changing.
 */
#include "app/L_WebLinks.h"

#include <QDesktopServices>
#include <QFileInfo>

const QString MakerWebAddress = QStringLiteral("https://www.quirnhollow.se/");
const QString PriceInfoWebAddress = QStringLiteral("https://www.quirnhollow.se/priser");

namespace {

bool OpenInBrowser(const QUrl& AUrl)
{
    return QDesktopServices::openUrl(AUrl);
}

TUrlOpener& Installed()
{
    static TUrlOpener Opener = OpenInBrowser;
    return Opener;
}

} // namespace

TUrlOpener SetUrlOpener(TUrlOpener AOpener)
{
    TUrlOpener previous = Installed();
    // An empty opener is replaced by the desktop one, so Installed() never holds an empty function
    // that would throw when called.
    Installed() = AOpener ? std::move(AOpener) : TUrlOpener(OpenInBrowser);
    return previous;
}

bool OpenWebAddress(const QString& AAddress)
{
    // Only strictly valid http and https addresses reach the opener; any other scheme, or an
    // address that does not parse, answers false without calling it.
    const QUrl url(AAddress, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return false;
    const TUrlOpener opener = Installed();
    return opener(url);
}

bool OpenLocalDocument(const QString& AFile)
{
    const QFileInfo info(AFile);
    if (!info.isFile())
        return false;
    const TUrlOpener opener = Installed();
    return opener(QUrl::fromLocalFile(info.absoluteFilePath()));
}
