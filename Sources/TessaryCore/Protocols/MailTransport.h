// The byte stream under the IMAP and SMTP clients: lines for replies, exact blocks for literals,
// writes, an in-place TLS upgrade and close. AsyncSocketTransport is the real one; tests may add
// a scripted in-memory one.
#pragma once

#include "Platform/Bytes.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary {

// Every operation blocks the calling thread and throws TransportError; the transport's one
// timeout bounds it as each says. One thread drives a transport at a time; close() alone may be
// called from any other thread, and interrupts a blocked read or write.
class MailTransport {
public:
    virtual ~MailTransport() = default;

    // The whole connect (TLS handshake included) within the timeout.
    virtual void connect() = 0;
    // The next line without its terminator (LF, or CR LF); not valid UTF-8 -> read as Latin-1.
    // The timeout is a deadline for the whole line: a peer that sends it a byte at a time
    // cannot keep the read waiting beyond it.
    virtual std::string readLine() = 0;
    // Exactly `count` bytes (empty without I/O when count is 0). Fails when no byte arrives
    // for the timeout, so a large literal on a slow link still arrives as long as it flows.
    virtual Bytes readExact(std::size_t count) = 0;
    // Within the timeout (over TLS, each 64 KiB piece of it).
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
