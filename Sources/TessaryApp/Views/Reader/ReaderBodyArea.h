// The message body under the reader's header: a loading view while the body is fetched, the HTML
// body in the mail web view, or the plain text with its quoted history behind an expander.
#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace tessary {

class MailWebView;
class ShapeButton;
class ReaderContext;
struct ReaderAnalysis;

class ReaderBodyArea : public QWidget {
    Q_OBJECT

public:
    enum class Form { loading, html, plainText };

    ReaderBodyArea(ReaderContext& context, QWidget* parent = nullptr);
    void refresh();
    // The web view is a surface of its own that draws over every widget laid above it (it keeps
    // the page transparent): while an overlay of the window covers the body, or the privacy lock
    // is on, it leaves the screen instead.
    void setCoveredByOverlay(bool covered);

    Form form() const { return m_form; }
    // Made with the area (on the first HTML body on the offscreen platform) and kept.
    MailWebView* webView() const { return m_webView; }
    QLabel* plainTextLabel() const { return m_plainText; }
    QLabel* quotedHistoryLabel() const { return m_quotedText; }
    ShapeButton* quoteExpander() const { return m_expander; }
    QLabel* loadingLabel() const { return m_loadingText; }
    // The expander's line count: the parts of the quoted history split at every line feed.
    static int quotedLineCount(const QString& quotedHistory);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ensureWebView();
    void applyCover();
    // Puts a large body's opening into the page while the body is analysed; false when it cannot.
    bool showsOpening(const ReaderAnalysis& analysis);
    void refreshHTML();
    void refreshPlainText();

    ReaderContext& m_context;
    Form m_form = Form::plainText;
    QString m_openingShownFor; // the message key whose opening the page shows while it is analysed
    QStackedLayout* m_stack;
    QWidget* m_loading;
    QLabel* m_loadingText;
    QWidget* m_htmlPage;
    MailWebView* m_webView = nullptr;
    QScrollArea* m_scroll;
    QLabel* m_plainText;
    QWidget* m_quoteBlock;
    ShapeButton* m_expander;
    QWidget* m_quoteBody;
    QLabel* m_quotedText;
    bool m_coveredByOverlay = false;
};

} // namespace tessary
