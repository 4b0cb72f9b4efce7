// Which providers file submitted mail in Sent themselves (no Sent copy is uploaded for them).
#include "Sync/MailSyncEngine.h"

#include "MailModelBuilders.h"
#include "MailSyncEngineProbe.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

// The id and the SMTP host are separate ways to a yes, both regardless of case. The ids "hotmail"
// and "live" do not count alone here, although isMicrosoftIMAPAccount accepts them: "hotmail" on
// smtp.example.com gives false, on smtp.live.com true.
TEST(MailSyncEngine, ProvidersThatSaveSentMailThemselves) {
    struct Case {
        const char* name;
        std::string providerId;
        std::string smtpHost;
        bool expected;
    };
    const Case cases[] = {
        {"gmail in any case", "GMail", "smtp.example.com", true},
        {"google", "google", "", true},
        {"outlook", "outlook", "", true},
        {"office365", "Office365", "", true},
        {"microsoft", "microsoft", "", true},
        {"hotmail only through its host", "hotmail", "smtp.example.com", false},
        {"live only through its host", "live", "smtp.example.com", false},
        {"custom on Google's host", "custom", "smtp.gmail.com", true},
        {"custom on Google's other domain", "custom", "SMTP.GoogleMail.com", true},
        {"custom on Microsoft's business host", "custom", "smtp.office365.com", true},
        {"custom on Microsoft's consumer host", "custom", "smtp-mail.outlook.com", true},
        {"custom on the older consumer host", "hotmail", "smtp.live.com", true},
        {"custom elsewhere", "custom", "smtp.example.com", false},
        {"qq", "qq", "smtp.qq.com", false},
    };
    for (const auto& item : cases) {
        // Only the provider id and the SMTP host differ between rows; the rest, the IMAP host
        // included, stays as makeAccount() sets it.
        MailAccount account = testing::makeAccount();
        account.providerId = item.providerId;
        account.smtpHost = item.smtpHost;
        // A wrong yes would leave a message without its Sent copy, a wrong no would store it
        // twice.
        EXPECT_EQ(MailSyncEngineProbe::providerAutoSavesSent(account), item.expected) << item.name;
    }
}

} // namespace
} // namespace tessary
