/*
 * Assembles the whole reader and keeps it in step with its ReaderContext. A stacked layout
 * switches between the empty pane and the message page, whose optional sections come from
 * makeReaderSlotSections() and are skipped where null. After build(), changes arrive through
 * refreshed(): refresh() picks the page, updates header and body, and then opens or closes dialogs
 * until they match the view state. Dialogs report their dismissal back into that state, so the
 * state decides what is open. The lock works across this by hiding dialogs without ending them.
 */
#include "Views/Reader/ReaderPaneView.h"

#include "Localization/L10n.h"
#include "ViewModels/LockArea.h"
#include "ViewModels/PreferencesArea.h"
#include "ViewModels/Windows.h"
#include "Views/DesignSystem/AmbientAuraBackdrop.h"
#include "Views/DesignSystem/ShapeControls.h"
#include "Views/DesignSystem/ThemePalette.h"
#include "Views/DesignSystem/VelinTheme.h"
#include "Views/Reader/EmptyReaderPane.h"
#include "Views/Reader/FloatingNavChevron.h"
#include "Views/Reader/ImageAttachmentLightboxSheet.h"
#include "Views/Reader/MessageHeaderView.h"
#include "Views/Reader/MessageTechnicalInfoSheet.h"
#include "Views/Reader/RawMIMECardSheet.h"
#include "Views/Reader/ReaderBodyArea.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace tessary {
namespace {

constexpr int kReadingWidth = 880;
constexpr int kHeaderPadding = 28;
// Between the reading area's edge and a focus-mode chevron's circle.
constexpr int kChevronPadding = 16;

QWidget* divider(QWidget* parent) {
    return makeHairline([](const QPalette& p) { return VelinTheme::hairline.resolve(p); }, parent);
}

// A slot's frame: its padding and its background colour.
QWidget* framed(QWidget* content, QMargins padding, ShapeSurface::ColorFn fill, QWidget* parent) {
    // Reparenting hands the content to the frame, so the two are destroyed together. The fill is a
    // function of the palette, not a fixed colour.
    auto* frame = new ShapeSurface(0, std::move(fill), {}, parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding);
    content->setParent(frame);
    layout->addWidget(content);
    return frame;
}

// A chevron in the reading row, vertically centred, with its padding on the outer side; the row
// entry shows and hides with the chevron.
QWidget* paddedChevron(QWidget* chevron, QMargins padding, QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(padding);
    chevron->setParent(frame);
    layout->addWidget(chevron, 0, Qt::AlignVCenter);
    // isHidden() reports the chevron's own flag. isVisible() would also depend on its ancestors:
    // inside a hidden frame it is false, so a frame that followed it could never come back.
    frame->setVisible(!chevron->isHidden());
    return frame;
}

} // namespace

// The main window's reader passes no standalone inputs. The pane passes itself as host, over which
// the context's dialogs open.
ReaderPaneView::ReaderPaneView(ReaderAreas areas, QWidget* parent)
    : QWidget(parent), m_context(new ReaderContext(areas, std::nullopt, this)) {
    build();
}

ReaderPaneView::ReaderPaneView(ReaderAreas areas, StandaloneReaderInputs standalone, QWidget* parent)
    : QWidget(parent), m_context(new ReaderContext(areas, std::move(standalone), this)) {
    build();
}

// Runs once, from the constructor, after the context exists. Widgets are added from top to bottom,
// so the order of the statements is the layout of the page.
void ReaderPaneView::build() {
    m_stack = new QStackedLayout(this);
    m_empty = new EmptyReaderPane(*m_context, this);
    m_stack->addWidget(m_empty);

    m_message = new QWidget(this);
    auto* column = new QVBoxLayout(m_message);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_slots = makeReaderSlotSections(*m_context, m_message);
    ReaderContext* context = m_context;

    if (m_slots.actionBar) {
        // The fill reads the current visual vibe whenever the bar is painted, so a changed
        // preference needs a repaint, which refresh() asks for, and no new frame.
        m_actionBarFrame = framed(m_slots.actionBar, QMargins(20, 8, 20, 8),
                                  [context](const QPalette& p) {
                                      return chromeFill(context->preferences().visualVibe(), colorScheme(p));
                                  },
                                  m_message);
        column->addWidget(m_actionBarFrame);
    }
    column->addWidget(divider(m_message));
    if (m_slots.findBar) {
        m_findBarFrame = framed(m_slots.findBar, QMargins(18, 6, 18, 6),
                                [](const QPalette& p) { return VelinTheme::elevatedSurface.resolve(p); }, m_message);
        column->addWidget(m_findBarFrame);
        m_findDivider = divider(m_message);
        column->addWidget(m_findDivider);
    }

    // The reading area: the backdrop behind the reading row, which holds the focus-mode chevrons
    // and between them the centred reading column.
    m_backdrop = new AmbientAuraBackdrop(m_context->preferences().visualVibe(), QColor(), m_message);
    auto* row = new QHBoxLayout(m_backdrop);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* readingColumn = new QWidget(m_backdrop);
    auto* reading = new QVBoxLayout(readingColumn);
    reading->setContentsMargins(0, 0, 0, 0);
    reading->setSpacing(0);
    // The chevron widget is larger than its circle by the shadow margin. Taking that margin off
    // the padding leaves the circle itself 16 from the edge.
    if (m_slots.previousChevron)
        row->addWidget(paddedChevron(m_slots.previousChevron,
                                     QMargins(kChevronPadding - FloatingNavChevron::shadowMargin, 0, 0, 0), m_backdrop));
    row->addWidget(readingColumn, 1);
    if (m_slots.nextChevron)
        row->addWidget(paddedChevron(m_slots.nextChevron,
                                     QMargins(0, 0, kChevronPadding - FloatingNavChevron::shadowMargin, 0), m_backdrop));

    m_header = new MessageHeaderView(*m_context, m_slots.invitationCard, m_slots.attachments,
                                     m_slots.remoteImageBanner);
    // The limit is 880 + 2 * 28 = 936, the reading width plus the padding on both sides. The
    // divider below passes 880 and gives the padding as margins instead.
    m_headerRow = centeredColumnRow(m_header, kReadingWidth + 2 * kHeaderPadding, {}, readingColumn);
    reading->addWidget(m_headerRow);
    reading->addWidget(centeredColumnRow(divider(nullptr), kReadingWidth, QMargins(kHeaderPadding, 0, kHeaderPadding, 0),
                                         readingColumn));
    for (QWidget* slot : {m_slots.toggleRow, m_slots.translationPanel})
        if (slot) {
            slot->setParent(readingColumn);
            reading->addWidget(slot);
        }
    if (m_slots.translationHost) {
        m_slots.translationHost->setParent(readingColumn);
        // The host has to sit in the widget tree but must not take room in the column, hence the
        // fixed size of zero.
        m_slots.translationHost->setFixedSize(0, 0);
        reading->addWidget(m_slots.translationHost);
    }
    m_body = new ReaderBodyArea(*m_context, readingColumn);
    // The stretch gives the body the height left over by the header and the slots above it.
    reading->addWidget(m_body, 1);
    column->addWidget(m_backdrop, 1);
    if (m_slots.correspondenceDrawer) {
        // The drawer brings its own divider: both show only while the drawer does.
        m_drawerDivider = divider(m_message);
        column->addWidget(m_drawerDivider);
        m_slots.correspondenceDrawer->setParent(m_message);
        column->addWidget(m_slots.correspondenceDrawer);
    }
    column->addWidget(divider(m_message));
    if (m_slots.quickReply) {
        m_slots.quickReply->setParent(m_message);
        column->addWidget(m_slots.quickReply);
    }
    m_stack->addWidget(m_message);

    // Slots run in the order they were connected. Sections that connected to refreshed() while
    // being built above have already updated themselves when refresh() reads whether the drawer
    // and the chevrons are hidden.
    connect(m_context, &ReaderContext::refreshed, this, &ReaderPaneView::refresh);
    connect(&m_context->lock(), &LockArea::changed, this, &ReaderPaneView::applyLockToSheets);
    refresh();
}

// Hides open dialogs while the lock is on and brings them back afterwards. Unlike close(), hide()
// neither finishes nor deletes a dialog, so its content and the state behind it survive the lock.
void ReaderPaneView::applyLockToSheets() {
    const bool locked = m_context->lock().isLocked();
    for (QDialog* sheet : {static_cast<QDialog*>(m_lightbox.data()), static_cast<QDialog*>(m_technicalInfo.data()),
                           static_cast<QDialog*>(m_rawSource.data()), static_cast<QDialog*>(m_unsubscribeAlert.data())}) {
        if (!sheet)
            continue;
        // A dialog created during the lock was never opened; it appears here on unlocking. The
        // visibility test keeps a change signal that arrives while unlocked from opening a dialog
        // a second time.
        if (locked)
            sheet->hide();
        else if (!sheet->isVisible())
            sheet->open();
    }
}

bool ReaderPaneView::showsEmptyPane() const {
    return m_stack->currentWidget() == m_empty;
}

void ReaderPaneView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Colours resolved from the palette become stale, so a refresh is scheduled; it runs on a
    // later turn, after this event has been handled.
    if (event->type() == QEvent::PaletteChange)
        m_context->invalidate();
}

void ReaderPaneView::refresh() {
    const ReaderAnalysis* analysis = m_context->analysis();
    // Without a message the page switches first and the dialogs follow, since they all belong to a
    // message. Closing the alert also clears the pending unsubscribe through its destroyed
    // handler.
    if (!analysis) {
        m_empty->refresh();
        m_stack->setCurrentWidget(m_empty);
        if (m_unsubscribeAlert)
            m_unsubscribeAlert->close();
        // The empty pane attaches no sheet.
        for (QDialog* sheet : {static_cast<QDialog*>(m_lightbox.data()), static_cast<QDialog*>(m_technicalInfo.data()),
                               static_cast<QDialog*>(m_rawSource.data())})
            if (sheet)
                closeSheet(sheet);
        return;
    }
    m_stack->setCurrentWidget(m_message);
    const ReaderViewState& state = m_context->state();
    if (m_findBarFrame) {
        m_findBarFrame->setVisible(state.showingInEmailFind);
        m_findDivider->setVisible(state.showingInEmailFind);
    }
    if (m_actionBarFrame)
        m_actionBarFrame->update();
    m_backdrop->setVibe(m_context->preferences().visualVibe());
    m_backdrop->setAuraColor(analysis->accountColor);
    m_header->refresh();
    m_body->refresh();
    // As with the chevrons below, isHidden() is asked because it stays correct while the pane
    // itself is not on screen.
    if (m_drawerDivider)
        m_drawerDivider->setVisible(!m_slots.correspondenceDrawer->isHidden());
    for (QWidget* chevron : {m_slots.previousChevron, m_slots.nextChevron})
        if (chevron)
            chevron->parentWidget()->setVisible(!chevron->isHidden());
    syncSheets();
    syncUnsubscribeAlert();
}

// Compares each dialog with its part of the state, first closing what is no longer wanted and then
// opening what is missing. With that order, switching from attachment A to B closes A's lightbox
// and opens B's in the same pass.
void ReaderPaneView::syncSheets() {
    const ReaderViewState& state = m_context->state();
    ReaderContext* context = m_context;

    // The lightbox follows the attachment being previewed: another attachment replaces it.
    if (m_lightbox && (!state.previewingAttachment || !(m_lightbox->attachment() == *state.previewingAttachment)))
        closeSheet(m_lightbox);
    if (state.previewingAttachment && !m_lightbox) {
        m_lightbox = new ImageAttachmentLightboxSheet(*context, *state.previewingAttachment, window());
        openSheet(m_lightbox, [context] { context->updateState([](ReaderViewState& s) { s.previewingAttachment.reset(); }); });
    }
    if (m_technicalInfo && !state.showingTechnicalInfo)
        closeSheet(m_technicalInfo);
    if (state.showingTechnicalInfo && !m_technicalInfo) {
        m_technicalInfo = new MessageTechnicalInfoSheet(*context, window());
        openSheet(m_technicalInfo, [context] { context->updateState([](ReaderViewState& s) { s.showingTechnicalInfo = false; }); });
    }
    if (m_rawSource && !state.showingRawSource)
        closeSheet(m_rawSource);
    if (state.showingRawSource && !m_rawSource) {
        m_rawSource = new RawMIMECardSheet(*context, window());
        openSheet(m_rawSource, [context] { context->updateState([](ReaderViewState& s) { s.showingRawSource = false; }); });
    }
}

void ReaderPaneView::openSheet(QDialog* sheet, std::function<void()> onDismissed) {
    // The dialog deletes itself once closed, so a later request creates a fresh one.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // However the sheet goes away (its close button, Escape, the window), its state is cleared.
    // A sheet the reader closes itself clears nothing: its state is already cleared or replaced.
    connect(sheet, &QDialog::finished, m_context, [sheet, onDismissed = std::move(onDismissed)] {
        if (!sheet->property("closedByReader").toBool())
            onDismissed();
    });
    // During a lock the dialog is created but stays unopened; applyLockToSheets() opens it when
    // the lock ends.
    if (!m_context->lock().isLocked())
        sheet->open();
}

void ReaderPaneView::closeSheet(QDialog* sheet) {
    // The mark must be set before close(), which emits finished() while it runs. Set afterwards,
    // the handler would take this for a dismissal by the user and clear a state that may already
    // name the next attachment.
    sheet->setProperty("closedByReader", true);
    sheet->close();
    // Deletion waits for the event loop, so the member is reset at once; otherwise syncSheets()
    // would still see the old dialog and not open its replacement.
    if (sheet == m_lightbox)
        m_lightbox = nullptr;
    else if (sheet == m_technicalInfo)
        m_technicalInfo = nullptr;
    else if (sheet == m_rawSource)
        m_rawSource = nullptr;
}

void ReaderPaneView::syncUnsubscribeAlert() {
    const std::optional<UnsubscribeTarget>& pending = m_context->state().pendingUnsubscribe;
    if (!pending) {
        if (m_unsubscribeAlert)
            m_unsubscribeAlert->close();
        return;
    }
    // Each refresh comes through here, so an alert that exists is kept instead of stacking another
    // on top.
    if (m_unsubscribeAlert)
        return;
    const L10n& l10n = L10n::shared();
    const QString url = QString::fromStdString(pending->url);
    const QString host = QString::fromStdString(pending->hostDisplay);
    auto* alert = new QMessageBox(window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(l10n.t(QStringLiteral("确认退订此发件人的订阅邮件？")));
    // A mail target is shown in full, a web target by its host alone.
    alert->setInformativeText(
        pending->isMailto
            ? L10n::shared().t(QStringLiteral("将打开退订邮件写信窗口（%1）。"), url)
            : L10n::shared().t(QStringLiteral("将在默认浏览器中打开退订页面：%1"), host));
    QPushButton* confirm = alert->addButton(l10n.t(QStringLiteral("前往退订")), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmUnsubscribe"));
    QPushButton* cancel = alert->addButton(l10n.t(QStringLiteral("取消")), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelUnsubscribe"));
    // Return then chooses cancel, so leaving for the unsubscribe target takes a deliberate click.
    alert->setDefaultButton(cancel);
    // The alert is deleted from the event loop after closing, so destroyed() comes after this
    // slot, and confirmUnsubscribe() still finds the pending target.
    connect(confirm, &QPushButton::clicked, this, &ReaderPaneView::confirmUnsubscribe);
    // However the alert goes away, nothing is pending afterwards.
    connect(alert, &QObject::destroyed, m_context, [context = m_context] {
        context->updateState([](ReaderViewState& s) { s.pendingUnsubscribe.reset(); });
    });
    m_unsubscribeAlert = alert;
    if (!m_context->lock().isLocked())
        alert->open();
}

void ReaderPaneView::confirmUnsubscribe() {
    // Taken as a copy because the reset below empties the optional in the state; a reference would
    // lose the address before it is used.
    const std::optional<UnsubscribeTarget> target = m_context->state().pendingUnsubscribe;
    if (!target)
        return;
    // Cleared before the address is handed on, so the request is already settled whatever the
    // window or browser does next.
    m_context->updateState([](ReaderViewState& s) { s.pendingUnsubscribe.reset(); });
    const QUrl url(QString::fromStdString(target->url));
    // A mailto address stays in the application and goes to its own URL handling; anything else is
    // opened through the desktop.
    if (target->isMailto)
        m_context->windows().handleIncomingURL(url);
    else
        QDesktopServices::openUrl(url);
}

} // namespace tessary
