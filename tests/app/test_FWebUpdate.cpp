/*
 * Drives the update check and its dialog from the outside. A throwaway HTTP server on the loopback
 * address stands in for the update host, and the QIR_UPDATE_SERVER variable, set through the
 * scoped EnvVar helper, points the manifest address at it. Each case sets the server's answer,
 * opens the dialog, clicks Start, then checks the single message box, the time-limit timer's
 * firings and the request line the server logged. Other tests cover which overrides are accepted,
 * how a manifest body is parsed and versions are ordered, how the CheckUpdates setting is read and
 * written, and the dialog's texts.
 */
#include "app/FWebUpdate.h"

#include "app/L_WebUpdate.h"
#include "app_test_support.h"
#include "foundation/L_Exceptions.h"
#include "foundation/L_INI.h"
#include "foundation/controls/C_Check.h"
#include "foundation/controls/C_PELKButton.h"
#include "tests/foundation/settings_test_support.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Expected text when the manifest's version is not newer than the running one; the same-version
// and older-version cases both end here.
const QString NoUpdates = QStringLiteral("Det finns inga uppdateringar tillgängliga.");
// A failed check's message: the first line, then the cause.
QString CheckFailed(const QString& ACause)
{
    // The blank line separates the fixed first line from the cause. With an empty cause the result
    // is just the prefix, which the icon check uses to tell failures from information boxes.
    return QStringLiteral("Går ej att kontrollera uppdateringar.\n\n") + ACause;
}

// A small HTTP server on 127.0.0.1 that answers every request the same way
// and logs the request lines.
class ManifestServer : public QObject {
public:
    enum TAnswer { aManifest, aNotFound, aStreamed, aSilent, aRedirectAway };
    TAnswer Answer = aManifest;
    QByteArray Body;
    int DelayMs = 0; // before the answer
    // The answer waits for Release() (a late answer at a moment the test
    // chooses, not one the machine's speed chooses); a request that comes
    // after it is answered at once.
    bool bHold = false;
    // Each request's method and path, e.g. "GET /updates/qir/qir.inf", without the protocol word.
    QStringList Log;
    int Answered = 0; // answers written out and their connections closed

    // Port 0 lets the system pick a free port. Each accepted socket is parented to the server, so
    // it goes away with it, and its readyRead feeds Read.
    ManifestServer()
    {
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost, 0));
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
            }
        });
    }
    quint16 Port() const { return FServer.serverPort(); }
    // Base address handed to the program through QIR_UPDATE_SERVER; the expected manifest address
    // adds the fixed path to it.
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1").arg(Port()); }
    // Closes only the listening socket, so later connection attempts are refused; this gives the
    // stopped-server case.
    void Stop() { FServer.close(); }
    // Clears bHold before sending, so any request arriving afterwards is answered at once.
    // std::exchange empties FHeld before the held sends run, so a second Release finds nothing
    // left to send.
    void Release()
    {
        bHold = false;
        for (const auto& Send : std::exchange(FHeld, {}))
            Send();
    }

private:
    // Collects bytes per socket until the header block's blank line has arrived, since a request
    // can come in several reads. Whatever follows the headers is dropped with the buffer.
    void Read(QTcpSocket* ASocket)
    {
        QByteArray& buffer = FBuffers[ASocket];
        buffer += ASocket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // Keeps the first two space-separated words of the request line: "GET /updates/qir/qir.inf
        // HTTP/1.1" is logged as "GET /updates/qir/qir.inf".
        Log << QString::fromLatin1(buffer.left(buffer.indexOf("\r\n"))).section(QLatin1Char(' '), 0, 1);
        buffer.clear();
        QByteArray head;
        switch (Answer) {
        // Leaves the connection open with no reply, so only the program's time limit can end the
        // check.
        case aSilent:
            return;
        case aManifest:
            head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: "
                   + QByteArray::number(Body.size()) + "\r\n";
            break;
        case aNotFound:
            head = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: "
                   + QByteArray::number(Body.size()) + "\r\n";
            break;
        case aStreamed: // no length: the body ends when the connection does
            head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
            break;
        case aRedirectAway:
            head = "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.2:" + QByteArray::number(Port())
                   + "/updates/qir/qir.inf\r\nContent-Length: 0\r\n";
            break;
        }
        // Connection: close plus the disconnect in Send ends each exchange; for aStreamed that
        // close is what marks the end of the body. The redirect carries no body, matching its
        // Content-Length of 0.
        const QByteArray answer = head + "Connection: close\r\n\r\n" + (Answer == aRedirectAway ? QByteArray() : Body);
        // Captures the answer by value, so a held or delayed send still has it after Read returns.
        auto Send = [this, ASocket, answer] {
            ASocket->write(answer);
            // If the client has already dropped the connection, the answer counts at once, since
            // no disconnected signal would follow. Otherwise the count waits until the socket has
            // closed, so Answered means fully delivered.
            if (ASocket->state() == QAbstractSocket::UnconnectedState) {
                ++Answered;
                return;
            }
            connect(ASocket, &QTcpSocket::disconnected, this, [this] { ++Answered; });
            ASocket->disconnectFromHost();
        };
        // A held send waits for Release. Otherwise the timer uses the socket as context, so the
        // send is dropped if the socket is destroyed first; a DelayMs of 0 still sends from the
        // event loop, not inside Read.
        if (bHold)
            FHeld.push_back(Send);
        else
            QTimer::singleShot(DelayMs, ASocket, Send);
    }

    QTcpServer FServer;
    std::vector<std::function<void()>> FHeld;
    QHash<QTcpSocket*, QByteArray> FBuffers;
};

// Sets an environment variable for one scope and restores it afterwards. A variable that was unset
// before (qgetenv gives a null array) is removed again rather than left empty.
class EnvVar {
public:
    EnvVar(const char* AName, const QByteArray& AValue) : FName(AName), FOld(qgetenv(AName))
    {
        qputenv(AName, AValue);
    }
    ~EnvVar()
    {
        if (FOld.isNull())
            qunsetenv(FName);
        else
            qputenv(FName, FOld);
    }

private:
    const char* FName;
    QByteArray FOld;
};

class WebUpdateTest : public FreshSettingsStore {
protected:
    void SetUp() override
    {
        FreshSettingsStore::SetUp();
        SetUpProgramIdentity();
    }
    static QString Setting() { return TRegistrySection(QStringLiteral("Settings")).ReadString("CheckUpdates", "<none>"); }
};

TEST_F(WebUpdateTest, ManifestAddressAndTheLoopbackOnlyOverride)
{
    const QString standard = QStringLiteral("https://update.quirnhollow.se/updates/qir/qir.inf");
    const std::pair<const char*, QString> cases[] = {
        {"", standard},
        {"http://127.0.0.1:8080", QStringLiteral("http://127.0.0.1:8080/updates/qir/qir.inf")},
        {"http://127.0.0.1:8080/other/path?x=1", QStringLiteral("http://127.0.0.1:8080/updates/qir/qir.inf")},
        {"http://[::1]:81", QStringLiteral("http://[::1]:81/updates/qir/qir.inf")},
        {"http://10.0.0.1:8080", standard},
        {"http://localhost:8080", standard},
        {"http://127.0.0.1.evil.example:80", standard},
        {"http://user:pw@127.0.0.1:80", standard},
        {"ftp://127.0.0.1:21", standard},
        {"file:///etc/passwd", standard},
    };
    for (const auto& [given, expected] : cases) {
        // Scoped per case, so each case starts from the variable's previous state.
        EnvVar env("QIR_UPDATE_SERVER", given);
        EXPECT_EQ(UpdateManifestUrl().toString(), expected) << given;
    }
}

TEST_F(WebUpdateTest, ManifestParsingAndVersionOrder)
{
    // Accepted: the Version line anywhere in the text, CR LF endings, a leading UTF-8 byte order
    // mark, and spaces around key and value. Rejected with EConvertError: no or empty value,
    // non-digits, five parts, an empty part, a lower-case key, a second Version line, a NUL byte,
    // bytes that are not UTF-8, and an over-large part.
    const std::pair<QByteArray, const char*> manifests[] = {
        {"Version=2026.1\n", "2026.1"},
        {"[QIR]\r\nName=Quirnhollow\r\nVersion=2026.1.2\r\n", "2026.1.2"},
        {"\xEF\xBB\xBFVersion=2027", "2027"},
        {"  Version= 2026.3  ", "2026.3"},
        {"", nullptr},
        {"Hello", nullptr},
        {"Version=", nullptr},
        {"Version=abc", nullptr},
        {"Version=1.2.3.4.5", nullptr},
        {"Version=1..2", nullptr},
        {"version=2027", nullptr},
        {"Version=2027\nVersion=2028", nullptr},
        {QByteArray("Version=2027\0", 13), nullptr},
        {"Version=2027\n\xff\xfe", nullptr},
        {"Version=99999999999", nullptr},
    };
    for (const auto& [body, version] : manifests) {
        SCOPED_TRACE(body.toStdString());
        if (version) {
            EXPECT_EQ(ParseUpdateManifest(body), QString::fromLatin1(version));
        } else {
            EXPECT_THROW(ParseUpdateManifest(body), EConvertError);
        }
    }

    const std::tuple<const char*, const char*, int> order[] = {
        {"2026.1", "2026.0.0", 1}, {"2026", "2026.0.0", 0}, {"2025.9", "2026.0.0", -1},
        {"2026.10", "2026.9", 1},  {"1.2.3", "1.2.3.0", 0}, {"0", "0.0.1", -1},
    };
    for (const auto& [a, b, sign] : order)
        EXPECT_EQ(CompareVersions(a, b), sign) << a << " vs " << b;
    // The expected running version; the same-version and older-version cases are measured against
    // it.
    EXPECT_EQ(RunningVersion(), QStringLiteral("2026.0.0"));
}

TEST_F(WebUpdateTest, CheckAgainstLocalServer)
{
    // One row per server behaviour. message is a prefix of the expected box text, timeoutMs
    // becomes the dialog timer's interval, and delayMs delays the server's reply.
    struct Case {
        const char* what;
        ManifestServer::TAnswer answer;
        QByteArray body;
        QString message;
        bool stopServer = false;
        int timeoutMs = 20000;
        int delayMs = 0;
        bool holdAnswer = false; // answered only after the check has ended
    };
    // One mebibyte of filler after a valid Version line. The check must refuse the size (the
    // message names 64 kB) both when Content-Length announces it and when the body just streams
    // until the connection closes.
    const QByteArray megabyte(1024 * 1024, 'V');
    // Time-limit messages give the interval in seconds: 400 ms prints "0.4 sekunder" and 300 ms
    // "0.3 sekunder". A 300 ms delay under a 20 s limit must still succeed, while the held answer
    // under a 300 ms limit only arrives after the check has given up.
    const Case cases[] = {
        {"newer version", ManifestServer::aManifest, "Version=2026.1\n",
         QStringLiteral("Det finns en ny version (2026.1) av Quirnhollow.\n\nInstallera den med systemets pakethanterare.")},
        {"same version", ManifestServer::aManifest, "[QIR]\nVersion=2026\n", NoUpdates},
        {"older version", ManifestServer::aManifest, "Version=2025.12.3\n", NoUpdates},
        {"404", ManifestServer::aNotFound, "Version=2027\n",
         CheckFailed(QStringLiteral("Uppdateringsservern svarade med HTTP-status 404 Not Found."))},
        {"garbage", ManifestServer::aManifest, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
         CheckFailed(QStringLiteral("Svaret från uppdateringsservern är ingen text."))},
        {"no version", ManifestServer::aManifest, "<html>Moved</html>",
         CheckFailed(QStringLiteral("Svaret från uppdateringsservern innehåller ingen giltig version."))},
        {"1 MB body", ManifestServer::aManifest, "Version=2027\n" + megabyte,
         CheckFailed(QStringLiteral("Svaret från uppdateringsservern är större än 64 kB."))},
        {"1 MB body without length", ManifestServer::aStreamed, "Version=2027\n" + megabyte,
         CheckFailed(QStringLiteral("Svaret från uppdateringsservern är större än 64 kB."))},
        {"never answers", ManifestServer::aSilent, {},
         CheckFailed(QStringLiteral("Uppdateringsservern svarade inte inom 0.4 sekunder.")), false, 400},
        {"slow answer within the limit", ManifestServer::aManifest, "Version=2026\n", NoUpdates, false, 20000, 300},
        {"slow answer after the limit", ManifestServer::aManifest, "Version=2027\n",
         CheckFailed(QStringLiteral("Uppdateringsservern svarade inte inom 0.3 sekunder.")), false, 300, 0, true},
        // The network layer's own words follow in brackets.
        {"stopped server", ManifestServer::aManifest, "Version=2027\n",
         CheckFailed(QStringLiteral("Uppdateringsservern tar inte emot förbindelser (")), true},
        {"redirect to another host", ManifestServer::aRedirectAway, {},
         CheckFailed(QStringLiteral("Uppdateringsservern hänvisar till en annan server (127.0.0.2)."))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ManifestServer server;
        server.Answer = c.answer;
        server.Body = c.body;
        server.DelayMs = c.delayMs;
        server.bHold = c.holdAnswer;
        // Points the program at this case's server; declared after the server, so it is destroyed
        // first.
        EnvVar env("QIR_UPDATE_SERVER", server.Address().toLatin1());
        // Stopped after the address is taken, so the port is known but nothing listens on it.
        if (c.stopServer)
            server.Stop();

        TfrmWebUpdate form;
        // Set before the click so the shortened limit applies to this check.
        form.Timer->setInterval(c.timeoutMs);
        ASSERT_TRUE(ShowActive(&form));
        MessageBoxAnswerer answerer;
        // Counts the timer's firings to see whether the time limit, rather than an answer or a
        // network error, ended the check.
        QSignalSpy limit(form.Timer, &QTimer::timeout);
        QTest::mouseClick(form.btnStart, Qt::LeftButton);
        // The check ended on the answer or its failure, not on the time
        // limit; only the two that get no answer in time run into it.
        const bool bLimitFirst = c.answer == ManifestServer::aSilent || c.holdAnswer;
        // Read straight after the click, so the check is expected to have finished within it.
        EXPECT_EQ(limit.count(), bLimitFirst ? 1 : 0);
        // A late answer must not bring a second message: the held answer is
        // sent now, and what reaches the program is delivered.
        server.Release();
        // A check that runs into its short limit may end before its request
        // has reached the server on a busy machine: then nothing is answered.
        const int answers = c.answer == ManifestServer::aSilent || c.stopServer ? 0 : 1;
        // When the limit came first and no request was logged, the request never reached the
        // server, so no answer is awaited. Otherwise the wait lasts until the expected answers
        // were delivered, bounded by StateGuardMs.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return server.Answered >= (bLimitFirst && server.Log.isEmpty() ? 0 : answers); }, StateGuardMs));
        // Delivers anything the late answer caused, so a second message box would show up in the
        // count below.
        ProcessEvents();

        ASSERT_EQ(answerer.Boxes().size(), 1);
        EXPECT_TRUE(answerer.Boxes()[0].text.startsWith(c.message)) << answerer.Boxes()[0].text.toStdString();
        // Failures start with the CheckFailed prefix and must show a critical icon; every other
        // outcome shows an information icon.
        EXPECT_EQ(answerer.Boxes()[0].icon,
                  c.message.startsWith(CheckFailed(QString())) ? QMessageBox::Critical : QMessageBox::Information);
        EXPECT_FALSE(form.isVisible());
        // The dialog closes accepted whatever the outcome, and is no longer busy.
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_FALSE(form.Busy());
        // Skipped only when the short limit ended the check before the request arrived. A stopped
        // server logs nothing; every other case logs exactly the one manifest request.
        if (!(bLimitFirst && server.Log.isEmpty())) {
            EXPECT_EQ(server.Log, c.stopServer ? QStringList() : QStringList{QStringLiteral("GET /updates/qir/qir.inf")});
        }
    }
}

TEST_F(WebUpdateTest, CheckUpdatesSetting)
{
    // stored is written before the dialog is built (nullptr leaves the key absent). after is what
    // the key must hold once the dialog exists, and asInteger is what ReadRegAsInteger then gives.
    struct Case {
        const char* stored; // nullptr: none
        bool checked;
        const char* after;
        int asInteger;
    };
    // A missing or empty value is written back as "Nee" and leaves the box unticked. Only "Ja"
    // ticks it and reads as 1, and "Nee" reads as -1. Any other value, lower-case "ja" included,
    // is kept unchanged and reads as 0.
    const Case cases[] = {
        {nullptr, false, "Nee", -1},
        {"", false, "Nee", -1},
        {"Ja", true, "Ja", 1},
        {"Nee", false, "Nee", -1},
        {"Maybe", false, "Maybe", 0},
        {"ja", false, "ja", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        TRegistrySection section(QStringLiteral("Settings"));
        // Each case starts with no key, so one case's write doesn't leak into the next.
        section.DeleteKey(QStringLiteral("CheckUpdates"));
        if (c.stored)
            section.WriteString(QStringLiteral("CheckUpdates"), QString::fromLatin1(c.stored));
        TfrmWebUpdate form;
        EXPECT_EQ(form.cbCheckUpdates->isChecked(), c.checked);
        EXPECT_EQ(Setting(), QString::fromLatin1(c.after));
        EXPECT_EQ(ReadRegAsInteger(), c.asInteger);
    }

    // Settings that cannot be written: the dialog still opens, and a click
    // says why the choice is not kept.
    {
        // A folder in place of the settings file makes every write fail; it is removed at the end
        // so the steps below can write again.
        const QString file = RegistryUserFileName();
        QFile::remove(file);
        ASSERT_TRUE(QDir().mkpath(file));
        TfrmWebUpdate form;
        EXPECT_FALSE(form.cbCheckUpdates->isChecked());
        ASSERT_TRUE(ShowActive(&form));
        MessageBoxAnswerer answerer;
        QTest::mouseClick(form.cbCheckUpdates, Qt::LeftButton);
        ProcessEvents();
        // One message box reports that the choice could not be stored.
        EXPECT_EQ(answerer.Boxes().size(), 1);
        QDir(file).removeRecursively();
    }

    // A click on the box stores its state at once.
    TRegistrySection(QStringLiteral("Settings")).DeleteKey(QStringLiteral("CheckUpdates"));
    TfrmWebUpdate form;
    ASSERT_TRUE(ShowActive(&form));
    QTest::mouseClick(form.cbCheckUpdates, Qt::LeftButton);
    EXPECT_TRUE(form.cbCheckUpdates->isChecked());
    EXPECT_EQ(Setting(), QStringLiteral("Ja"));
    QTest::mouseClick(form.cbCheckUpdates, Qt::LeftButton);
    EXPECT_EQ(Setting(), QStringLiteral("Nee"));
}

TEST_F(WebUpdateTest, DialogTextsAndScreenshot)
{
    bool shown = false;
    // WhenModal runs the callback once ExecuteWebUpdate's dialog is up. The close click ends the
    // modal loop so ExecuteWebUpdate returns, and shown proves the callback ran at all.
    WhenModal<TfrmWebUpdate>([&](TfrmWebUpdate* f) {
        shown = true;
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Uppdateringar Quirnhollow"));
        EXPECT_EQ(f->lblExplanation->text(), QStringLiteral("Quirnhollow - Kontrollera om ny version är tillgänglig."));
        EXPECT_EQ(f->cbCheckUpdates->text(), QStringLiteral("Kontrollera uppdateringar vid start av programet"));
        EXPECT_EQ(f->btnStart->text(), QStringLiteral("Starta"));
        EXPECT_EQ(f->btnClose->text(), QStringLiteral("Stäng"));
        EXPECT_TRUE(f->btnStart->isDefault());
        // The default limit of 20000 ms, the same value the local-server cases keep when they
        // don't shorten it.
        EXPECT_EQ(f->Timer->interval(), 20000);
        f->grab().save(ScreenshotPath(QStringLiteral("web_update.png")));
        QTest::mouseClick(f->btnClose, Qt::LeftButton);
    });
    ExecuteWebUpdate();
    EXPECT_TRUE(shown);
}

} // namespace
