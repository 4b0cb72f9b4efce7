/*
 * Shows the update service's state as a banner row and lets the person act on it or dismiss it.
 * The widget keeps no update state of its own: the service's stateChanged signal requests a
 * deferred refresh, which asks state() for one of four cases and derives text, colours and visible
 * parts from it. A language change takes the same path. Clicks go straight to the service, and the
 * banner changes only when a later refresh reads the result. Painting also reads the service
 * directly, so refresh must ask for a repaint.
 */
#include "Views/MainWindow/UpdateBanner.h"

#include "Localization/L10n.h"
#include "ViewModels/AppUpdateService.h"
#include "ViewModels/AppUpdateTexts.h"
#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/MainWindow/BottomNotices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tessary {
namespace {

constexpr int kRowSpacing = 10;
constexpr int kRowPaddingH = 14;
constexpr int kRowPaddingV = 7;
constexpr int kProgressWidth = 110;
constexpr int kStripHeight = 3;
constexpr qreal kBackgroundOpacity = 0.09;
constexpr int kIconSide = 16;
const QColor kFailedRed(0xFF, 0x3B, 0x30);
const QColor kReadyGreen(0x34, 0xC7, 0x59);

// The thin progress strip under the row: the accent's track with its fill from the leading edge.
class ProgressStrip : public QWidget {
public:
    ProgressStrip(AppUpdateService& service, QWidget* parent) : QWidget(parent), m_service(service) {
        setFixedHeight(kStripHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor track = accentColor(palette());
        track.setAlphaF(0.15);
        painter.fillRect(rect(), track);
        // The fill is never narrower than 4 pixels, so a download that has just begun is already
        // visible. On a strip 800 wide, progress 0.25 gives 200 pixels and progress 0 gives 4.
        const qreal width = std::max(qreal(this->width()) * m_service.downloadProgress(), 4.0);
        painter.fillRect(QRectF(0, 0, width, height()), accentColor(palette()));
    }

private:
    AppUpdateService& m_service;
};

} // namespace

UpdateBanner::UpdateBanner(AppUpdateService& service, QWidget* parent) : QWidget(parent), m_service(service) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(kRowPaddingH, kRowPaddingV, kRowPaddingH, kRowPaddingV);
    row->setSpacing(kRowSpacing);
    m_icon = new QLabel(this);
    m_title = new QLabel(this);
    QFont titleFont = systemFont(12.5, QFont::DemiBold);
    m_title->setFont(titleFont);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(kProgressWidth);
    m_notes = new QLabel(this);
    m_notes->setFont(systemFont(12));
    m_action = new CapsuleTextButton(systemFont(11.5, QFont::DemiBold), Qt::white, std::nullopt, QMarginsF(11, 4, 11, 4), this);
    // One call serves every state: the same click updates, retries or restarts, and the service
    // decides which from its own state. Only the label differs here.
    connect(m_action, &QAbstractButton::clicked, this, [this] { m_service.downloadAndInstallUpdate(); });
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    // Closing does not hide the widget here. The flag lives in the service, and wantsToShow()
    // reads it at the next refresh.
    connect(m_close, &QToolButton::clicked, this, [this] { m_service.setDismissedBanner(true); });
    row->addWidget(m_icon);
    row->addWidget(m_title);
    row->addWidget(m_progress);
    row->addWidget(m_notes);
    row->addStretch(1);
    row->addWidget(m_action);
    row->addWidget(m_close);
    column->addLayout(row);
    m_strip = new ProgressStrip(service, this);
    column->addWidget(m_strip);
    m_close->setIcon(SystemSymbol::icon("xmark", secondaryLabel(palette()), 11));
    connect(&service, &AppUpdateService::stateChanged, this, &UpdateBanner::scheduleRefresh);
    connect(&L10n::shared(), &L10n::preferenceChanged, this, &UpdateBanner::scheduleRefresh);
    // Called directly rather than through scheduleRefresh(), so the labels and visibility are
    // already right when the constructor returns.
    refresh();
}

bool UpdateBanner::wantsToShow() const {
    return m_service.isEnabled() && m_service.availableUpdate().has_value() && !m_service.dismissedBanner();
}

// The order of the tests is the priority. A running download hides an error left from an earlier
// attempt, and a release that is ready to restart also wins over an error. The error is shown only
// when neither holds.
UpdateBanner::State UpdateBanner::state() const {
    if (m_service.isDownloading()) return State::downloading;
    if (m_service.isReadyToRestart()) return State::ready;
    if (m_service.lastUpdateError()) return State::failed;
    return State::available;
}

QString UpdateBanner::title() const {
    const QString version = m_service.availableUpdate() ? QString::fromStdString(m_service.availableUpdate()->version) : QString();
    switch (state()) {
    // The dereference relies on state(), which returns failed only while lastUpdateError() holds a
    // value.
    case State::failed: return *m_service.lastUpdateError();
    case State::ready: return updatetexts::bannerReady(version);
    case State::downloading: return updatetexts::bannerDownloading(version, m_service.formattedProgressDetail());
    case State::available: break;
    }
    return updatetexts::bannerAvailable(version);
}

QString UpdateBanner::actionText() const {
    // Applying is not a State of its own, so it is tested first; otherwise the button would keep
    // the label of the state beneath it, such as the restart text.
    if (m_service.isApplyingUpdate()) return updatetexts::actionApplying();
    switch (state()) {
    case State::downloading: return QString::number(updatetexts::percent(m_service.downloadProgress())) + u'%';
    case State::failed: return updatetexts::actionRetry();
    case State::ready: return updatetexts::actionRestart();
    case State::available: break;
    }
    // Without a key nothing is downloaded here: the action opens the download link.
    return m_service.canDownload() ? updatetexts::actionUpdate() : updatetexts::actionDownload();
}

// Disabled while a download or an install runs, so a click cannot start a second one.
bool UpdateBanner::isActionEnabled() const { return !m_service.isDownloading() && !m_service.isApplyingUpdate(); }

QString UpdateBanner::iconSymbol() const {
    switch (state()) {
    case State::failed: return QStringLiteral("exclamationmark.triangle.fill");
    case State::ready: return QStringLiteral("sparkles");
    default: break;
    }
    return QStringLiteral("arrow.down.circle.fill");
}

QColor UpdateBanner::stateColor() const {
    switch (state()) {
    case State::failed: return kFailedRed;
    case State::ready: return kReadyGreen;
    default: break;
    }
    return accentColor(palette());
}

void UpdateBanner::scheduleRefresh() { m_refresh.request(); }

void UpdateBanner::refresh() {
    setVisible(wantsToShow());
    // A hidden banner skips the content update but still emits refreshed(), so listeners also
    // learn that it went away.
    if (!wantsToShow()) {
        emit refreshed();
        return;
    }
    const State current = state();
    const QColor color = stateColor();
    // The icon is redrawn only when its symbol or colour changes. Available and downloading share
    // both, so progress reports during a download reuse the pixmap. The first refresh draws in any
    // case, because the remembered symbol starts empty and iconSymbol() never is.
    if (iconSymbol() != m_drawnSymbol || color.rgba() != m_drawnColor) {
        m_drawnSymbol = iconSymbol();
        m_drawnColor = color.rgba();
        m_icon->setPixmap(SystemSymbol::icon(m_drawnSymbol.toStdString(), color, kIconSide).pixmap(kIconSide, kIconSide));
    }
    m_title->setText(title());
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, current == State::failed ? kFailedRed : primaryColor(palette()));
    m_title->setPalette(titlePalette);
    const bool downloading = current == State::downloading;
    m_progress->setVisible(downloading);
    // The bar counts in thousandths and the fraction is cut off: progress 0.4567 shows as 456.
    // Clamping keeps values outside 0 to 1 within the bar's range.
    m_progress->setValue(static_cast<int>(std::clamp(m_service.downloadProgress(), 0.0, 1.0) * 1000));
    const auto& release = m_service.availableUpdate();
    // Notes give way to the progress bar while downloading and to the error text after a failure.
    // A release may carry no notes, or empty ones, and then the label is hidden too.
    const bool showNotes = !downloading && current != State::failed && release && release->notes && !release->notes->empty();
    m_notes->setVisible(showNotes);
    if (showNotes) m_notes->setText(QString::fromStdString(*release->notes));
    m_action->setText(actionText());
    m_action->setEnabled(isActionEnabled());
    m_action->setFill(current == State::failed ? std::optional<QColor>(kFailedRed)
                      : current == State::ready ? std::optional<QColor>(kReadyGreen)
                                                : std::nullopt);
    m_action->updateGeometry();
    m_strip->setVisible(downloading);
    m_strip->update();
    // The background tint is worked out in paintEvent() from the current state, so a state change
    // needs a repaint of the whole banner, not just of its children.
    update();
    emit refreshed();
}

void UpdateBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor background = stateColor();
    background.setAlphaF(kBackgroundOpacity);
    painter.fillRect(rect(), background);
}

} // namespace tessary
