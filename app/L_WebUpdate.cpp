/*
 * Builds the manifest address, fetches the manifest with a QNetworkAccessManager and turns its
 * body into a version compared with the running one. DoThreadUpdate starts a request whose
 * readyRead, metaDataChanged, redirected and finished signals drive ReadyRead, Fail and Finished.
 * FReply marks a running check, and each handler returns early once Cancel has cleared it. A check
 * ends either in Fail or in the success path of Finished; both cancel the reply, call OnStatus and
 * then Done.
 */
#include "app/L_WebUpdate.h"

#include "app/FWebUpdate.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_ProgramInfo.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslSocket>
#include <QStringDecoder>

namespace {

const QString UpdateServer = QStringLiteral("https://update.quirnhollow.se");
// Read by UpdateManifestUrl, which takes its value only when it passes the checks there.
const char* const ServerOverrideVariable = "QIR_UPDATE_SERVER";

// The codes passed to OnStatus: 0 for success and 1 for every kind of failure.
enum : int { wuSuccess = 0, wuFailed = 1 };

// QHostAddress parses only numeric addresses, so a name such as "localhost" gives a null address
// and counts as not loopback.
bool IsLoopbackHost(const QUrl& AUrl)
{
    const QHostAddress address(AUrl.host());
    return !address.isNull() && address.isLoopback();
}

bool SameOrigin(const QUrl& A, const QUrl& B)
{
    return A.scheme() == B.scheme() && A.host() == B.host()
           && A.port(A.scheme() == QLatin1String("https") ? 443 : 80)
                  == B.port(B.scheme() == QLatin1String("https") ? 443 : 80);
}

QString RedirectedAway(const QUrl& ATarget)
{
    return QStringLiteral("Uppdateringsservern hänvisar till en annan server (%1).").arg(ATarget.host());
}

QString TooLarge()
{
    // MaxManifestSize / 1024 gives 64 for the 64 kB limit.
    return QStringLiteral("Svaret från uppdateringsservern är större än %1 kB.").arg(MaxManifestSize / 1024);
}

} // namespace

QString NetworkErrorCause(QNetworkReply::NetworkError AError, const QString& ADetail)
{
    QString cause;
    switch (AError) {
    case QNetworkReply::HostNotFoundError:
        cause = QStringLiteral("Uppdateringsservern hittades inte; datorn har kanske ingen nätverksförbindelse");
        break;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
        cause = QStringLiteral("Uppdateringsservern tar inte emot förbindelser");
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        cause = QStringLiteral("Uppdateringsservern svarade inte i tid");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        cause = QStringLiteral("Uppdateringsserverns certifikat kunde inte godtas");
        break;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        cause = QStringLiteral("Ingen nätverksförbindelse");
        break;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        cause = QStringLiteral("Proxyservern släppte inte igenom förfrågan");
        break;
    // Every error not listed above gets the general "request failed" text.
    default:
        cause = QStringLiteral("Förfrågan till uppdateringsservern misslyckades");
        break;
    }
    // With a detail the text ends in the form "cause (detail)."; without one the cause only gets
    // its full stop.
    return ADetail.isEmpty() ? cause + QLatin1Char('.') : cause + QStringLiteral(" (") + ADetail + QStringLiteral(").");
}

QUrl UpdateManifestUrl()
{
    // The lower-case abbreviation is used twice, as folder and file name; for "QIR" the path is
    // "/updates/qir/qir.inf".
    const QString abbreviation = ProgramAbbreviation.toLower();
    QUrl url(UpdateServer);
    const QString given = qEnvironmentVariable(ServerOverrideVariable);
    // The override is taken only when it parses strictly, uses http or https, carries no user info
    // and names a numeric loopback address; anything else leaves the default server in place.
    if (!given.isEmpty()) {
        const QUrl test(given, QUrl::StrictMode);
        const bool httpScheme = test.scheme() == QLatin1String("http") || test.scheme() == QLatin1String("https");
        if (test.isValid() && httpScheme && test.userInfo().isEmpty() && IsLoopbackHost(test)) {
            // Only scheme, host and port are copied, so any path, query or fragment in the
            // variable is dropped and the manifest path set below applies.
            url = QUrl();
            url.setScheme(test.scheme());
            url.setHost(test.host());
            url.setPort(test.port());
        }
    }
    url.setPath(QStringLiteral("/updates/%1/%1.inf").arg(abbreviation));
    return url;
}

QString ParseUpdateManifest(const QByteArray& ABody)
{
    // UTF-8 decoding accepts NUL bytes, so they are looked for first to refuse binary data.
    if (ABody.contains('\0'))
        throw EConvertError(QStringLiteral("Svaret från uppdateringsservern är ingen text."));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(ABody);
    if (decoder.hasError())
        throw EConvertError(QStringLiteral("Svaret från uppdateringsservern är ingen text."));
    // trimmed() does not remove U+FEFF, so a byte-order mark left in place would hide a "Version="
    // on the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QString version;
    int found = 0;
    // Splitting on '\n' and trimming each line also handles "\r\n" endings. A line counts only
    // when it starts with "Version=" after trimming.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("Version="))) {
            ++found;
            // 8 is the length of "Version=".
            version = trimmed.mid(8).trimmed();
        }
    }
    // Allows one to four dot-separated groups of one to nine digits. For example, "2026.1.2"
    // matches, while "2026.1.2-beta", "1..2" and an empty value do not. Nine digits keep each part
    // within qlonglong for CompareVersions.
    static const QRegularExpression valid(QStringLiteral("^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"));
    // A second "Version=" line is refused even when both lines agree, because found must be
    // exactly 1.
    if (found != 1 || !valid.match(version).hasMatch())
        throw EConvertError(QStringLiteral("Svaret från uppdateringsservern innehåller ingen giltig version."));
    return version;
}

// Compares part by part as numbers and pads the shorter list with 0. For example, "1.10" against
// "1.9" gives 10 > 9 and so 1, and "2.0" against "2" gives 0.
int CompareVersions(const QString& A, const QString& B)
{
    const QStringList a = A.split(QLatin1Char('.'));
    const QStringList b = B.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        const qlonglong x = i < a.size() ? a[i].toLongLong() : 0;
        const qlonglong y = i < b.size() ? b[i].toLongLong() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString RunningVersion()
{
    // Each part is trimmed and read as a number, so " 07" becomes "7", and a part that is not a
    // number becomes "0".
    const auto number = [](const QString& APart) { return QString::number(APart.trimmed().toLongLong()); };
    return number(VersionMajor) + QLatin1Char('.') + number(VersionMinor) + QLatin1Char('.') + number(VersionRevision);
}

// --- TWebUpdate -------------------------------------------------------------

TWebUpdate::TWebUpdate(QObject* AOwner) : QObject(AOwner), FManager(new QNetworkAccessManager(this))
{
    // With user-verified redirects, each hop waits until the redirected handler allows it, which
    // lets SameOrigin stop a move to another server.
    FManager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

TWebUpdate::~TWebUpdate()
{
    Cancel();
}

bool TWebUpdate::Connected() const
{
    // Plain http counts only for a loopback host; https also needs the TLS backend to be present.
    if (!URL.isValid() || URL.host().isEmpty())
        return false;
    if (URL.scheme() == QLatin1String("https"))
        return QSslSocket::supportsSsl();
    return URL.scheme() == QLatin1String("http") && IsLoopbackHost(URL);
}

void TWebUpdate::DoThreadUpdate()
{
    // Any earlier check is dropped without an event, and the results are reset so that a running
    // or failed check never shows an old version.
    Cancel();
    FBody.clear();
    FServerVersion.clear();
    FNewVersion = false;

    QNetworkRequest request(URL);
    request.setHeader(QNetworkRequest::UserAgentHeader, Agent);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    // Always asks the network and never answers from a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    FReply = FManager->get(request);
    QNetworkReply* reply = FReply;
    // The network layer keeps no more of the answer than the manifest may
    // hold.
    reply->setReadBufferSize(MaxManifestSize + 1);
    connect(reply, &QNetworkReply::readyRead, this, &TWebUpdate::ReadyRead);
    connect(reply, &QNetworkReply::finished, this, &TWebUpdate::Finished);
    // A declared length above the limit fails before the body is read. Without that header, the
    // limit is enforced by ReadyRead.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MaxManifestSize)
            Fail(TooLarge());
    });
    connect(reply, &QNetworkReply::redirected, this, [this, reply](const QUrl& ATarget) {
        // Same-origin hops are let through by emitting redirectAllowed; any other hop fails the
        // check and aborts the reply.
        if (SameOrigin(reply->url(), ATarget))
            emit reply->redirectAllowed();
        else
            Fail(RedirectedAway(ATarget));
    });
}

void TWebUpdate::Cancel()
{
    if (!FReply)
        return;
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    // The reply is disconnected before it is aborted, so none of this object's handlers run for it
    // afterwards.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void TWebUpdate::ReadyRead()
{
    if (!FReply)
        return;
    // Reads at most one byte past the limit. With 65000 bytes held, at most 65536 + 1 − 65000 =
    // 537 more are read, and reaching 65537 proves the body too large without holding more.
    FBody += FReply->read(MaxManifestSize + 1 - FBody.size());
    if (FBody.size() > MaxManifestSize)
        Fail(TooLarge());
}

void TWebUpdate::Finished()
{
    if (!FReply)
        return;
    // Status 0 means no HTTP status was received, for example when the connection failed; the
    // network error is then checked further down.
    const int status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) {
        // A redirect not followed: one that leads to another server.
        const QUrl target =
            FReply->url().resolved(FReply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        Fail(RedirectedAway(target));
        return;
    }
    // The status is checked before error(), so an HTTP failure is told by its code and reason
    // phrase. The replace removes the space left before the full stop when the reason phrase is
    // empty.
    if (status != 0 && status != 200) {
        Fail(QStringLiteral("Uppdateringsservern svarade med HTTP-status %1 %2.")
                 .arg(status)
                 .arg(FReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                 .replace(QStringLiteral(" ."), QStringLiteral(".")));
        return;
    }
    if (FReply->error() != QNetworkReply::NoError) {
        Fail(NetworkErrorCause(FReply->error(), FReply->errorString()));
        return;
    }
    // Picks up bytes that arrived after the last readyRead. If they exceed the limit, Fail has
    // already cleared FReply and the check ends here.
    ReadyRead();
    if (!FReply)
        return;
    try {
        FServerVersion = ParseUpdateManifest(FBody);
        // Only a strictly greater server version counts as new; an equal or older one does not.
        FNewVersion = CompareVersions(FServerVersion, RunningVersion()) > 0;
    } catch (const Exception& E) {
        Fail(E.Message());
        return;
    }
    // The reply is dropped before the events, so Running() is false inside them and a handler may
    // start a new check.
    Cancel();
    if (OnStatus)
        OnStatus(wuSuccess, QString());
    Done();
}

void TWebUpdate::Fail(const QString& AText)
{
    Cancel();
    // The version is cleared so that a failure never leaves a result behind; FBody is kept until
    // the next DoThreadUpdate.
    FServerVersion.clear();
    FNewVersion = false;
    if (OnStatus)
        OnStatus(wuFailed, AText);
    Done();
}

void TWebUpdate::Done()
{
    if (OnThreadUpdateDone)
        OnThreadUpdateDone();
}

void ExecuteWebUpdate(QWidget* AOwner)
{
    // The form lives on this stack frame and is destroyed when the modal dialog returns.
    TfrmWebUpdate form(AOwner);
    form.exec();
}
