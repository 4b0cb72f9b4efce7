// The contacts page's response to typing over an address book of 5,000 contacts: from a key press
// in its search field to the list having been filtered, applied to its model and painted; and the
// filter alone. Best, median and p99 over every keystroke of several typed queries.
#include "BenchReport.h"
#include "EventLoopTasks.h"
#include "KeyTyping.h"
#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "RecordingDesktopServices.h"
#include "ViewModels/MailViewModel.h"
#include "Views/Workspace/ContactsManagerFilter.h"
#include "Views/Workspace/ContactsManagerView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace tessary;

// Puts a made-up address book straight into the model, shows the contacts page and types six
// queries into its search field, one character at a time. Each character is timed with the event
// handling that follows it. The same queries are then run prefix by prefix against a search index
// built from the same contacts, without any widgets, which shows how much of a keystroke is
// filtering.
constexpr int kContacts = 5000;
constexpr int kRounds = 6;

std::vector<MailContact> addressBook() {
    const char* given[] = {"Anna", "李", "Hiroshi", "Max", "Zoë", "王", "Renée", "Sato", "Ivan", "陈"};
    const char* family[] = {"Schmidt", "雷", "Tanaka", "Mustermann", "Dupont", "芳", "Martin", "Yuki", "Petrov", "静"};
    const char* groups[] = {"同事", "客户", "供应商", "常用联系人", "Clients", "VIP", "家人", "Partners"};
    std::vector<MailContact> contacts;
    for (int n = 0; n < kContacts; ++n) {
        contacts.push_back(MailContact{.id = Uuid::random(),
                                       .name = std::string(given[n % 10]) + " " + family[(n / 10) % 10] + " " + std::to_string(n),
                                       .email = "person" + std::to_string(n) + "@" + (n % 3 ? "example.com" : "公司.cn"),
                                       .groupName = groups[n % 8],
                                       .note = n % 4 ? "" : "季度报价 · met at the fair " + std::to_string(n % 97),
                                       .isVIP = n % 50 == 0,
                                       .createdAt = Date::now()});
    }
    return contacts;
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    // Must come before QApplication, which picks its platform while being constructed. A platform
    // set by the caller is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    L10n::shared().setPreference(AppLanguage::zhHans);
    testing::RecordingDesktop desktop;
    MailViewModel model(MailWorkspace::ofActiveDataFolder(), desktop.services());
    const std::vector<MailContact> contacts = addressBook();
    // Set before the page is built, so the page finds the full book when it is first shown.
    MailViewModelProbe::setContacts(model, contacts);

    ContactsManagerView page(model.workspace(), model.preferences(), model.presentation(), model.windows(), model.desktop(),
                             {});
    page.resize(1100, 820);
    page.show();
    bench::settle();
    QLineEdit* field = page.searchField();

    // Covers a Latin prefix, two words, Chinese text, capitals, an accented letter and a query
    // meant to match nobody.
    const QString queries[] = {QStringLiteral("person12"), QStringLiteral("anna schmidt"), QStringLiteral("季度报价"),
                               QStringLiteral("EXAMPLE.COM"), QStringLiteral("zoë"), QStringLiteral("nobody-here")};
    std::vector<double> keystrokes;
    for (int round = 0; round < kRounds; ++round) {
        for (const QString& query : queries) {
            for (const QChar character : query) {
                QElapsedTimer timer;
                timer.start();
                // ASCII characters go through key events; the others have no simple key and are
                // inserted as finished text.
                if (character.unicode() < 128) bench::typeCharacter(field, character);
                else field->insert(QString(character)); // as an input method commits it
                bench::settle(2); // layout and paint of the changed list
                // The first round only warms up. The other five give 5 × 49 = 245 samples, 49
                // being the characters of all six queries.
                if (round > 0) keystrokes.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            // Empties the field outside the timer and lets the list recover, so restoring the full
            // list is not charged to the next query's first character.
            field->clear();
            bench::settle();
        }
    }

    // The filter alone, over the same queries' prefixes.
    const ContactSearchIndex index(contacts);
    std::vector<double> filters;
    // Adds up the result sizes over all rounds and is printed at the end, so the filter's results
    // are used and the calls cannot be dropped as dead code.
    std::size_t kept = 0;
    for (int round = 0; round < kRounds; ++round)
        for (const QString& query : queries)
            for (qsizetype length = 1; length <= query.size(); ++length) {
                // Times one prefix: "zoë" gives z, zo and zoë, as typing would. All six rounds
                // count here, making 294 samples.
                QElapsedTimer timer;
                timer.start();
                kept += index.filter(QStringLiteral("全部"), query.left(length)).size();
                filters.push_back(double(timer.nsecsElapsed()) / 1e6);
            }

    std::printf("%d contacts, goal per keystroke <= 16 ms (%zu kept in all)\n", kContacts, kept);
    bench::reportPercentiles("contacts keystroke to painted list", keystrokes);
    bench::reportPercentiles("contacts filter alone (5,000 folded entries)", filters);
    return 0;
}
