// The first-run page the main window shows while there is no account: the application's name and
// claim, four feature cards, the supported providers, the two ways to begin (a first mailbox, or
// the demo workspace) and a language menu in the top-trailing corner. No state of its own: every
// text follows the language preference as it changes.
#pragma once

#include "Localization/AppLanguage.h"

#include <QStringList>
#include <QWidget>

#include <array>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QMenu;

namespace tessary {

class AccountsArea;
class PresentationArea;

class WelcomePage : public QWidget {
    Q_OBJECT

public:
    struct Highlight {
        const char* icon;
        const char* title; // Chinese keys of L10n::t
        const char* detail;
    };
    static const std::array<Highlight, 4>& highlights();
    // The provider pills of a language, in order.
    static QStringList providerPills(ResolvedLanguage language);
    // The language menu's short label and its tooltip.
    static QString shortLanguageName(ResolvedLanguage language);
    static QString languageMenuToolTip(ResolvedLanguage language);

    // "Add account" opens `presentation`'s account sheet; the demo button loads the demo accounts
    // through `accounts`.
    WelcomePage(AccountsArea& accounts, PresentationArea& presentation, QWidget* parent = nullptr);

    QAbstractButton* addAccountButton() const { return m_addButton; }
    QAbstractButton* demoButton() const { return m_demoButton; }
    QAbstractButton* languageButton() const { return m_languageButton; }
    QMenu* languageMenu() const { return m_languageMenu; }
    // The texts of the pills shown now.
    QStringList shownPills() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void retranslate();
    void applyColors();
    void placeLanguageButton();
    void fitCardHeights();

    AccountsArea& m_accounts;
    PresentationArea& m_presentation;
    QLabel* m_subtitle = nullptr;
    QWidget* m_gridHost = nullptr;
    std::array<QWidget*, 4> m_cards{};
    std::array<QLabel*, 4> m_cardTitles{};
    std::array<QLabel*, 4> m_cardDetails{};
    QHBoxLayout* m_pillRow = nullptr;
    QList<QWidget*> m_pills;
    QAbstractButton* m_addButton = nullptr;
    QAbstractButton* m_demoButton = nullptr;
    QAbstractButton* m_languageButton = nullptr;
    QMenu* m_languageMenu = nullptr;
    bool m_applyingColors = false;
};

} // namespace tessary
