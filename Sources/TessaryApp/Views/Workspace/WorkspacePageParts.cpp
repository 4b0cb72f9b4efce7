#include "Views/Workspace/WorkspacePageParts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

namespace tessary {
namespace {

constexpr int kColumnMaxWidth = 960;
constexpr int kColumnInsetX = 28;
constexpr int kColumnInsetY = 22;

} // namespace

QWidget* workspacePageColumn(QWidget* content, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(kColumnInsetX, kColumnInsetY, kColumnInsetX, kColumnInsetY);
    layout->setSpacing(0);
    content->setParent(row);
    content->setMaximumWidth(kColumnMaxWidth);
    content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
    layout->addStretch(0);
    layout->addWidget(content, 1);
    layout->addStretch(0);
    return row;
}

void makeWorkspaceScrollTransparent(QScrollArea* scroll) {
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget* content = scroll->widget()) content->setAutoFillBackground(false);
}

WorkspaceElidedLabel::WorkspaceElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void WorkspaceElidedLabel::setColor(const QColor& color) {
    m_color = color;
    update();
}

QSize WorkspaceElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

QString WorkspaceElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void WorkspaceElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.isValid() ? m_color : palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

} // namespace tessary
