// The panel that shows the translation of a message's latest reply, and the reader's side of a
// translation: starting a request and receiving its outcome from the translation host.
#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace tessary {

class ShapeButton;
class ReaderContext;

// Opens the panel and asks for a translation of the trimmed reply (nothing for a blank one); the
// target is English for a mostly Chinese reply, Simplified Chinese otherwise.
void triggerLatestReplyTranslation(ReaderContext& context, const QString& latestReply);

// The two callbacks the reader hands the translation host. Whichever arrives last decides what
// the panel shows: neither checks which request it answers.
void receiveTranslationResult(ReaderContext& context, const QString& text);
void receiveTranslationFailure(ReaderContext& context, const QString& message);

class LatestReplyTranslationPanel : public QWidget {
    Q_OBJECT

public:
    LatestReplyTranslationPanel(ReaderContext& context, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* statusLabel() const { return m_status; }
    QAbstractButton* switchLanguageButton() const;
    QAbstractButton* copyTranslationButton() const;
    QAbstractButton* copyReplyButton() const;
    QAbstractButton* closeButton() const;

private:
    void refresh();

    ReaderContext& m_context;
    QLabel* m_title;
    QLabel* m_scope;
    QLabel* m_status;
    QLabel* m_progressText;
    QLabel* m_translated;
    QWidget* m_spinner;
    ShapeButton* m_switch;
    ShapeButton* m_copy;
    ShapeButton* m_copyReply;
    ShapeButton* m_close;
    QWidget* m_failureRow;
    QWidget* m_progressRow;
};

} // namespace tessary
