// The form block at the top of a compose window: the sender row the sheet hands in, the
// recipient rows, the subject row and, while placeholders stand in the text, the variable bar.
#pragma once

#include "Views/Compose/ComposeSheetEdits.h"
#include "Views/Compose/ComposeSheetState.h"

#include <QWidget>

#include <functional>

namespace tessary {

class ComposeSubjectRow;
class RecipientRows;
class TemplateVariableBar;
class WorkspaceArea;

class ComposeFormBlock final : public QWidget {
    Q_OBJECT

public:
    using RichBodySource = std::function<ComposeSheetEdits::RichBody()>;
    // The recipient rows suggest the recent correspondents of `workspace`.
    ComposeFormBlock(ComposeSheetState& state, const WorkspaceArea& workspace, QWidget* senderRow,
                     RichBodySource richBody, QWidget* parent = nullptr);

    RecipientRows* recipientRows() const { return m_recipients; }
    ComposeSubjectRow* subjectRow() const { return m_subject; }
    TemplateVariableBar* variableBar() const { return m_variables; }

private:
    RecipientRows* m_recipients;
    ComposeSubjectRow* m_subject;
    TemplateVariableBar* m_variables;
};

} // namespace tessary
