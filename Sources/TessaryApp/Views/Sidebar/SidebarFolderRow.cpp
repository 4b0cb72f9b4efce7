/*
 * Draws one folder line by hand and fills its context menu, both from a stored Inputs value.
 * setInputs replaces that value and asks for a repaint; the colours, weight and count text are
 * then worked out afresh from it together with the hover and drop flags kept in SidebarRow. The
 * menu filler is registered once, in the constructor, and reads the inputs whenever a menu is
 * built, so new commands show up in the next menu without registering again.
 */
#include "Views/Sidebar/SidebarFolderRow.h"

#include "Localization/L10n.h"
#include "ViewModels/LocalizedNames.h"
#include "Views/DesignSystem/ActionText.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace tessary {
namespace {

constexpr qreal kInsetX = 9;
constexpr qreal kInsetY = 5;
constexpr qreal kSpacing = 8;
constexpr qreal kRadius = 6.5;
constexpr qreal kIconSize = 11;
constexpr qreal kIconWidth = 15;
constexpr qreal kNameSize = 12;
constexpr qreal kCountSize = 10.5;

QFont nameFont(bool semibold) { return systemFont(kNameSize, semibold ? QFont::DemiBold : QFont::Normal); }

} // namespace

SidebarFolderRow::SidebarFolderRow(QWidget* parent) : SidebarRow(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The filler is stored in this same object, so the captured pointer lasts as long as the
    // callback.
    setMenuFiller([this](QMenu& menu) { fillMenu(menu); });
}

// Inputs holds std::function members, which cannot be compared with one another, so there is no
// early return for equal inputs as in SidebarNavRow; a call always repaints.
void SidebarFolderRow::setInputs(Inputs inputs) {
    m_inputs = std::move(inputs);
    setAccessibleName(shownFolderName(m_inputs.folder));
    update();
}

std::string_view SidebarFolderRow::roleSymbol(FolderRole role) {
    switch (role) {
    case FolderRole::inbox: return "tray.fill";
    case FolderRole::sent: return "paperplane.fill";
    case FolderRole::drafts: return "doc.text.fill";
    case FolderRole::archive: return "archivebox.fill";
    case FolderRole::junk: return "exclamationmark.octagon.fill";
    case FolderRole::trash: return "trash.fill";
    case FolderRole::flagged: return "star.fill";
    case FolderRole::custom: return "folder.fill";
    }
    return "folder.fill";
}

QString SidebarFolderRow::emptyItemText(const QString& folderName) {
    return L10n::shared().t(QStringLiteral("清空「%1」…"), folderName);
}

void SidebarFolderRow::fillMenu(QMenu& menu) const {
    const L10n& l10n = L10n::shared();
    // Each item exists only with its command; the commands are read when the menu opens.
    if (const auto onEmpty = m_inputs.onEmpty)
        QObject::connect(menu.addAction(actionText(emptyItemText(shownFolderName(m_inputs.folder)))),
                         &QAction::triggered, &menu, [onEmpty] { onEmpty(); });
    // The lambda holds its own copy of the command, so a menu already open keeps the command it
    // was built with even if setInputs replaces m_inputs meanwhile.
    if (const auto onRename = m_inputs.onRename)
        QObject::connect(menu.addAction(actionText(l10n.t(QStringLiteral("重命名文件夹…")))), &QAction::triggered, &menu,
                         [onRename] { onRename(); });
    if (const auto onDelete = m_inputs.onDelete)
        QObject::connect(menu.addAction(actionText(l10n.t(QStringLiteral("删除自定义文件夹")))), &QAction::triggered, &menu,
                         [onDelete] { onDelete(); });
}

QColor SidebarFolderRow::iconColor() const {
    return isEmphasized(look(m_inputs.isSelected)) ? accentColor(palette()) : secondaryLabel(palette());
}

QColor SidebarFolderRow::nameColor() const {
    return isEmphasized(look(m_inputs.isSelected)) ? primaryColor(palette()) : secondaryLabel(palette());
}

bool SidebarFolderRow::nameIsSemibold() const { return isEmphasized(look(m_inputs.isSelected)); }

// Zero and negative counts give an empty string, which paintEvent takes as no count and leaves the
// whole width to the name.
QString SidebarFolderRow::countText() const {
    return m_inputs.folder.unreadCount >= 1 ? QString::number(m_inputs.folder.unreadCount) : QString();
}

// Measured with the semibold font whatever the current look, so selecting a row does not change
// its height. A line height of 14.5 gives ceil(14.5 + 10) = 25.
QSize SidebarFolderRow::sizeHint() const {
    const qreal line = QFontMetricsF(nameFont(true)).height();
    return {140, int(std::ceil(line + 2 * kInsetY))};
}

void SidebarFolderRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, kRadius, look(m_inputs.isSelected));

    const QRectF content = QRectF(rect()).adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    SystemSymbol::draw(painter, QRectF(content.left(), content.top(), kIconWidth, content.height()),
                       roleSymbol(m_inputs.folder.role), kIconSize, iconColor());
    // The right limit for the name, moved left when a count is drawn. In a row 140 wide the
    // content runs from 9 to 131; a count 12 wide moves the limit to 131 - 12 - 8 = 111, and the
    // name, starting at 9 + 15 + 8 = 32, gets 79.
    qreal trailing = content.right();
    const QString count = countText();
    if (!count.isEmpty()) {
        const QFont font = systemFont(kCountSize, QFont::Medium, FontDesign::rounded);
        const qreal width = QFontMetricsF(font).horizontalAdvance(count);
        painter.setFont(font);
        painter.setPen(secondaryLabel(palette()));
        painter.drawText(QRectF(trailing - width, content.top(), width, content.height()),
                         Qt::AlignRight | Qt::AlignVCenter, count);
        trailing -= width + kSpacing;
    }
    const QFont font = nameFont(nameIsSemibold());
    const qreal left = content.left() + kIconWidth + kSpacing;
    // In a very narrow row the limit can fall left of the name's start; the clamp keeps the width
    // from going negative.
    const QRectF nameRect(left, content.top(), std::max<qreal>(0, trailing - left), content.height());
    painter.setFont(font);
    painter.setPen(nameColor());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(shownFolderName(m_inputs.folder),
                                                    Qt::ElideRight, nameRect.width()));
}

} // namespace tessary
