// The list search at 100,000 stored messages: from one keystroke in the list column's search
// field to the updated, repainted column, less the field's debounce pause (best and median of
// 20 keystrokes). The main window's own observer schedules the reload, as in the program. The
// store's own query for the same text is timed beside it, as the floor of that figure.
#include "BenchReport.h"
#include "MailModelBuilders.h"
#include "MailViewModelProbe.h"
#include "Storage/MailStore.h"
#include "Storage/StorageLocationManager.h"
#include "ViewModels/AccountsArea.h"
#include "ViewModels/MailViewModel.h"
#include "ViewModels/MessageListArea.h"
#include "ViewModels/Navigation.h"
#include "Views/MainWindow/MainWindow.h"
#include "Views/MainWindow/PaneArea.h"
#include "Views/MessageList/ListToolbar.h"
#include "Views/MessageList/MessageListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace tessary;
using namespace tessary::testing;

constexpr int storedMessages = 100'000;
constexpr int keystrokes = 20;
constexpr double debounceMs = 160;

void seedStore() {
    MailStore store(StorageLocationManager::activeDatabaseURL());
    std::mt19937 random(7);
    for (int n = 1; n <= 2; ++n) {
        MailAccount account = makeAccount(n);
        account.isDemo = true; // nothing reaches a server
        store.upsertAccount(account);
        const MailFolder inbox = makeFolder(account, "INBOX", FolderRole::inbox);
        store.upsertFolders({inbox});
        std::vector<MailMessage> batch;
        for (int i = 0; i < storedMessages / 2; ++i) {
            MailMessage message = makeMessage(inbox, std::uint32_t(i + 1),
                                              "Report topic" + std::to_string(random() % 10000) + " from team" +
                                                  std::to_string(random() % 300),
                                              std::nullopt, 1'600'000'000.0 + i * 60.0);
            message.isRead = random() % 3 != 0;
            batch.push_back(std::move(message));
            if (batch.size() == 5000) {
                store.upsertMessages(batch);
                batch.clear();
            }
        }
        if (!batch.empty()) store.upsertMessages(batch);
    }
    // The store as it stands once a sync is over: every full-text row and search-index entry written.
    store.indexQueuedFullText();
}

// Runs the event loop until `done` holds (or 60 s pass).
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer limit;
    limit.start();
    while (!done()) {
        if (limit.elapsed() > 60'000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("TESSARY_STORAGE_DIR", (home.path() + QStringLiteral("/store")).toUtf8());
    QApplication app(argc, argv);
    QSettings().setValue(QStringLiteral("tessary.autoSyncInterval"), 0);
    QSettings().setValue(QStringLiteral("tessary.enableIMAPIdlePush"), false);

    std::printf("seeding %d messages…\n", storedMessages);
    seedStore();

    MailViewModel model(MailWorkspace::ofActiveDataFolder());
    model.bootstrap();
    if (!spinUntil([&] { return model.accountsArea().hasBootstrapped() && !model.list().messages().empty(); })) {
        std::printf("the view model did not start\n");
        return 1;
    }
    MainWindow window(model);
    window.resize(1260, 780);
    window.show();
    MessageListView* column = window.paneArea()->list();
    QLineEdit* field = column->toolbar()->searchBox()->field();
    field->setFocus();

    MailStore reader(StorageLocationManager::activeDatabaseURL());
    std::mt19937 random(11);
    std::vector<double> beyondDebounce;
    std::vector<double> storeQuery;
    for (int run = 0; run <= keystrokes; ++run) {
        // A query whose next digit narrows it: "topic12" then "topic123".
        const QString prefix = QStringLiteral("topic") + QString::number(10 + random() % 90);
        model.navigation().search(prefix);
        const std::uint64_t settled = MailViewModelProbe::reloadGeneration(model);
        spinUntil([&] { return MailViewModelProbe::reloadGeneration(model) > settled; });
        QTest::qWait(300);

        const std::vector<MessageRow> before = model.list().messages();
        const std::uint64_t generation = MailViewModelProbe::reloadGeneration(model);
        bool updated = false;
        const auto connection = QObject::connect(&model.list(), &MessageListArea::changed, &app, [&] {
            if (MailViewModelProbe::reloadGeneration(model) > generation && model.list().messages() != before) updated = true;
        });
        field->setCursorPosition(int(field->text().size()));
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(field, char('0' + random() % 10));
        spinUntil([&] { return updated; });
        // The column's refresh is queued for the next turn of the loop; then it paints.
        QCoreApplication::processEvents();
        column->repaint();
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        QObject::disconnect(connection);
        if (run > 0) beyondDebounce.push_back(elapsed - debounceMs);

        // The same query straight from the store: the unified inbox's 200 newest matches.
        MailStore::MessageQuery query;
        query.folderRole = FolderRole::inbox;
        query.searchQuery = model.navigation().searchQuery().toStdString();
        query.limit = 200;
        query.includeBodies = false;
        QElapsedTimer storeTimer;
        storeTimer.start();
        const auto rows = reader.fetchMessages(query);
        if (run > 0 && !rows.empty()) storeQuery.push_back(double(storeTimer.nsecsElapsed()) / 1e6);
    }
    std::sort(beyondDebounce.begin(), beyondDebounce.end());
    std::printf("search keystroke to the updated list beyond the %.0f ms pause, %d stored messages:  best %7.2f ms   "
                "median %7.2f ms   (%zu keystrokes)\n",
                debounceMs, storedMessages, beyondDebounce.front(), beyondDebounce[beyondDebounce.size() / 2],
                beyondDebounce.size());
    std::sort(storeQuery.begin(), storeQuery.end());
    if (!storeQuery.empty())
        std::printf("the store's query for the same text alone:                                  best %7.2f ms   "
                    "median %7.2f ms\n",
                    storeQuery.front(), storeQuery[storeQuery.size() / 2]);
    return 0;
}
