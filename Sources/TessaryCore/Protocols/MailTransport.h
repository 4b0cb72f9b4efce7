// The byte stream under the IMAP and SMTP clients: lines for replies, exact blocks for literals,
// writes, an in-place TLS upgrade and close. AsyncSocketTransport is the real one; tests may add
// a scripted in-memory one.
#pragma once

#include "Platform/Bytes.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary {

// Every operation blocks the calling thread, bounded by the transport's per-operation timeout,
// and throws TransportError. One thread drives a transport at a time; close() alone may be
// called from any other thread, and interrupts a blocked read or write.
class MailTransport {
public:
    virtual ~MailTransport() = default;

    virtual void connect() = 0;
    // The next line without its terminator (LF, or CR LF); not valid UTF-8 -> read as Latin-1.
    virtual std::string readLine() = 0;
    // Exactly `count` bytes (empty without I/O when count is 0).
    virtual Bytes readExact(std::size_t count) = 0;
    virtual void write(std::string_view bytes) = 0;
    void write(const Bytes& bytes) { write(stringViewFromBytes(bytes)); }
    // STARTTLS: switches the open plain connection to TLS in place, after the server said yes.
    virtual void upgradeToTLS() = 0;
    // Never throws; harmless before connect and when repeated.
    virtual void close() noexcept = 0;

    // Appends CR LF and writes the line in one call.
    void writeLine(std::string_view text) {
        std::string line;
        line.reserve(text.size() + 2);
        line.append(text);
        line.append("\r\n");
        write(std::string_view(line));
    }
};

} // namespace tessary
