// The list's conditional strips: the way back to the attachment centre, the match count with its
// reset, and the Empty Trash bar of trash and junk mailboxes.
#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tessary {

class GlyphButton;
class MessageListArea;
class Navigation;
class PlainTextButton;

// A strip on a rounded tinted fill.
class TintedStrip : public QWidget {
    Q_OBJECT

public:
    using Fill = std::function<QColor(const QPalette&)>;
    TintedStrip(Fill fill, qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Fill m_fill;
    qreal m_radius;
};

class AttachmentReturnBanner : public TintedStrip {
    Q_OBJECT

public:
    AttachmentReturnBanner(MessageListArea& list, QWidget* parent = nullptr);
    QLabel* textLabel() const { return m_text; }
    PlainTextButton* backButton() const { return m_back; }
    GlyphButton* closeButton() const { return m_close; }
    void refresh();

private:
    MessageListArea& m_list;
    QLabel* m_text;
    PlainTextButton* m_back;
    GlyphButton* m_close;
};

class MatchCountBar : public TintedStrip {
    Q_OBJECT

public:
    MatchCountBar(Navigation& navigation, const MessageListArea& list, QWidget* parent = nullptr);
    QLabel* countLabel() const { return m_count; }
    PlainTextButton* resetButton() const { return m_reset; }
    void refresh();

signals:
    // Reset is about to clear the search and the filters (the quick-filter underline eases along).
    void aboutToReset();

private:
    Navigation& m_navigation;
    const MessageListArea& m_list;
    QLabel* m_count;
    PlainTextButton* m_reset;
};

class EmptyTrashBar : public TintedStrip {
    Q_OBJECT

public:
    EmptyTrashBar(const MessageListArea& list, QWidget* parent = nullptr);
    QLabel* countLabel() const { return m_count; }
    QPushButton* emptyButton() const { return m_empty; }
    void refresh();

signals:
    void emptyRequested();

private:
    const MessageListArea& m_list;
    QLabel* m_count;
    QPushButton* m_empty;
};

} // namespace tessary
