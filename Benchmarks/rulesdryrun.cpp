// The rules page's dry run over a generated store of 20,000 messages, whose inbox holds far more
// than the 600 newest messages a dry run reads: from the end of the dry run's pause (the query
// asked of the view model) to the panel repainted with the result, for a new keyword text each
// time; beside it the store's own preview of the same rule. Best, median and 99th percentile.
#include "BenchReport.h"
#include "GeneratedViewModel.h"

#include "Views/Workspace/MailRulesManagerView.h"
#include "Views/Workspace/RulesDryRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

using namespace tessary;

constexpr int storeSize = 20'000;
constexpr int dryRuns = 40;

using bench::finish;
using bench::reportPercentiles;
using bench::settle;

// Two words of the generated vocabulary, so that every run asks for another text and matches.
QString keywordText(int run) {
    const std::size_t count = std::size(bench::words);
    return QString::fromLatin1(bench::words[run % count]) + QStringLiteral(", ") +
           QString::fromLatin1(bench::words[(run * 7 + 3) % count]);
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto started = bench::startGeneratedViewModel("rulesdryrun-bench-store", storeSize);
    if (!started) return 1;
    MailViewModel& model = started->model;
    const std::shared_ptr<MailStore>& store = started->store;

    MailRulesManagerView page(model.workspace(), model.accountsArea(), model.preferences());
    page.resize(1040, 860);
    page.show();
    settle();

    QElapsedTimer timer;
    bool asked = false;
    QObject::connect(&page, &MailRulesManagerView::dryRunStarted, &page, [&] {
        asked = true;
        timer.start();
    });
    std::vector<double> toPanel;
    std::int64_t matched = 0;
    for (int run = 0; run <= dryRuns; ++run) {
        QLineEdit* field = page.keywordField();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        asked = false;
        bool shown = false;
        const auto connection = QObject::connect(&page, &MailRulesManagerView::previewResultChanged, &page, [&] {
            if (asked && page.previewResult()) shown = true;
        });
        QTest::keyClicks(field, keywordText(run));
        QElapsedTimer limit;
        limit.start();
        while (!shown && limit.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        page.dryRunPanel()->repaint();
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        QObject::disconnect(connection);
        if (!shown) {
            std::printf("the dry run of run %d did not show\n", run);
            return 1;
        }
        matched = page.previewResult()->matchCount;
        if (run > 0) toPanel.push_back(elapsed); // the first run warms the caches
    }
    std::printf("store: %d messages; last dry run matched %lld of the 600 newest inbox messages\n", storeSize,
                static_cast<long long>(matched));
    reportPercentiles("rule dry run: query asked to the panel repainted", toPanel);

    std::vector<double> storeAlone;
    for (int run = 1; run <= dryRuns; ++run) {
        const MailRule rule{.id = Uuid::random(), .matchKeyword = keywordText(run).toStdString(), .createdAt = Date::now()};
        QElapsedTimer query;
        query.start();
        const MailRulePreviewResult result = store->previewRule(rule, 5);
        storeAlone.push_back(double(query.nsecsElapsed()) / 1e6);
        if (result.keywords.empty()) return 1;
    }
    reportPercentiles("the store's preview of the same rule alone", storeAlone);
    std::filesystem::remove_all(started->folder);
    return 0;
}
