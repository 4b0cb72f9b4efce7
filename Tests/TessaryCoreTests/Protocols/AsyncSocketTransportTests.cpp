// The socket transport against scripted peers on loopback: framing, timeouts, close from
// another thread, refused STARTTLS upgrades and the line-length cap.
#include "Protocols/AsyncSocketTransport.h"
#include "Protocols/IMAPClient.h"

#include "LoopbackPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tessary;
using tessary::testing::LoopbackPeer;

namespace {

TransportError::Kind kindOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const TransportError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no TransportError";
    return TransportError::Kind::invalidEndpoint;
}

} // namespace

TEST(AsyncSocketTransport, EndpointIsCheckedBeforeAnyIO) {
    struct Case {
        const char* situation;
        std::string host;
        std::int64_t port;
        std::string description;
    } cases[] = {
        {"port 0", "mail.example.com", 0, "无效的服务器地址或端口：mail.example.com:0"},
        {"port 65536", "mail.example.com", 65536, "无效的服务器地址或端口：mail.example.com:65536"},
        {"port beyond 32 bits", "h", 4294967297LL, "无效的服务器地址或端口：h:4294967297"},
        {"empty host", "", 0, "无效的服务器地址或端口：:0"},
    };
    for (const auto& c : cases) {
        AsyncSocketTransport transport(c.host, c.port, SecurityMode::none, 5);
        try {
            transport.connect();
            ADD_FAILURE() << c.situation;
        } catch (const TransportError& error) {
            EXPECT_EQ(error.kind(), TransportError::Kind::invalidEndpoint) << c.situation;
            EXPECT_EQ(error.description(), c.description) << c.situation;
        }
    }
}

TEST(AsyncSocketTransport, SplitsLinesAndExactBlocks) {
    LoopbackPeer peer([](int fd) {
        LoopbackPeer::send(fd, "A\r\nB\nC\r\r\n\r\n\xE9\nsp");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        LoopbackPeer::send(fd, "lit\r\n123");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        LoopbackPeer::send(fd, "4567890abc");
        LoopbackPeer::readLine(fd);
    });
    AsyncSocketTransport transport("127.0.0.1", peer.port(), SecurityMode::none, 5);
    transport.connect();
    EXPECT_EQ(transport.readLine(), "A");
    EXPECT_EQ(transport.readLine(), "B");
    EXPECT_EQ(transport.readLine(), "C\r");
    EXPECT_EQ(transport.readLine(), "");
    EXPECT_EQ(transport.readLine(), "\u00E9"); // not UTF-8: read as Latin-1
    EXPECT_EQ(transport.readLine(), "split");
    EXPECT_TRUE(transport.readExact(0).empty());
    EXPECT_EQ(stringFromBytes(transport.readExact(5)), "12345");
    EXPECT_EQ(stringFromBytes(transport.readExact(8)), "67890abc");
    transport.close();
    transport.close();
    EXPECT_EQ(kindOf([&] { transport.readLine(); }), TransportError::Kind::closed);
    EXPECT_EQ(kindOf([&] { transport.writeLine("x"); }), TransportError::Kind::closed);
}

TEST(AsyncSocketTransport, LiteralAfterALongLineCrossesTheCompaction) {
    // A line ending just below 1 MiB into the buffer, then a literal whose read moves the start
    // of the buffer past the point where consumed bytes are dropped: the next lines must still
    // be found. The first reply leaves 5 bytes behind, so that full 64 KiB receives end 11 bytes
    // past 1 MiB, behind the line's LF.
    constexpr std::size_t lineLength = (1u << 20) - 3 - 6;
    LoopbackPeer peer([](int fd) {
        LoopbackPeer::send(fd, "start\n" + std::string(5, 'x'));
        if (LoopbackPeer::readLine(fd) != "go")
            return;
        LoopbackPeer::send(fd, std::string(lineLength - 5, 'x') + "\n" + std::string(100, 'y') + "\r\nnext\r\n");
        LoopbackPeer::readLine(fd);
    });
    AsyncSocketTransport transport("127.0.0.1", peer.port(), SecurityMode::none, 10);
    transport.connect();
    EXPECT_EQ(transport.readLine(), "start");
    transport.writeLine("go");
    EXPECT_EQ(transport.readLine(), std::string(lineLength, 'x'));
    EXPECT_EQ(stringFromBytes(transport.readExact(5)), std::string(5, 'y'));
    EXPECT_EQ(transport.readLine(), std::string(95, 'y'));
    EXPECT_EQ(transport.readLine(), "next");
    transport.close();
}

TEST(AsyncSocketTransport, PeerClosingMidLineIsClosed) {
    LoopbackPeer peer([](int fd) { LoopbackPeer::send(fd, "* OK partial"); });
    AsyncSocketTransport transport("127.0.0.1", peer.port(), SecurityMode::none, 5);
    transport.connect();
    EXPECT_EQ(kindOf([&] { transport.readLine(); }), TransportError::Kind::closed);
}

TEST(AsyncSocketTransport, SilentListenerTimesOut) {
    LoopbackPeer plainPeer;
    AsyncSocketTransport plain("127.0.0.1", plainPeer.port(), SecurityMode::none, 0.2);
    plain.connect();
    EXPECT_EQ(kindOf([&] { plain.readLine(); }), TransportError::Kind::timeout);
    // The timed-out connection is cancelled.
    EXPECT_EQ(kindOf([&] { plain.readLine(); }), TransportError::Kind::closed);
    EXPECT_EQ(kindOf([&] { plain.writeLine("A0001 NOOP"); }), TransportError::Kind::closed);

    // A TLS handshake that gets no answer ends the same way.
    LoopbackPeer tlsPeer;
    AsyncSocketTransport tls("127.0.0.1", tlsPeer.port(), SecurityMode::implicitTLS, 0.2);
    EXPECT_EQ(kindOf([&] { tls.connect(); }), TransportError::Kind::timeout);
}

namespace {

// Sends `bytes` one at a time with a pause after each, until they are out or the client has gone.
void trickle(int fd, const std::string& bytes, std::chrono::milliseconds pause) {
    for (char c : bytes) {
        if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1)
            return;
        std::this_thread::sleep_for(pause);
    }
}

} // namespace

// The timeout bounds a whole line, not each byte of it; a literal only needs bytes to keep coming.
TEST(AsyncSocketTransport, TricklingPeerTimesOutALineButNotALiteral) {
    const auto pause = std::chrono::milliseconds(300);
    LoopbackPeer linePeer([&](int fd) { trickle(fd, "* OK a line sent a byte at a time\r\n", pause); });
    AsyncSocketTransport lineReader("127.0.0.1", linePeer.port(), SecurityMode::none, 1);
    lineReader.connect();
    EXPECT_EQ(kindOf([&] { lineReader.readLine(); }), TransportError::Kind::timeout);

    LoopbackPeer literalPeer([&](int fd) { trickle(fd, "0123456", pause); });
    AsyncSocketTransport literalReader("127.0.0.1", literalPeer.port(), SecurityMode::none, 1);
    literalReader.connect();
    EXPECT_EQ(stringFromBytes(literalReader.readExact(7)), "0123456");
}

TEST(AsyncSocketTransport, RefusedPortIsConnectionFailed) {
    // A bound socket that does not listen refuses connections and keeps the port from others.
    int reserved = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(reserved, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(reserved, reinterpret_cast<sockaddr*>(&address), &length);
    AsyncSocketTransport transport("127.0.0.1", ntohs(address.sin_port), SecurityMode::none, 5);
    try {
        transport.connect();
        ADD_FAILURE() << "connected";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::connectionFailed);
        EXPECT_EQ(error.description(), "无法连接到邮件服务器：Connection refused");
    }
    EXPECT_EQ(kindOf([&] { transport.readLine(); }), TransportError::Kind::closed);
    ::close(reserved);
}

TEST(AsyncSocketTransport, CloseFromAnotherThreadInterruptsABlockedRead) {
    LoopbackPeer peer([](int fd) { LoopbackPeer::readLine(fd); });
    AsyncSocketTransport transport("127.0.0.1", peer.port(), SecurityMode::none, 60);
    transport.connect();
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        transport.close();
    });
    EXPECT_EQ(kindOf([&] { transport.readLine(); }), TransportError::Kind::closed);
    closer.join();
    EXPECT_FALSE(transport.isConnected());
}

TEST(AsyncSocketTransport, UpgradeNeedsTheStartTLSMode) {
    LoopbackPeer peer([](int fd) { LoopbackPeer::readLine(fd); });
    AsyncSocketTransport transport("127.0.0.1", peer.port(), SecurityMode::none, 5);
    transport.connect();
    EXPECT_EQ(kindOf([&] { transport.upgradeToTLS(); }), TransportError::Kind::tlsUpgradeUnsupported);
    AsyncSocketTransport unconnected("127.0.0.1", peer.port(), SecurityMode::startTLS, 5);
    EXPECT_EQ(kindOf([&] { unconnected.upgradeToTLS(); }), TransportError::Kind::tlsUpgradeUnsupported);
}

TEST(AsyncSocketTransport, StartTLSWithPipelinedBytesIsRefused) {
    // The server's OK and an injected response arrive in one segment, before the handshake.
    LoopbackPeer peer([](int fd) {
        LoopbackPeer::send(fd, "* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n");
        if (LoopbackPeer::readLine(fd) == "A0001 STARTTLS")
            LoopbackPeer::send(fd, "A0001 OK Begin TLS negotiation now\r\n* 1 EXISTS\r\n");
        LoopbackPeer::readLine(fd);
    });
    IMAPClient client(std::make_unique<AsyncSocketTransport>("127.0.0.1", peer.port(), SecurityMode::startTLS, 5),
                      SecurityMode::startTLS);
    try {
        client.connect();
        ADD_FAILURE() << "upgrade accepted";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::tlsFailed);
        EXPECT_EQ(error.description(), "TLS 安全连接升级失败：STARTTLS 升级前检测到未消费的明文缓冲数据");
    }
    // The refused upgrade closed the transport.
    EXPECT_EQ(kindOf([&] { client.supportsIDLE(); }), TransportError::Kind::closed);
}

TEST(AsyncSocketTransport, OverlongLineIsAProtocolFailure) {
    LoopbackPeer peer([](int fd) {
        std::string block(1 << 20, 'x');
        for (std::size_t sent = 0; sent <= AsyncSocketTransport::maxLineLength + block.size(); sent += block.size())
            LoopbackPeer::send(fd, block);
    });
    // The line must pass the limit before the read times out: ThreadSanitizer's build reads the
    // 16 MiB and more in ten to twenty-five seconds, where others take well under one.
#if defined(__SANITIZE_THREAD__)
    constexpr int timeoutSeconds = 120;
#else
    constexpr int timeoutSeconds = 10;
#endif
    AsyncSocketTransport transport("127.0.0.1", peer.port(), SecurityMode::none, timeoutSeconds);
    transport.connect();
    EXPECT_EQ(kindOf([&] { transport.readLine(); }), TransportError::Kind::lineTooLong);
    transport.close();
}
