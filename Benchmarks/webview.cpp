// The mail web view: the time from a body being set to the page's finished load, for a 200 KB HTML
// message (best and median of 25 runs), beside a 2 KB message as the engine's own floor.
#include "BenchReport.h"
#include "Views/DesignSystem/HTMLMailWebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace tessary;

constexpr int runs = 25;

// A newsletter-like body: styled tables, headings, paragraphs with links and inline formatting.
QString messageOfSize(qsizetype bytes) {
    QString html = QStringLiteral("<html><head><style>.card{border:1px solid "
                                  "#e5e5ea;border-radius:8px}.muted{color:#8e8e93}</style></head>"
                                  "<body><table width=\"100%\" bgcolor=\"#f5f5f7\" cellpadding=\"12\">");
    qsizetype size = html.toUtf8().size();
    for (int section = 0; size < bytes; ++section) {
        const QString row =
            QStringLiteral(
                "<tr><td class=\"card\"><h2>Section %1: quarterly update</h2>"
                "<p>Our team shipped <b>several</b> improvements this week, with <a href=\"https://"
                "example.com/notes/%1\">release notes</a> and a <i>short</i> summary of what comes "
                "next. 这是一段中文文本，用来检验排版。日本語のテキストも少し入れます。</p>"
                "<ul><li>Faster sync of large folders</li><li>Search over attachments</li>"
                "<li>Fewer connections on wake</li></ul><p class=\"muted\">Item %1 of the digest</p>"
                "</td></tr>\n")
                .arg(section);
        html += row;
        size += row.toUtf8().size();
    }
    html += QStringLiteral("</table></body></html>");
    return html;
}

// Milliseconds from setting the body to loadFinished, once per run (each run a new message key).
std::vector<double> timeLoads(HTMLMailWebView& view, const QString& html, const char* label) {
    std::vector<double> milliseconds;
    for (int run = 0; run <= runs; ++run) {
        QEventLoop loop;
        bool ok = false;
        const auto connection =
            QObject::connect(&view, &HTMLMailWebView::loadFinished, &loop, [&](bool finished) {
                ok = finished;
                loop.quit();
            });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        view.setMessageKey(QStringLiteral("%1-%2").arg(QLatin1String(label)).arg(run));
        view.setHtmlContent(html);
        loop.exec();
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        QObject::disconnect(connection);
        if (!ok) {
            std::printf("%s: run %d did not finish loading\n", label, run);
            return {};
        }
        if (run > 0) // the first load of each size warms the engine up
            milliseconds.push_back(elapsed);
    }
    return milliseconds;
}

void report(const char* label, qsizetype bytes, std::vector<double> milliseconds) {
    if (milliseconds.empty())
        return;
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf(
        "body set to loadFinished, %-6s (%7lld bytes):  best %7.2f ms   median %7.2f ms   (%zu runs)\n",
        label, static_cast<long long>(bytes), milliseconds.front(), milliseconds[milliseconds.size() / 2],
        milliseconds.size());
}

} // namespace

int main(int argc, char** argv) {
    tessary::bench::MachineLoad load;
    // Mail pages composed in software, as the program's mail web view composes them.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    HTMLMailWebView view;
    view.resize(1000, 800);
    view.show();

    const QString small = messageOfSize(2 * 1024);
    const QString large = messageOfSize(200 * 1024);
    report("2 KB", small.toUtf8().size(), timeLoads(view, small, "small"));
    report("200 KB", large.toUtf8().size(), timeLoads(view, large, "large"));
    return 0;
}
