/*
 * Keeps the contacts of a list and paints each one as a card with an avatar, two lines of text, a
 * compose button and a delete button. A new set of contacts reaches the model through apply, which
 * compares it with the held rows by id and tells the views only what changed, or swaps everything
 * in one layout change when the differences are scattered. The delegate reads whole contacts
 * straight from the model instead of through item roles. Painting, clicks and tooltips take their
 * rectangles from the same geometry, so a button reacts exactly where it is drawn. Clicks leave
 * through a callback, which may change the model while it runs.
 */
#include "Views/Workspace/ContactsList.h"

#include "Localization/L10n.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SenderAvatarView.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <unordered_map>
#include <unordered_set>

namespace tessary {
namespace {

// Painted sizes of the row's texts and controls.
constexpr qreal nameSize = 13.5;
constexpr qreal badgeSize = 10;
constexpr qreal groupSize = 10.5;
constexpr qreal addressSize = 12;
constexpr qreal noteSize = 11.5;
constexpr qreal composeTextSize = 12;
constexpr qreal composeIconSize = 13;
constexpr qreal composePadding = 8;
constexpr qreal deleteIconSize = 12.5;
constexpr qreal lineSpacing = 3;

// Inclusive limit: 16 runs of removed or added rows still go out as row signals, the 17th switches
// to a layout change.
constexpr std::size_t maxRowSignalRuns = 16;

// Resolved from the palette at each call, so a change between light and dark shows at the next
// paint.
QColor vipOrange(const QPalette& palette) { return systemOrange(colorScheme(palette)); }

QString composeText() { return L10n::shared().t(QStringLiteral("写信")); }

// Padding on both sides, the icon, a gap of 4 and the label: 8 * 2 + 13 + 4 = 33 plus the text's
// advance. The label is looked up again each time, so the width follows the language. Paint
// repeats the gap of 4 when it places the label; the two must change together.
qreal composeWidth() {
    return composePadding * 2 + composeIconSize + 4 + QFontMetricsF(systemFont(composeTextSize)).horizontalAdvance(composeText());
}

// A text in a capsule; returns the capsule's right edge.
qreal paintCapsuleText(QPainter& painter, qreal x, qreal centerY, const QString& text, const QFont& font,
                       const QColor& color, const QColor& fill, qreal hPad, qreal vPad) {
    const QFontMetricsF metrics(font);
    // The capsule starts at x and is centred vertically on centerY, so texts of different sizes
    // line up on one axis. Its size comes from the font, not from the caller.
    const QRectF capsule(x, centerY - metrics.height() / 2 - vPad, metrics.horizontalAdvance(text) + hPad * 2,
                         metrics.height() + vPad * 2);
    paintCapsule(painter, capsule, fill);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(capsule, Qt::AlignCenter, text);
    return capsule.right();
}

} // namespace

// ---- ContactListModel ---------------------------------------------------------------------------

int ContactListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

// Serves the name, or the address when the name is empty, and the address as the accessible
// description. The delegate does not paint from these roles, so a change here does not alter the
// card.
QVariant ContactListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const MailContact& row = m_rows[std::size_t(index.row())];
    if (role == Qt::DisplayRole) return QString::fromStdString(row.name.empty() ? row.email : row.name);
    if (role == Qt::AccessibleDescriptionRole) return QString::fromStdString(row.email);
    return {};
}

// Turns the held rows into next with as few signals as the order allows. Ids identify a contact:
// the same id with other content is an update, not a removal and an insertion. Both id sets are
// built first, because the steps below move contacts out of next.
void ContactListModel::apply(std::vector<MailContact> next) {
    std::unordered_set<Uuid> wanted;
    wanted.reserve(next.size());
    for (const MailContact& contact : next) wanted.insert(contact.id);
    std::unordered_set<Uuid> present;
    present.reserve(m_rows.size());
    for (const MailContact& contact : m_rows) present.insert(contact.id);

    // A filter keystroke can leave thousands of scattered gaps; row signals for each would cost the
    // view a pass per gap, so beyond a few the rows change in one layout change instead.
    std::size_t runs = 0;
    // Counts a run at its first row only. Rows A B C D E against a next of A D give two runs: B C,
    // and E.
    for (std::size_t k = 0; k < m_rows.size(); ++k)
        runs += !wanted.contains(m_rows[k].id) && (k == 0 || wanted.contains(m_rows[k - 1].id));
    for (std::size_t k = 0; k < next.size(); ++k)
        runs += !present.contains(next[k].id) && (k == 0 || present.contains(next[k - 1].id));
    // Moved rows are in both sets and do not count, so a pure reordering gives 0 runs and is
    // handled by the loop below.
    if (runs > maxRowSignalRuns) {
        replaceInOneLayoutChange(std::move(next));
        return;
    }

    std::size_t i = 0;
    std::size_t j = 0;
    // At the top of each pass the first i rows already equal the first j of next, and i and j
    // advance by the same amount. The loop ends when both lists are used up.
    while (i < m_rows.size() || j < next.size()) {
        if (i < m_rows.size() && j < next.size() && m_rows[i].id == next[j].id) {
            // Unchanged contacts send no signal, so applying an equal list repaints nothing.
            if (!(m_rows[i] == next[j])) {
                m_rows[i] = std::move(next[j]);
                emit dataChanged(index(int(i)), index(int(i)));
            }
            ++i;
            ++j;
            continue;
        }
        if (i < m_rows.size() && !wanted.contains(m_rows[i].id)) {
            std::size_t end = i;
            while (end < m_rows.size() && !wanted.contains(m_rows[end].id)) ++end;
            // Qt takes an inclusive last row, hence end - 1. The rows may change only between the
            // begin and end calls. i stays, since the following row has moved into its place.
            beginRemoveRows({}, int(i), int(end) - 1);
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(i), m_rows.begin() + std::ptrdiff_t(end));
            endRemoveRows();
            continue;
        }
        // Once the held rows are used up, the rest of next is appended in one go, including
        // contacts that were taken out earlier as moved.
        if (j < next.size() && (i == m_rows.size() || !present.contains(next[j].id))) {
            std::size_t end = j;
            while (end < next.size() && (i == m_rows.size() || !present.contains(next[end].id))) ++end;
            // Three contacts inserted at i = 2 are announced as rows 2 to 4.
            beginInsertRows({}, int(i), int(i + (end - j)) - 1);
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(i), std::make_move_iterator(next.begin() + std::ptrdiff_t(j)),
                          std::make_move_iterator(next.begin() + std::ptrdiff_t(end)));
            endInsertRows();
            i += end - j;
            j = end;
            continue;
        }
        // A row that moved: it leaves here and comes in again where it now belongs.
        present.erase(m_rows[i].id);
        // With rows A B C and a next of B A C, A leaves, B matches, and A is inserted before C.
        // Had A's id stayed in present, C would have been taken out as well before A could return.
        beginRemoveRows({}, int(i), int(i));
        m_rows.erase(m_rows.begin() + std::ptrdiff_t(i));
        endRemoveRows();
    }
}

// Replaces all rows at once while persistent indexes, such as those a view keeps for its
// selection, follow their contact by id.
void ContactListModel::replaceInOneLayoutChange(std::vector<MailContact> next) {
    emit layoutAboutToBeChanged();
    // Read after the signal, because listeners may create persistent indexes in answer to it.
    const QModelIndexList before = persistentIndexList();
    std::vector<Uuid> heldIds;
    // The ids must be noted before the rows are replaced: the held row numbers refer to the old
    // order.
    for (const QModelIndex& held : before) heldIds.push_back(m_rows[std::size_t(held.row())].id);
    m_rows = std::move(next);
    std::unordered_map<Uuid, int> rowOf;
    for (std::size_t row = 0; row < m_rows.size(); ++row) rowOf.emplace(m_rows[row].id, int(row));
    QModelIndexList after;
    for (const Uuid& id : heldIds) {
        const auto found = rowOf.find(id);
        // A contact that is gone gets an invalid index. The list after stays parallel to before,
        // entry by entry, as the call below requires.
        after.append(found == rowOf.end() ? QModelIndex() : index(found->second));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// ---- Geometry -----------------------------------------------------------------------------------

ContactRowGeometry ContactRowGeometry::of(const QRectF& row, qreal composeWidth) {
    // The avatar is placed from the left edge and the buttons from the right; the text takes what
    // remains between them.
    ContactRowGeometry g;
    g.card = QRectF(row.left(), row.top(), row.width(), cardHeight);
    const qreal centerY = g.card.center().y();
    g.avatar = QRectF(g.card.left() + horizontalInset, centerY - avatarSize / 2, avatarSize, avatarSize);
    g.remove = QRectF(g.card.right() - horizontalInset - deleteSide, centerY - deleteSide / 2, deleteSide, deleteSide);
    g.compose = QRectF(g.remove.left() - spacing - composeWidth, centerY - composeHeight / 2, composeWidth, composeHeight);
    const qreal textLeft = g.avatar.right() + spacing;
    // On a very narrow row the remaining width would be negative, so it stops at 0.
    g.text = QRectF(textLeft, g.card.top() + verticalInset, std::max<qreal>(0, g.compose.left() - spacing - textLeft),
                    cardHeight - verticalInset * 2);
    return g;
}

// ---- ContactRowDelegate -------------------------------------------------------------------------

ContactRowDelegate::ContactRowDelegate(std::function<QColor()> accent,
                                       std::function<void(const MailContact&, Action)> onAction, QObject* parent)
    : QStyledItemDelegate(parent), m_accent(std::move(accent)), m_onAction(std::move(onAction)) {}

// Measures the compose label on every call, so drawing and hit testing agree even after the
// language changes.
ContactRowGeometry ContactRowDelegate::geometry(const QRectF& row) { return ContactRowGeometry::of(row, composeWidth()); }

QSize ContactRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), int(ContactRowGeometry::rowHeight));
}

void ContactRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The index must come directly from a ContactListModel. With a proxy model in between the cast
    // gives null and nothing is painted.
    const auto* model = qobject_cast<const ContactListModel*>(index.model());
    if (!model) return;
    const MailContact& contact = model->contact(index.row());
    const QPalette& palette = option.palette;
    const ContactRowGeometry g = geometry(QRectF(option.rect));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintRoundedRect(*painter, g.card, ContactRowGeometry::cornerRadius, materialFill(Material::regular, palette),
                     VelinTheme::hairline.resolve(palette));

    const QColor orange = vipOrange(palette);
    // The accent is asked for at each paint, so a new accent needs only a repaint. VIP contacts
    // take the orange instead.
    paintSenderAvatar(*painter, g.avatar, contact.asEmailAddress(), contact.isVIP ? orange : m_accent(), contact.isVIP,
                      palette);

    // Line 1: name, VIP badge, group capsule.
    const QFont nameFont = systemFont(nameSize, QFont::DemiBold);
    const QFontMetricsF nameMetrics(nameFont);
    const qreal line1Center = g.text.top() + nameMetrics.height() / 2;
    // The name gets at most 60 percent of the text width, which leaves room for the capsules: of
    // 300, at most 180 go to the name.
    const QString name = nameMetrics.elidedText(QString::fromStdString(contact.name.empty() ? contact.email : contact.name),
                                                Qt::ElideRight, g.text.width() * 0.6);
    painter->setFont(nameFont);
    painter->setPen(primaryColor(palette));
    painter->drawText(QRectF(g.text.left(), g.text.top(), nameMetrics.horizontalAdvance(name) + 1, nameMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, name);
    // x carries the right end of what has been painted so far; the VIP badge moves it on, and
    // without a badge the group capsule takes its place.
    qreal x = g.text.left() + nameMetrics.horizontalAdvance(name) + 7;
    if (contact.isVIP)
        x = paintCapsuleText(*painter, x, line1Center, QStringLiteral("VIP"), systemFont(badgeSize, QFont::Bold), orange,
                             withOpacity(orange, 0.14), 6, 1.5) + 7;
    paintCapsuleText(*painter, x, line1Center, L10n::shared().t(QString::fromStdString(contact.groupName)),
                     systemFont(groupSize, QFont::Medium), secondaryLabel(palette), VelinTheme::subtleFill.resolve(palette),
                     7, 1.5);

    // Line 2: address and note.
    const QFont addressFont = systemFont(addressSize);
    const QFontMetricsF addressMetrics(addressFont);
    const qreal line2Top = g.text.top() + nameMetrics.height() + lineSpacing;
    const QString address = QString::fromStdString(contact.email);
    painter->setFont(addressFont);
    painter->setPen(secondaryLabel(palette));
    const QString shownAddress = addressMetrics.elidedText(address, Qt::ElideRight, g.text.width());
    painter->drawText(QRectF(g.text.left(), line2Top, g.text.width(), addressMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, shownAddress);
    if (!contact.note.empty()) {
        // The note follows the address as shown, after eliding, not the full address.
        const qreal noteLeft = g.text.left() + addressMetrics.horizontalAdvance(shownAddress) + 6;
        const QFont noteFont = systemFont(noteSize);
        const QFontMetricsF noteMetrics(noteFont);
        QString note = QStringLiteral("· ") + QString::fromStdString(contact.note);
        // A line break would push part of the note out of its single line.
        note.replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter->setFont(noteFont);
        painter->setPen(tertiaryLabel(palette));
        // An address that fills the line puts noteLeft 6 beyond the right edge; the width is then
        // 0 instead of -6.
        painter->drawText(QRectF(noteLeft, line2Top, std::max<qreal>(0, g.text.right() - noteLeft), addressMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          noteMetrics.elidedText(note, Qt::ElideRight, std::max<qreal>(0, g.text.right() - noteLeft)));
    }

    // The compose button: bordered, small.
    paintRoundedRect(*painter, g.compose, 6, VelinTheme::elevatedSurface.resolve(palette),
                     VelinTheme::strongHairline.resolve(palette));
    const QRectF icon(g.compose.left() + composePadding, g.compose.center().y() - composeIconSize / 2, composeIconSize,
                      composeIconSize);
    SystemSymbol::draw(*painter, icon, "square.and.pencil", composeIconSize, primaryColor(palette, 0.85));
    painter->setFont(systemFont(composeTextSize));
    painter->setPen(primaryColor(palette, 0.85));
    // What remains after the icon, the gap and the right padding is exactly the label's advance
    // counted in composeWidth.
    painter->drawText(QRectF(icon.right() + 4, g.compose.top(), g.compose.right() - icon.right() - 4 - composePadding,
                             g.compose.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, composeText());

    // The delete button: a symbol in a soft circle.
    painter->setPen(Qt::NoPen);
    painter->setBrush(VelinTheme::subtleFill.resolve(palette));
    painter->drawEllipse(g.remove);
    SystemSymbol::draw(*painter, g.remove, "trash", deleteIconSize, secondaryLabel(palette));
    // The painter is shared with the other rows, so pen, brush, font and antialiasing must not
    // carry over.
    painter->restore();
}

// Turns a left-button release over one of the buttons into an action. Other event types keep the
// base class's handling; a release elsewhere on the card returns false, leaving it unhandled.
bool ContactRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const auto* contacts = qobject_cast<const ContactListModel*>(model);
    if (!contacts || mouse->button() != Qt::LeftButton) return false;
    const ContactRowGeometry g = geometry(QRectF(option.rect));
    const QPointF at = mouse->position();
    // A copy: the action may change the model before it returns.
    const MailContact contact = contacts->contact(index.row());
    if (g.compose.contains(at)) {
        m_onAction(contact, Action::compose);
        return true;
    }
    if (g.remove.contains(at)) {
        m_onAction(contact, Action::remove);
        return true;
    }
    return false;
}

// Only the delete button, which has no label, has a tooltip.
bool ContactRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex&) {
    if (geometry(QRectF(option.rect)).remove.contains(event->pos())) {
        QToolTip::showText(event->globalPos(), L10n::shared().t(QStringLiteral("删除联系人")), view);
        return true;
    }
    // Removes a tooltip still showing from the delete button once the pointer rests elsewhere on
    // the card. The event counts as handled either way, so the base class shows no tooltip of its
    // own.
    QToolTip::hideText();
    return true;
}

} // namespace tessary
