// The account sheet's check of both servers with a secret that need not be stored: IMAP sign-in,
// LIST and EXAMINE INBOX beside SMTP sign-in, each reported as a line for the user.
#include "Sync/MailSyncEngine.h"

#include <future>

namespace tessary {

namespace {

// One server's outcome: `detail` is either the success line or the text of the caught exception,
// and `folderCount` stays 0 unless the whole IMAP check succeeds.
struct CheckResult {
    bool success = false;
    std::string detail;
    std::int64_t folderCount = 0;
};

// An empty secret becomes no override at all, so the sign-in code falls back to what is stored for
// the account.
std::optional<std::string> overrideFrom(const std::string& secret) {
    return secret.empty() ? std::nullopt : std::optional<std::string>(secret);
}

} // namespace

ConnectionTestResult MailSyncEngine::testConnection(const MailAccount& account, const std::string& password) {
    auto bothFailed = [](const std::exception& error) {
        return ConnectionTestResult{.imapSuccess = false,
                                    .imapDetail = error.what(),
                                    .imapFolderCount = 0,
                                    .smtpSuccess = false,
                                    .smtpDetail = error.what()};
    };
    // Declared outside the try so that it lives until both checks have ended, while an exception
    // from its constructor still becomes a result that fails both servers.
    std::optional<Operation> operation;
    std::string secret = password;
    try {
        operation.emplace(*this);
        // Resolved once, before the checks split, so both sign in with the same access token and
        // an expired one is not refreshed twice at the same time.
        if (account.authMethod == AuthMethod::oauth2)
            secret = resolveAccessToken(account, overrideFrom(password));
    } catch (const std::exception& error) {
        return bothFailed(error);
    }
    const bool oauth = account.authMethod == AuthMethod::oauth2;

    auto imapCheck = [&]() -> CheckResult {
        std::optional<IMAPSession> session;
        try {
            session.emplace(*this, makeIMAPClient(account, connectionTestTimeout));
            IMAPClient& client = session->client();
            client.connect();
            authenticateIMAP(client, account, overrideFrom(secret));
            // Counted before the EXAMINE, but reported only if that succeeds too: a server listing
            // 12 folders and refusing INBOX gives a failure with 0 folders.
            auto count = static_cast<std::int64_t>(client.listMailboxes().size());
            client.examine("INBOX");
            session->logout();
            return {true, std::string(oauth ? "XOAUTH2" : "IMAP") + " 连接与收件箱验证成功（发现 " + std::to_string(count) + " 个文件夹）",
                    count};
        } catch (const std::exception& error) {
            // Empty when creating or registering the client threw; otherwise the catch still takes
            // leave of the server.
            if (session)
                session->logout();
            return {false, error.what(), 0};
        }
    };
    auto smtpCheck = [&]() -> CheckResult {
        try {
            SMTPSession session(*this, makeSMTPClient(account, connectionTestTimeout));
            try {
                connectAndAuthenticateSMTP(session.client(), account, overrideFrom(secret));
            } catch (...) {
                // Without this the session's destructor would drop the connection instead of
                // sending QUIT.
                session.quit();
                throw;
            }
            session.quit();
            return {true, std::string(oauth ? "SMTP XOAUTH2" : "SMTP") + " 发信服务认证成功", 0};
        } catch (const std::exception& error) {
            return {false, error.what(), 0};
        }
    };

    // SMTP runs on its own thread and IMAP on the caller's. Both only read the captured locals,
    // and these outlive the thread because `get()`, or the future's destructor, waits for it.
    std::future<CheckResult> smtp = std::async(std::launch::async, smtpCheck);
    CheckResult imap = imapCheck();
    CheckResult smtpResult = smtp.get();
    return ConnectionTestResult{.imapSuccess = imap.success,
                                .imapDetail = imap.detail,
                                .imapFolderCount = imap.folderCount,
                                .smtpSuccess = smtpResult.success,
                                .smtpDetail = smtpResult.detail};
}

} // namespace tessary
