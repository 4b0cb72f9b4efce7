// One saved rule on the rules page: its switch, its name with the account it is scoped to, the
// sentence of its condition and action, and its delete button. The row only asks; the page acts.
#pragma once

#include "Models/MailRule.h"
#include "Views/DesignSystem/ShapeControls.h"

class QLabel;

namespace tessary {

class AccountsArea;
class OneLineLabel;
class ToggleSwitch;

class MailRuleRow : public ShapeSurface {
    Q_OBJECT

public:
    MailRuleRow(const AccountsArea& accounts, MailRule rule, QString actionDescription, QWidget* parent = nullptr);

    const MailRule& rule() const { return m_rule; }
    ToggleSwitch* enabledSwitch() const { return m_switch; }
    QLabel* nameLabel() const { return m_name; }
    // The account chip; null when the rule has no account or its account is gone.
    QLabel* accountChip() const { return m_chip; }
    OneLineLabel* conditionLabel() const { return m_condition; }
    QLabel* actionLabel() const { return m_action; }
    ShapeButton* deleteButton() const { return m_delete; }

signals:
    void toggleRequested(const tessary::MailRule& rule);
    void deleteRequested(const tessary::MailRule& rule);

protected:
    void changeEvent(QEvent* event) override;

private:
    void tintCondition();

    MailRule m_rule;
    ToggleSwitch* m_switch;
    QLabel* m_name;
    QLabel* m_chip = nullptr;
    OneLineLabel* m_condition;
    QLabel* m_action;
    ShapeButton* m_delete;
};

} // namespace tessary
