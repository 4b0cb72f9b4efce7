// The MCP page's handshake self-test: tessary-mcp started as an AI client starts it from the
// copied snippet (its command, arguments and environment), one "initialize" line written and its
// input closed, its answer read while it runs. The run ends when the server exits, once the first
// MiB of its output is read, or after a fixed bound (killed).
#pragma once

#include "Localization/AppLanguage.h"
#include "Views/Workspace/MCPSetupContent.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <variant>

class QProcess;
class QTimer;

namespace tessary {

struct HandshakeOutcome {
    struct UnexpectedResponse {
        QString text; // at most the first 80 characters the server wrote
        bool operator==(const UnexpectedResponse&) const = default;
    };
    struct LaunchFailure {
        QString description;
        bool operator==(const LaunchFailure&) const = default;
    };
    struct Success {
        bool operator==(const Success&) const = default;
    };
    std::variant<UnexpectedResponse, LaunchFailure, Success> value;
    bool operator==(const HandshakeOutcome&) const = default;
};

// The request, exactly as written to the server's standard input (58 characters and a line feed).
inline constexpr char mcpHandshakeRequest[] = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\n";

// What the server wrote, judged: both marks anywhere means success; otherwise the first 80
// user-perceived characters (nothing for bytes that are not UTF-8).
HandshakeOutcome judgeHandshakeOutput(const QByteArray& output);

// The status lines, in `language`.
QString handshakeNotFoundLine(ResolvedLanguage language, const QString& path);
QString handshakeLine(ResolvedLanguage language, const HandshakeOutcome& outcome);

// One run. Deletes itself after `finished`.
class MCPHandshakeRun : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultBound{10'000};
    // What is read of the server's output at most; the answer to "initialize" is a few hundred
    // bytes, and past this nothing could change the outcome.
    static constexpr qsizetype outputLimit = 1024 * 1024;

    // Starts the launch on the next turn of the event loop: its command and arguments, the
    // environment a client gives it (mcpClientEnvironment), the application's working folder and
    // standard error.
    explicit MCPHandshakeRun(const MCPServerLaunch& launch, QObject* parent = nullptr,
                             std::chrono::milliseconds bound = defaultBound);

signals:
    void finished(tessary::HandshakeOutcome outcome);

private:
    void finish(HandshakeOutcome outcome);
    void readOutput();
    HandshakeOutcome outcomeSoFar() const;

    QProcess* m_process;
    QTimer* m_bound;
    QElapsedTimer m_started;
    std::chrono::milliseconds m_boundTime;
    QByteArray m_output;
    bool m_done = false;
};

// The self-test of the launch: without an executable file at its command, the not-found line at
// once and no process; otherwise the running text, then one result line when the run ends. Each
// line is in the language in effect when it is written; `status` is not called once `receiver` is
// gone, while the run itself goes on.
void runMCPHandshakeTest(const MCPServerLaunch& launch, QObject* receiver, std::function<void(QString)> status,
                         std::chrono::milliseconds bound = MCPHandshakeRun::defaultBound);

} // namespace tessary
