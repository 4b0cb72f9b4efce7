// Typing in the reader's find field: the time from a key press in the field to the reader pane
// having refreshed and painted, over a stored 50 KB HTML message (best, median and 99th percentile
// of 300 keystrokes).
#include "BenchReport.h"
#include "Localization/L10n.h"
#include "MailViewModelProbe.h"
#include "ReaderAreasOf.h"
#include "RecordingDesktopServices.h"
#include "ViewModels/MailViewModel.h"
#include "Views/Reader/ReaderFindBar.h"
#include "Views/Reader/ReaderPaneView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tessary;

constexpr int keystrokes = 300;

std::string newsletterOfSize(std::size_t bytes) {
    std::string html = "<html><body><table width=\"100%\" bgcolor=\"#f5f5f7\">";
    for (int row = 0; html.size() < bytes; ++row)
        html += "<tr><td><h2>Section " + std::to_string(row) +
                "</h2><p>Our team shipped several improvements this week, with release notes and a short "
                "summary. 这是一段中文文本，用来检验排版。</p></td></tr>\n";
    return html + "</table></body></html>";
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    QApplication app(argc, argv);
    // Settings of their own: the user's preferences are neither read nor changed.
    QApplication::setOrganizationName(QStringLiteral("TessaryBenchmarks"));
    L10n::shared().setPreference(AppLanguage::en);
    testing::RecordingDesktop desktop;
    MailViewModel model(MailWorkspace::ofActiveDataFolder(), desktop.services());
    MailMessage message;
    message.id = "bench::1";
    message.subject = "Quarterly digest";
    message.from = EmailAddress{.name = "Alice", .address = "alice@example.com"};
    message.htmlBody = newsletterOfSize(50 * 1024);
    message.textBody = "Quarterly digest\n\n> quoted\n> history\n";
    message.isBodyLoaded = true;
    MailViewModelProbe::setHasBootstrapped(model, true);
    MailViewModelProbe::setSelectedMessageDetail(model, message);

    ReaderPaneView pane(readerAreasOf(model));
    pane.resize(1000, 800);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane)) return 1;
    pane.context().updateState([](ReaderViewState& s) { s.showingInEmailFind = true; });
    pane.context().requestFindFieldFocus();
    pane.context().refreshNow();
    QCoreApplication::processEvents();
    auto* find = qobject_cast<ReaderFindBar*>(pane.slotWidgets().findBar);
    if (!find) {
        std::printf("the reader pane has no find bar\n");
        return 1;
    }
    std::vector<double> milliseconds;
    const QString letters = QStringLiteral("quarterly improvements digest ");
    for (int n = 0; n < keystrokes; ++n) {
        if (n % 40 == 39) find->field()->clear();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(find->field(), letters.at(n % letters.size()).toLatin1());
        // The refresh runs on the next turn of the event loop; then the pane paints.
        QCoreApplication::processEvents();
        pane.context().refreshNow();
        pane.repaint();
        milliseconds.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("find field keystroke to refreshed, painted pane (50 KB HTML): best %.2f ms   median %.2f ms   "
                "p99 %.2f ms   (%d keystrokes)\n",
                milliseconds.front(), milliseconds[milliseconds.size() / 2],
                milliseconds[std::size_t(milliseconds.size() * 0.99)], keystrokes);
    return 0;
}
