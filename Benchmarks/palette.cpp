// The command palette's response to typing: from a key press in its search field to the main
// window having filtered, laid out and painted the new list, with the list's 200 loaded messages
// and four accounts. Best and median over every keystroke of several typed queries.
#include "BenchReport.h"
#include "KeyTyping.h"
#include "Localization/L10n.h"
#include "MailModelBuilders.h"
#include "MailViewModelProbe.h"
#include "RecordingDesktopServices.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/PresentationArea.h"
#include "Views/CommandPalette/CommandPaletteOverlay.h"
#include "Views/MainWindow/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tessary;
using namespace tessary::testing;

// loadedList() indexes the account vector modulo this count, so the vector passed to it needs at
// least this many entries; main() builds exactly that many.
constexpr int kAccounts = 4;
constexpr int kMessages = 200;
// Round 0 is not recorded, so this must be at least 2, or the statistics would read from an empty
// vector.
constexpr int kRounds = 8;

std::vector<MailMessage> loadedList(const std::vector<MailAccount>& accounts) {
    const char* subjects[] = {"Quarterly report", "Team meeting notes", "Invoice for March", "Flight booking",
                              "Project kickoff", "Weekly digest", "Re: design review", "Your order has shipped"};
    const char* senders[] = {"Anna Schmidt", "李雷", "Tanaka Hiroshi", "Billing", "Max Mustermann"};
    std::vector<MailMessage> messages;
    for (int n = 0; n < kMessages; ++n) {
        const MailAccount& account = accounts[std::size_t(n % kAccounts)];
        const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        MailMessage message = makeMessage(inbox, std::uint32_t(n + 1),
                                          std::string(subjects[n % 8]) + " #" + std::to_string(n));
        message.from = address(senders[n % 5], "sender" + std::to_string(n % 17) + "@example.org");
        // Mixes Latin, Chinese and Japanese text, so one snippet spans several scripts.
        message.snippet = "Hello, please find the details of item " + std::to_string(n) +
                          " below. 会议纪要和附件请查收。よろしくお願いします。";
        message.isRead = n % 3 == 0;
        messages.push_back(std::move(message));
    }
    return messages;
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    // Must come before QApplication, which picks its platform plugin on construction. A value
    // already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    L10n::shared().setPreference(AppLanguage::en);
    // Declared before the model, and the model before the window, so destruction runs in reverse
    // and each outlives what was built on it.
    RecordingDesktop desktop;
    MailViewModel model(MailWorkspace::ofActiveDataFolder(), desktop.services());
    std::vector<MailAccount> accounts;
    for (int n = 1; n <= kAccounts; ++n) accounts.push_back(makeAccount(n));
    MailViewModelProbe::setHasBootstrapped(model, true);
    MailViewModelProbe::setAccounts(model, accounts);
    MailViewModelProbe::setMessages(model, loadedList(accounts));

    MainWindow window(model);
    window.resize(1260, 780);
    window.show();
    QApplication::processEvents();
    model.presentation().showCommandPalette(true);
    CommandPaletteOverlay* palette = window.commandPalette();
    QLineEdit* field = palette->searchField();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) QApplication::processEvents(); // past the fade-in

    const QString queries[] = {QStringLiteral("meeting notes"), QStringLiteral("invoice"), QStringLiteral("sync all"),
                               QStringLiteral("anna"), QStringLiteral("会议")};
    std::vector<double> milliseconds;
    for (int round = 0; round < kRounds; ++round) {
        for (const QString& query : queries) {
            // Steps through UTF-16 units; both characters of the Chinese query fit in one unit
            // each, so they count as two keystrokes.
            for (const QChar character : query) {
                QElapsedTimer timer;
                timer.start();
                tessary::bench::typeCharacter(field, character);
                QApplication::processEvents(); // layout and paint of the changed list
                // Round 0 only warms up. The five queries have 13 + 7 + 8 + 4 + 2 = 34 characters,
                // so the other seven rounds give 238 samples.
                if (round > 0) milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            // Clearing and its event processing stay outside the timer, so the next query's first
            // key isn't charged for them.
            field->clear();
            QApplication::processEvents();
        }
    }
    // The best, median and p95 below are read by position, so they need ascending order: with 238
    // samples, indices 0, 119 and 226.
    std::sort(milliseconds.begin(), milliseconds.end());
    // The listed count is taken after the last clear, so it reflects an empty search field, not a
    // query's matches.
    std::printf("palette keystroke to painted list (%d messages, %d accounts, %zu listed at the end): best %6.2f ms"
                "   median %6.2f ms   p95 %6.2f ms   (%zu keystrokes)\n",
                kMessages, kAccounts, palette->items().size(), milliseconds.front(),
                milliseconds[milliseconds.size() / 2], milliseconds[milliseconds.size() * 95 / 100], milliseconds.size());
    return 0;
}
