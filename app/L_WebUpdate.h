#pragma once
// The update check: asks the maker's update server which version is the
// newest and tells whether it is newer than the running one. It never
// downloads or runs anything; installing belongs to the package manager.
//
// The server holds a small text manifest at "updates/<abbr>/<abbr>.inf"
// (abbreviation in lower case) with one "Version=" line, for example
// "Version=2026.1.2". It is fetched over HTTPS with the certificate checked,
// at most MaxManifestSize bytes, following redirects only within the same
// scheme, host and port.
//
// For tests the server may be given by the environment variable
// QIR_UPDATE_SERVER ("http://127.0.0.1:<port>"); it is honoured only for a
// loopback address.

#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QWidget;

constexpr qint64 MaxManifestSize = 64 * 1024;

// What a failed request means to the user, with the network layer's own
// text in brackets: no network, a server that cannot be found or reached, no
// answer in time, a refused certificate, a proxy.
QString NetworkErrorCause(QNetworkReply::NetworkError AError, const QString& ADetail);

// The manifest's address: the update server's, or the loopback server of
// QIR_UPDATE_SERVER.
QUrl UpdateManifestUrl();

// The version of a manifest body; raises EConvertError when the body is
// not text or has no single valid "Version=" line (numbers separated by
// dots).
QString ParseUpdateManifest(const QByteArray& ABody);
// Compares dotted version numbers: negative, 0 or positive as A is older
// than, the same as or newer than B (missing parts count as 0).
int CompareVersions(const QString& A, const QString& B);
// The running program's version as dotted numbers (major, minor, revision).
QString RunningVersion();

// Fetches the manifest and compares it with the running version. Results
// and errors are reported through the events on the thread that started
// it.
class TWebUpdate : public QObject {
    Q_OBJECT

public:
    explicit TWebUpdate(QObject* AOwner = nullptr);
    ~TWebUpdate() override;

    QUrl URL;
    QString Agent = QStringLiteral("TWebUpdate");

    // Whether a check can be made at all (the URL is usable and, for
    // HTTPS, the TLS support is there).
    bool Connected() const;
    // Starts one check; the events report its end.
    void DoThreadUpdate();
    // Stops a running check; no event follows.
    void Cancel();
    bool Running() const { return FReply != nullptr; }

    // After a successful check: the server's version and whether it is
    // newer than the running one.
    QString ServerVersion() const { return FServerVersion; }
    bool NewVersionAvailable() const { return FNewVersion; }

    // An error code (not 0) with the cause as the user reads it, or 0 when
    // the check succeeded.
    std::function<void(int AErrorCode, const QString& AText)> OnStatus;
    // The check has ended, successfully or not.
    std::function<void()> OnThreadUpdateDone;

private:
    void ReadyRead();
    void Finished();
    void Fail(const QString& AText);
    void Done();

    QNetworkAccessManager* FManager = nullptr;
    QNetworkReply* FReply = nullptr;
    QByteArray FBody;
    QString FServerVersion;
    bool FNewVersion = false;
};

// The update dialog, shown modally over AOwner. The check runs only on the
// user's command.
void ExecuteWebUpdate(QWidget* AOwner = nullptr);
