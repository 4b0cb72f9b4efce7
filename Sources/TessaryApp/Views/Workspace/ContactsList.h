// The contacts page's list: a model over the shown contacts, applied by difference, and the row
// delegate that paints a contact card with its compose and delete buttons and hit-tests them.
#pragma once

#include "Models/MailContact.h"
#include "ViewModels/ViewModelEnumerations.h"

#include <QAbstractListModel>
#include <QColor>
#include <QRectF>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace tessary {

class ContactListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { contactRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const std::vector<MailContact>& contacts() const { return m_rows; }
    const MailContact& contact(int row) const { return m_rows[std::size_t(row)]; }
    // Removes, inserts and changes rows until the model holds `next`; rows keep their identity by id.
    void apply(std::vector<MailContact> next);

private:
    void replaceInOneLayoutChange(std::vector<MailContact> next);

    std::vector<MailContact> m_rows;
};

// Where the parts of one row lie, from the row's rectangle.
struct ContactRowGeometry {
    static constexpr qreal rowSpacing = 8;
    static constexpr qreal cardHeight = 58;
    static constexpr qreal rowHeight = cardHeight + rowSpacing;
    static constexpr qreal horizontalInset = 15;
    static constexpr qreal verticalInset = 11;
    static constexpr qreal cornerRadius = 12;
    static constexpr qreal avatarSize = 36;
    static constexpr qreal spacing = 12;
    static constexpr qreal deleteSide = 28;
    static constexpr qreal composeHeight = 22;

    QRectF card;
    QRectF avatar;
    QRectF text; // the two lines
    QRectF compose;
    QRectF remove;

    static ContactRowGeometry of(const QRectF& row, qreal composeWidth);
};

class ContactRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    enum class Action { compose, remove };

    // `accent` gives the theme's accent of the moment (non-VIP avatars).
    ContactRowDelegate(std::function<QColor()> accent, std::function<void(const MailContact&, Action)> onAction,
                       QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The row's geometry for a row rectangle of the list (the compose button's width follows its text).
    static ContactRowGeometry geometry(const QRectF& row);

private:
    std::function<QColor()> m_accent;
    std::function<void(const MailContact&, Action)> m_onAction;
};

} // namespace tessary
