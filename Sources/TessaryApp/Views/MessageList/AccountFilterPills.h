// The account pills of the unified mailboxes: "All" and one pill per account. A tap sets or
// clears the view model's account filter and always reloads the list.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QScrollArea>

#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;

namespace tessary {

class AccountsArea;
class Navigation;
struct Uuid;

class AccountFilterPill : public QAbstractButton {
    Q_OBJECT

public:
    AccountFilterPill(QString label, QColor color, bool isSelected, std::function<void()> action,
                      QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return text(); }
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_selected;
    std::function<void()> m_action;
};

// A horizontally scrolling row without scroll bars.
class AccountFilterPillsRow : public QScrollArea {
    Q_OBJECT

public:
    // Filters the list through `navigation`; one pill per account of `accounts`.
    AccountFilterPillsRow(Navigation& navigation, const AccountsArea& accounts, QWidget* parent = nullptr);

    // "All" first, then one per account in the accounts' order.
    const std::vector<AccountFilterPill*>& pills() const { return m_pills; }
    void refresh();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void choose(const std::optional<Uuid>& accountId);

    Navigation& m_navigation;
    const AccountsArea& m_accounts;
    QWidget* m_content;
    QHBoxLayout* m_row;
    std::vector<AccountFilterPill*> m_pills;
};

} // namespace tessary
