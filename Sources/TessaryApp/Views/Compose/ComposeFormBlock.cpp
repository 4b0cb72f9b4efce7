/*
 * Stacks the form's rows in one column without gaps, with dividers between them, and hands the
 * same compose state to the recipient rows, the subject row and the variable bar.
 */
#include "Views/Compose/ComposeFormBlock.h"

#include "Views/Compose/ComposeFormParts.h"
#include "Views/Compose/RecipientRows.h"
#include "Views/Compose/TemplateVariableBar.h"

#include <QVBoxLayout>

namespace tessary {
ComposeFormBlock::ComposeFormBlock(ComposeSheetState& state, const WorkspaceArea& workspace, QWidget* senderRow,
                                   RichBodySource richBody, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a sender row its divider is left out too, so the form does not open with a stray
    // line.
    if (senderRow) {
        column->addWidget(senderRow);
        column->addWidget(makeComposeDivider(this, composeform::inputColumn));
    }
    m_recipients = new RecipientRows(state, workspace, this);
    column->addWidget(m_recipients);
    column->addWidget(makeComposeDivider(this, composeform::inputColumn));
    m_subject = new ComposeSubjectRow(state, this);
    column->addWidget(m_subject);
    QWidget* barDivider = makeComposeDivider(this, 0);
    column->addWidget(barDivider);
    m_variables = new TemplateVariableBar(state, std::move(richBody), this);
    column->addWidget(m_variables);
    // Set once by hand, since the connection is made after the bar exists and carries only later
    // changes.
    barDivider->setVisible(!m_variables->names().isEmpty());
    connect(m_variables, &TemplateVariableBar::presenceChanged, barDivider, &QWidget::setVisible);
}

} // namespace tessary
