// An HTTP server on 127.0.0.1 that records every connection it accepts and the path each request
// asks for; it answers images, style sheets and anything else with a small valid body.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

namespace tessary::testing {

class RecordingHTTPServer : public QObject {
public:
    RecordingHTTPServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { acceptConnections(); });
        m_server.listen(QHostAddress::LocalHost);
    }

    bool isListening() const { return m_server.isListening(); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

    int connections() const { return m_connections; }
    // The paths of the requests in arrival order ("tls" for a TLS hello); a connection that sends
    // nothing (a bare pre-connect) shows as no path at all.
    const QStringList& paths() const { return m_paths; }
    void clear() {
        m_connections = 0;
        m_paths.clear();
    }

private:
    void acceptConnections() {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_connections;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket* socket) {
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        // A TLS hello (an https load of a protocol-relative address) is recorded as "tls" and closed.
        if (!request.isEmpty() && !(request[0] >= 'A' && request[0] <= 'Z')) {
            m_paths.append(QStringLiteral("tls"));
            socket->abort();
            return;
        }
        const qsizetype headerEnd = request.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
        if (requestLine.size() < 2) {
            socket->abort();
            return;
        }
        const QString path = QString::fromLatin1(requestLine[1]);
        m_paths.append(path);
        socket->setProperty("request", request.mid(headerEnd + 4));
        socket->write(response(path));
        socket->disconnectFromHost();
    }

    static QByteArray response(const QString& path) {
        QByteArray type = "application/octet-stream";
        QByteArray body = "x";
        if (path.endsWith(QLatin1String(".png"))) {
            type = "image/png";
            body = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
                                          "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
        } else if (path.endsWith(QLatin1String(".css"))) {
            type = "text/css";
            body = "p { margin: 0; }";
        } else if (path.endsWith(QLatin1String(".html"))) {
            type = "text/html";
            body = "<p>remote</p>";
        }
        return "HTTP/1.1 200 OK\r\nContent-Type: " + type +
               "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n" + body;
    }

    QTcpServer m_server;
    int m_connections = 0;
    QStringList m_paths;
};

} // namespace tessary::testing
