// Texts of the transport's failures.
#include "Protocols/TransportError.h"

namespace tessary {

namespace {

// Builds the errors of the socket layer, each with a kind, its payload and a ready Chinese text. A
// factory fills the payload slots its kind does not use with an empty string or port 0, and the
// private constructor has describe() compose the text. The endpoint, connection and TLS failure
// kinds put payload into that text; the other four are fixed sentences.
std::string describe(TransportError::Kind kind, const std::string& host, std::int64_t port, const std::string& message) {
    switch (kind) {
    case TransportError::Kind::invalidEndpoint:
        return "无效的服务器地址或端口：" + host + ":" + std::to_string(port);
    case TransportError::Kind::connectionFailed:
        return "无法连接到邮件服务器：" + message;
    case TransportError::Kind::tlsFailed:
        return "TLS 安全连接升级失败：" + message;
    case TransportError::Kind::closed:
        return "服务器已关闭连接";
    case TransportError::Kind::timeout:
        return "连接服务器超时，请检查网络、服务器地址或端口设置";
    case TransportError::Kind::tlsUpgradeUnsupported:
        return "当前连接不支持 STARTTLS 升级";
    // The limit is written out in words here, so it has to be kept in step with
    // AsyncSocketTransport::maxLineLength.
    case TransportError::Kind::lineTooLong:
        return "服务器响应行过长（超过 64 MiB），连接已中止";
    }
    return {};
}

} // namespace

// The base is initialised first, so describe() reads host and message before the members take them
// by move.
TransportError::TransportError(Kind kind, std::string host, std::int64_t port, std::string message)
    : TessaryErrorBase(describe(kind, host, port, message)), m_kind(kind), m_host(std::move(host)), m_port(port),
      m_message(std::move(message)) {}

// The port stays 64 bits wide, so a value outside the TCP range, such as 70000, is reported as it
// was given.
TransportError TransportError::invalidEndpoint(std::string host, std::int64_t port) {
    return TransportError(Kind::invalidEndpoint, std::move(host), port, {});
}
TransportError TransportError::connectionFailed(std::string message) {
    return TransportError(Kind::connectionFailed, {}, 0, std::move(message));
}
TransportError TransportError::tlsFailed(std::string message) {
    return TransportError(Kind::tlsFailed, {}, 0, std::move(message));
}
TransportError TransportError::closed() { return TransportError(Kind::closed, {}, 0, {}); }
TransportError TransportError::timeout() { return TransportError(Kind::timeout, {}, 0, {}); }
TransportError TransportError::tlsUpgradeUnsupported() { return TransportError(Kind::tlsUpgradeUnsupported, {}, 0, {}); }
TransportError TransportError::lineTooLong() { return TransportError(Kind::lineTooLong, {}, 0, {}); }

std::string toString(TransportError::Kind kind) {
    switch (kind) {
    case TransportError::Kind::invalidEndpoint: return "invalidEndpoint";
    case TransportError::Kind::connectionFailed: return "connectionFailed";
    case TransportError::Kind::tlsFailed: return "tlsFailed";
    case TransportError::Kind::closed: return "closed";
    case TransportError::Kind::timeout: return "timeout";
    case TransportError::Kind::tlsUpgradeUnsupported: return "tlsUpgradeUnsupported";
    case TransportError::Kind::lineTooLong: return "lineTooLong";
    }
    // Covers a value outside the enumerators. With no default label, compilers can warn when a new
    // kind lacks its case.
    return "?";
}

} // namespace tessary
