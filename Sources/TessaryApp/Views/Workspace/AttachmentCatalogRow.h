// How the attachment centre's lazy list draws its entries: one attachment row (kind tile, file
// name and size, the copies badge, account, sender, subject and date, and the open, save and jump
// buttons) or one copy line of an unfolded group. Geometry is pure, so clicks and tests use the
// rectangles the painting uses.
#pragma once

#include "Views/Workspace/AttachmentCenterCatalogue.h"

#include <QStyledItemDelegate>

#include <functional>

namespace tessary {

struct AttachmentCatalogRowGeometry {
    QRect card;        // the rounded surface of a row, or the line within a copies panel
    QRect panel;       // copy lines: the part of the copies panel this line covers
    QRect tile;        // rows: the kind tile
    QRect groupBadge;  // rows: the copies badge; empty when it is not shown
    QRect openButton;  // rows
    QRect saveButton;  // rows
    QRect jumpButton;  // rows: the round jump button; copy lines: "open email"
};

// The entry's rectangles inside `entryRect` (the list's cell, gaps included).
AttachmentCatalogRowGeometry attachmentCatalogRowGeometry(const AttachmentCatalogEntry& entry, const QRect& entryRect);
// The cell's height: the row or line and the gap below it.
int attachmentCatalogEntryHeight(const AttachmentCatalogEntry& entry);

// The count text of the copies badge, by language.
QString attachmentCopiesText(int duplicateCount);

class AttachmentCatalogRow : public QStyledItemDelegate {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const AttachmentCatalogItem&)> open;
        std::function<void(const AttachmentCatalogItem&)> save;
        std::function<void(const AttachmentCatalogItem&)> jumpToMessage;
        std::function<void(const std::string& groupId)> toggleGroup;
    };

    AttachmentCatalogRow(const AttachmentCatalogModel& model, Actions actions, QObject* parent = nullptr);

    // The accent colour of the rows (the theme's tint).
    void setAccent(const QColor& accent) { m_accent = accent; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    void paintRow(QPainter& painter, const AttachmentCatalogEntry& entry, const QRect& rect, bool hovered,
                  const QPalette& colors) const;
    void paintCopy(QPainter& painter, const AttachmentCatalogEntry& entry, const QRect& rect,
                   const QPalette& colors) const;

    const AttachmentCatalogModel& m_model;
    Actions m_actions;
    QColor m_accent;
};

} // namespace tessary
