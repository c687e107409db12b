// A small HTTPS server on 127.0.0.1 with a certificate made for the test, for tests of the
// network gateway and of whole lookups over real TLS.
#pragma once

#include "services/http.h"
#include "services/network_gateway.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>

namespace vorla::test {

// A certificate for 127.0.0.1 and its key, made by openssl; null when openssl made none.
struct TlsIdentity
{
    TlsIdentity()
    {
        const QString dir = directory.path();
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
            { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"),
                dir + QStringLiteral("/key.pem"), QStringLiteral("-out"),
                dir + QStringLiteral("/cert.pem") });
        openssl.waitForFinished(30'000);
        const auto certificates = QSslCertificate::fromPath(dir + QStringLiteral("/cert.pem"));
        if (!certificates.isEmpty())
            certificate = certificates.first();
        QFile keyFile(dir + QStringLiteral("/key.pem"));
        if (keyFile.open(QIODevice::ReadOnly))
            key = QSslKey(keyFile.readAll(), QSsl::Ec);
    }

    bool isNull() const { return certificate.isNull() || key.isNull(); }

    QTemporaryDir directory;
    QSslCertificate certificate;
    QSslKey key;
};

struct ServerRequest
{
    QByteArray path;
    HttpHeaders headers;
};

struct ServerReply
{
    ServerReply(int status = 200, QByteArray body = {})
        : status(status)
        , body(std::move(body))
    { }
    ServerReply &withHeader(const QByteArray &name, const QByteArray &value)
    {
        headers.append({ name, value });
        return *this;
    }

    int status;
    QByteArray body;
    HttpHeaders headers;
    // Send the headers (if any) and then nothing more, keeping the connection open.
    bool stall = false;
    // No Content-Length: the body ends when the connection closes.
    bool untilClose = false;
    // Chunked: the first half of the body in one chunk, then a chunk-size line that is no
    // number and an empty trailer, and the connection closes.
    bool brokenChunks = false;
};

// One request per connection, answered on the test's own thread.
class TlsServer
{
public:
    TlsServer(const QSslCertificate &certificate, const QSslKey &key)
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(certificate);
        configuration.setPrivateKey(key);
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        QObject::connect(
            &m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] { accept(); });
        listening = m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    void route(const QByteArray &path, ServerReply reply) { m_routes[path] = std::move(reply); }
    // Answers the paths no route names; none gives 404.
    void setHandler(std::function<std::optional<ServerReply>(const QByteArray &path)> handler)
    {
        m_handler = std::move(handler);
    }
    const QList<ServerRequest> &requests() const { return m_requests; }

    bool listening = false;

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(&m_server);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                if (buffer->contains("\r\n\r\n"))
                    answer(socket, *buffer);
            });
        }
    }

    void answer(QTcpSocket *socket, const QByteArray &head)
    {
        const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
        ServerRequest request;
        request.path = lines.value(0).split(' ').value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
        }
        m_requests.append(request);
        QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);

        const auto route = m_routes.find(request.path);
        std::optional<ServerReply> handled;
        if (route == m_routes.end() && m_handler)
            handled = m_handler(request.path);
        const ServerReply reply = route != m_routes.end() ? route->second
            : handled                                     ? *handled
                                                          : ServerReply(404, "missing");
        if (reply.stall && reply.headers.isEmpty())
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
        out += "Connection: close\r\n";
        if (reply.brokenChunks)
            out += "Transfer-Encoding: chunked\r\n";
        else if (!reply.untilClose && !headerValue(reply.headers, "Content-Length"))
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto &[name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        out += "\r\n";
        socket->write(out);
        if (reply.stall)
            return;
        if (reply.brokenChunks) {
            const QByteArray half = reply.body.left(reply.body.size() / 2);
            // Qt 6.4 reads the size "zz" as 0, the last chunk, and the answer as complete.
            socket->write(QByteArray::number(half.size(), 16) + "\r\n" + half + "\r\nzz\r\n\r\n");
        } else {
            socket->write(reply.body);
        }
        socket->disconnectFromHost();
    }

    QSslServer m_server;
    std::map<QByteArray, ServerReply> m_routes;
    std::function<std::optional<ServerReply>(const QByteArray &)> m_handler;
    QList<ServerRequest> m_requests;
};

// A suite of tests against servers that share one certificate, made once for the suite, and
// a gateway that trusts it alone.
class TlsServerTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_identity = new TlsIdentity; }
    static void TearDownTestSuite()
    {
        delete s_identity;
        s_identity = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(QSslSocket::supportsSsl());
        ASSERT_TRUE(s_identity && !s_identity->isNull()) << "openssl made no certificate";
    }

    // A listening server with the suite's certificate.
    static std::unique_ptr<TlsServer> startServer()
    {
        auto server = std::make_unique<TlsServer>(s_identity->certificate, s_identity->key);
        EXPECT_TRUE(server->listening);
        return server;
    }

    NetworkGateway::Options options() const
    {
        NetworkGateway::Options options;
        options.cacheDirectory = cache.path();
        options.caCertificatesForTesting = { s_identity->certificate };
        return options;
    }

    static inline TlsIdentity *s_identity = nullptr;
    QTemporaryDir cache;
};

// Runs `work` on another thread (HTTP::data blocks) while this thread serves.
template <typename Work> auto offMainThread(Work work)
{
    auto future = std::async(std::launch::async, std::move(work));
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return future.get();
}

} // namespace vorla::test
