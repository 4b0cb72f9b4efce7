// The handshake run over QProcess, and the judgement of its answer.
#include "Views/Workspace/MCPHandshake.h"

#include "Localization/L10n.h"
#include "Models/TessaryVersion.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/Workspace/MCPSetupContent.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

namespace tessary {

namespace {

constexpr int shownCharacters = 80;

// Bytes that are not UTF-8 give the empty text.
QString decoded(const QByteArray& output) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(output);
    return decoder.hasError() ? QString() : text;
}

} // namespace

HandshakeOutcome judgeHandshakeOutput(const QByteArray& output) {
    const QString text = decoded(output);
    if (text.contains(QStringLiteral("tessary-mcp")) && text.contains(QStringLiteral("protocolVersion")))
        return {HandshakeOutcome::Success{}};
    return {HandshakeOutcome::UnexpectedResponse{leadingCharacters(text, shownCharacters)}};
}

QString handshakeNotFoundLine(ResolvedLanguage language, const QString& path) {
    return L10n::textIn(language, QStringLiteral("未找到可执行文件：%1"), path);
}

QString handshakeLine(ResolvedLanguage language, const HandshakeOutcome& outcome) {
    if (std::holds_alternative<HandshakeOutcome::Success>(outcome.value)) {
        const QString version = QString::fromUtf8(TessaryVersion::current.data(), qsizetype(TessaryVersion::current.size()));
        return L10n::textIn(language, QStringLiteral("✓ MCP 握手成功（tessary-mcp v%1 就绪）"), version);
    }
    if (const auto* failure = std::get_if<HandshakeOutcome::LaunchFailure>(&outcome.value))
        return L10n::textIn(language, QStringLiteral("启动失败：%1"), failure->description);
    const QString& text = std::get<HandshakeOutcome::UnexpectedResponse>(outcome.value).text;
    return L10n::textIn(language, QStringLiteral("响应异常：%1"), text);
}

MCPHandshakeRun::MCPHandshakeRun(const MCPServerLaunch& launch, QObject* parent, std::chrono::milliseconds bound)
    : QObject(parent), m_process(new QProcess(this)), m_bound(new QTimer(this)), m_boundTime(bound) {
    // Standard error stays the application's: a server's start-up error never reaches the page.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setProgram(launch.command);
    m_process->setArguments(launch.arguments);
    // Not the application's environment: the one a client gives, so the test fails where a
    // client would (an empty store found with HOME alone).
    m_process->setProcessEnvironment(mcpClientEnvironment(launch, QProcessEnvironment::systemEnvironment()));
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
        readOutput();
        // The bound holds even while a flood of output keeps the event loop busy.
        if (!m_done && m_started.hasExpired(m_boundTime.count())) finish(outcomeSoFar());
    });
    connect(m_process, &QProcess::started, this, [this] {
        // A server that has already gone makes this write fail; the run goes on to its exit.
        m_process->write(mcpHandshakeRequest, qint64(sizeof(mcpHandshakeRequest) - 1));
        m_process->closeWriteChannel();
    });
    connect(m_process, &QProcess::finished, this, [this] {
        readOutput();
        // The exit status is not looked at: an answer is an answer.
        if (!m_done) finish(judgeHandshakeOutput(m_output));
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) finish({HandshakeOutcome::LaunchFailure{m_process->errorString()}});
    });
    // A server that never exits after its input has ended is stopped; what it wrote until then is
    // no answer.
    m_bound->setSingleShot(true);
    connect(m_bound, &QTimer::timeout, this, [this] {
        readOutput();
        if (!m_done) finish(outcomeSoFar());
    });
    m_bound->start(bound);
    m_started.start();
    // On the next turn, once the caller has connected to `finished`: a start that fails at once
    // reports synchronously.
    QMetaObject::invokeMethod(m_process, [this] { m_process->start(QIODevice::ReadWrite); }, Qt::QueuedConnection);
}

HandshakeOutcome MCPHandshakeRun::outcomeSoFar() const {
    return {HandshakeOutcome::UnexpectedResponse{leadingCharacters(decoded(m_output), shownCharacters)}};
}

void MCPHandshakeRun::readOutput() {
    if (m_done) return;
    // Never more than the limit: past it nothing could change the outcome, so the run ends there
    // (and a program that floods its output is stopped).
    const qint64 room = outputLimit - m_output.size();
    if (room > 0) m_output += m_process->read(room);
    if (m_output.size() >= outputLimit) finish(judgeHandshakeOutput(m_output));
}

void MCPHandshakeRun::finish(HandshakeOutcome outcome) {
    if (m_done) return;
    m_done = true;
    m_bound->stop();
    m_process->disconnect(this);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
    emit finished(std::move(outcome));
    deleteLater();
}

void runMCPHandshakeTest(const MCPServerLaunch& launch, QObject* receiver, std::function<void(QString)> status,
                         std::chrono::milliseconds bound) {
    const L10n& l10n = L10n::shared();
    if (!isExecutableProgram(launch.command)) {
        status(handshakeNotFoundLine(l10n.resolvedLanguage(), launch.command));
        return;
    }
    status(l10n.t(QStringLiteral("正在握手检测…")));
    // Owned by the application: leaving the page neither stops the run nor waits for it.
    auto* run = new MCPHandshakeRun(launch, QCoreApplication::instance(), bound);
    QObject::connect(run, &MCPHandshakeRun::finished, receiver, [status = std::move(status)](const HandshakeOutcome& outcome) {
        status(handshakeLine(L10n::shared().resolvedLanguage(), outcome));
    });
}

} // namespace tessary
