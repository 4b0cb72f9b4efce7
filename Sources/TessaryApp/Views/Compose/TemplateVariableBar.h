// The subject row of the compose form and, below it while the subject or the body holds a
// {{placeholder}}, the bar that lists each one with an input and fills it everywhere at once.
#pragma once

#include "Views/Compose/ComposeSheetEdits.h"
#include "Views/Compose/ComposeSheetState.h"

#include <QFrame>
#include <QStringList>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessary {

class ComposeSubjectRow final : public QWidget {
    Q_OBJECT

public:
    explicit ComposeSubjectRow(ComposeSheetState& state, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }

private:
    ComposeSheetState& m_state;
    QLineEdit* m_field;
};

class TemplateVariableBar final : public QFrame {
    Q_OBJECT

public:
    using RichBodySource = std::function<ComposeSheetEdits::RichBody()>;
    TemplateVariableBar(ComposeSheetState& state, RichBodySource richBody, QWidget* parent = nullptr);

    void applySingleTemplateVariable(const QString& name);
    void applyAllTemplateVariableInputs();

    QLabel* header() const { return m_header; }
    QPushButton* applyAllButton() const { return m_applyAll; }
    QStringList names() const { return m_names; }
    QLineEdit* input(const QString& name) const;
    QPushButton* fillButton(const QString& name) const;
    QFrame* chip(const QString& name) const;

signals:
    // The bar appears (true) or goes (false) with the placeholders; its divider follows it.
    void presenceChanged(bool present);

private:
    struct Chip {
        QFrame* frame = nullptr;
        QLineEdit* input = nullptr;
        QPushButton* fill = nullptr;
    };
    void refresh();
    ComposeSheetEdits::RichBody richBody() const;
    const Chip* chipFor(const QString& name) const;

    ComposeSheetState& m_state;
    RichBodySource m_richBody;
    QLabel* m_header;
    QPushButton* m_applyAll;
    QHBoxLayout* m_chipLine;
    QStringList m_names;
    std::vector<std::pair<QString, Chip>> m_chips;
    bool m_wasEmpty = true;
};

} // namespace tessary
