// The dry-run panel of the rules form: how many stored inbox messages the rule being typed would
// match, in which accounts, and up to five of them. It only shows a result; the page runs the
// dry run.
#pragma once

#include "Models/MailRule.h"
#include "Views/DesignSystem/ShapeControls.h"

#include <optional>

class QLabel;
class QVBoxLayout;

namespace tessary {

class AccountsArea;
class OneLineLabel;
class PaletteLabel;
class SymbolLabel;

class RulesDryRunPanel : public ShapeSurface {
    Q_OBJECT

public:
    RulesDryRunPanel(const AccountsArea& accounts, QWidget* parent = nullptr);

    // Draws the result for the form's scope as it is now.
    void show(const MailRulePreviewResult& result, const std::optional<Uuid>& scope);

    QLabel* headerLabel() const;
    QLabel* accountsLabel() const;
    bool showsMatches() const { return m_matches; }
    // One line per sample: its account chip, subject and sender.
    struct SampleLine {
        QLabel* account;
        OneLineLabel* subject;
        OneLineLabel* sender;
    };
    const std::vector<SampleLine>& sampleLines() const { return m_samples; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void tintSenders();

    const AccountsArea& m_accountsArea;
    SymbolLabel* m_eye;
    SymbolLabel* m_eyeSlash;
    PaletteLabel* m_header;
    PaletteLabel* m_badge;
    PaletteLabel* m_accounts;
    QWidget* m_sampleColumn;
    QVBoxLayout* m_sampleLayout;
    std::vector<SampleLine> m_samples;
    bool m_matches = false;
};

} // namespace tessary
