// One recipient row's input: a removable chip for every finished token, invalid ones in red, and
// a borderless line for the entry being typed, committed on a separator, on Return and when the
// line loses focus. The row's raw text in the compose state is its only record.
#pragma once

#include "Views/Compose/ComposeSheetState.h"

#include <QFrame>
#include <QLineEdit>
#include <QStringList>

class QToolButton;

namespace tessary {

class RecipientFlowLayout;

// A token shown as a chip, with its remove button.
class RecipientTokenChip final : public QFrame {
    Q_OBJECT

public:
    RecipientTokenChip(const QString& token, QWidget* parent = nullptr);

    const QString& token() const { return m_token; }
    bool isValid() const { return m_valid; }
    QToolButton* removeButton() const { return m_remove; }

signals:
    void removeRequested();

private:
    QString m_token;
    bool m_valid;
    QToolButton* m_remove;
};

// The entry line: reports focus changes, which the field turns into commits.
class RecipientDraftLine final : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;
    QSize sizeHint() const override;

signals:
    // Gained or lost focus; the window losing activation, or a popup opening, is no loss.
    void focusChanged(bool focused);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

class RecipientTokenField final : public QWidget {
    Q_OBJECT

public:
    RecipientTokenField(ComposeSheetState& state, RecipientField field, QString placeholder,
                        QWidget* parent = nullptr);

    QString rawText() const { return m_state.recipientText(m_field); }
    RecipientField field() const { return m_field; }
    QLineEdit* input() const { return m_input; }
    QList<RecipientTokenChip*> chips() const { return m_chips; }

    void removeToken(qsizetype index);
    void commitDraftToken();

signals:
    // The entry line gained (true) or lost (false) keyboard focus; a loss is reported before
    // the draft is committed.
    void focusChanged(bool focused);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void setRawText(const QString& text);
    // Shows the raw text: chips when the tokens changed, the draft in the line.
    void refresh();

    ComposeSheetState& m_state;
    RecipientField m_field;
    QString m_placeholder;
    RecipientFlowLayout* m_flow;
    RecipientDraftLine* m_input;
    QList<RecipientTokenChip*> m_chips;
    QStringList m_shownTokens;
};

} // namespace tessary
