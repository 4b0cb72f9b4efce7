// PAM runs on a worker thread; its conversation hops to the GUI thread for the password dialog
// and waits there, so the window stays alive while the user types.
#include "Desktop/PamPrivacyLock.h"

#include "Localization/L10n.h"
#include "Platform/Files.h"
#include "ViewModels/ViewModelTasks.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMetaObject>
#include <QThread>

#include <security/pam_appl.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace tessary {

namespace {

namespace fs = std::filesystem;

// An override replaces the system folders entirely. Otherwise the order matters: serviceFile()
// takes the first match, so a file in /etc/pam.d wins over one of the same name under /usr/lib.
std::vector<fs::path> configFolders(const std::optional<fs::path>& override) {
    if (override) return {*override};
    return {"/etc/pam.d", "/usr/lib/pam.d", "/lib/pam.d"};
}

std::optional<fs::path> serviceFile(const std::optional<fs::path>& override, const std::string& service) {
    for (const fs::path& folder : configFolders(override)) {
        std::error_code error;
        // The error_code overload makes a missing or unreadable folder count as "no file here"
        // instead of throwing.
        if (fs::is_regular_file(folder / service, error)) return folder / service;
    }
    return std::nullopt;
}

// Whether the service's stack, with the files it includes, names a fingerprint module.
bool stackHasFingerprint(const std::optional<fs::path>& override, const std::string& service, std::set<std::string>& seen) {
    // Each service is scanned once, which ends the recursion when files include each other in a
    // circle.
    if (!seen.insert(service).second) return false;
    const auto file = serviceFile(override, service);
    if (!file) return false;
    std::ifstream in(*file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("pam_fprintd") != std::string::npos) return true;
        std::istringstream words(line);
        std::string first, second, third;
        // Two include forms are followed: "@include common-auth" has the file in the second word,
        // "auth include system-auth" in the third. Missing words stay empty and match neither.
        words >> first >> second >> third;
        if (first == "@include" && stackHasFingerprint(override, second, seen)) return true;
        if ((second == "include" || second == "substack") && stackHasFingerprint(override, third, seen)) return true;
    }
    return false;
}

// The name is copied at once, as getpwuid() returns storage that later calls reuse. A user id
// without an entry gives an empty name.
std::string currentUser() {
    if (const passwd* entry = ::getpwuid(::getuid())) return entry->pw_name;
    return {};
}

// State shared between authenticate() and converse(). The cancelled flag is what later tells a
// dismissed dialog from a wrong password.
struct Conversation {
    PamPrivacyLock::PasswordPrompt prompt;
    QString reason;
    bool cancelled = false;
};

// Runs on the PAM thread.
int converse(int count, const pam_message** messages, pam_response** responses, void* data) {
    auto* conversation = static_cast<Conversation*>(data);
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    // Zeroed memory matters: messages that are skipped below keep a null resp, which the cleanup
    // loop tests for. PAM takes over the array and its strings on success and releases them with
    // free(), hence calloc and strdup.
    auto* answers = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!answers) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const int style = messages[i]->msg_style;
        if (style != PAM_PROMPT_ECHO_OFF && style != PAM_PROMPT_ECHO_ON) continue; // information only
        const QString message = QString::fromLocal8Bit(messages[i]->msg ? messages[i]->msg : "");
        std::optional<QString> answer;
        // Blocks this thread until the GUI thread has run the prompt, so the lambda can capture
        // locals by reference. It must not be reached from the GUI thread itself, where a blocking
        // queued call deadlocks.
        QMetaObject::invokeMethod(
            qApp, [&] { answer = conversation->prompt(conversation->reason, message); }, Qt::BlockingQueuedConnection);
        // After a cancel PAM receives no responses, so answers collected for earlier messages are
        // wiped and freed here.
        if (!answer) {
            conversation->cancelled = true;
            for (int j = 0; j < i; ++j) {
                if (answers[j].resp) {
                    ::explicit_bzero(answers[j].resp, std::strlen(answers[j].resp));
                    std::free(answers[j].resp);
                }
            }
            std::free(answers);
            return PAM_CONV_ERR;
        }
        QByteArray bytes = answer->toLocal8Bit();
        answers[i].resp = ::strdup(bytes.constData());
        bytes.fill('\0');
    }
    *responses = answers;
    return PAM_SUCCESS;
}

// An accepted empty password is still an answer; only a dismissed dialog gives nullopt, which
// converse() treats as a cancel.
std::optional<QString> passwordDialog(const QString& reason, const QString& message) {
    bool accepted = false;
    const QString label = message.trimmed().isEmpty() ? reason : reason + u'\n' + message;
    const QString password = QInputDialog::getText(QApplication::activeWindow(), QStringLiteral("Tessary"), label,
                                                   QLineEdit::Password, QString(), &accepted);
    if (!accepted) return std::nullopt;
    return password;
}

} // namespace

PamPrivacyLock::PamPrivacyLock(PasswordPrompt prompt, std::optional<std::filesystem::path> configDirectory,
                               std::vector<std::string> services)
    : m_prompt(prompt ? std::move(prompt) : PasswordPrompt(passwordDialog)),
      m_configDirectory(std::move(configDirectory)), m_services(std::move(services)) {}

// The order of m_services is the order of preference: the first name with a configuration file is
// used.
std::optional<std::string> PamPrivacyLock::usableService() const {
    for (const std::string& service : m_services) {
        if (serviceFile(m_configDirectory, service)) return service;
    }
    return std::nullopt;
}

QCoro::Task<PrivacyLockService::Outcome> PamPrivacyLock::authenticate(QString reason) {
    const L10n& l10n = L10n::shared();
    const QString prompt = reason.isEmpty() ? l10n.t(QStringLiteral("解锁 Tessary 以查看您的邮件")) : reason;
    const auto service = usableService();
    if (!service) co_return Outcome{false, l10n.t(QStringLiteral("当前设备不支持系统解锁认证"))};
    // Held by shared_ptr and captured by value in the work, so the conversation lives as long as
    // PAM may call back into it. The lambda captures copies and not this object.
    auto conversation = std::make_shared<Conversation>(Conversation{m_prompt, prompt});
    auto work = [conversation, service = *service, directory = m_configDirectory]() -> Outcome {
        const pam_conv conv{converse, conversation.get()};
        pam_handle_t* handle = nullptr;
        const std::string user = currentUser();
        const std::string folder = directory ? directory->string() : std::string();
        // A null folder makes PAM use its standard directories.
        int status = ::pam_start_confdir(service.c_str(), user.c_str(), &conv, folder.empty() ? nullptr : folder.c_str(),
                                         &handle);
        if (status != PAM_SUCCESS) {
            const QString failure = QString::fromLocal8Bit(::pam_strerror(handle, status));
            if (handle) ::pam_end(handle, status);
            return Outcome{false, failure};
        }
        status = ::pam_authenticate(handle, 0);
        // The text is copied before pam_end() releases the handle.
        const QString failure = QString::fromLocal8Bit(::pam_strerror(handle, status));
        ::pam_end(handle, status);
        if (status == PAM_SUCCESS) return Outcome{true, std::nullopt};
        // Checked after success but before the general failure, because a cancel also makes
        // pam_authenticate() fail and its error text would otherwise be shown.
        if (conversation->cancelled) return Outcome{false, std::nullopt}; // a dismissed prompt is no error
        return Outcome{false, failure};
    };
    co_return co_await onWorker(work);
}

// Judged from the configuration text alone: it does not ask whether a reader is attached or a
// finger enrolled. With no usable service the label is the system password one.
QString PamPrivacyLock::biometryLabel() const {
    const L10n& l10n = L10n::shared();
    std::set<std::string> seen;
    const auto service = usableService();
    if (service && stackHasFingerprint(m_configDirectory, *service, seen)) return l10n.t(QStringLiteral("生物识别"));
    return l10n.t(QStringLiteral("系统密码"));
}

} // namespace tessary
