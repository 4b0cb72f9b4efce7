// The reader pane: the shown message with its action bar, find bar, header, body and the notices
// around them, or the empty pane when there is no message. The main window has one built with the
// reader's areas alone; every standalone reader window has its own, given the window's inputs.
#pragma once

#include "Views/Reader/ImageAttachmentLightboxSheet.h"
#include "Views/Reader/MessageTechnicalInfoSheet.h"
#include "Views/Reader/RawMIMECardSheet.h"
#include "Views/Reader/ReaderContext.h"
#include "Views/Reader/ReaderSlotSections.h"

#include <QPointer>
#include <QWidget>

#include <QMessageBox>

#include <functional>

class QDialog;
class QStackedLayout;

namespace tessary {

class AmbientAuraBackdrop;
class EmptyReaderPane;
class MessageHeaderView;
class ReaderBodyArea;

class ReaderPaneView : public QWidget {
    Q_OBJECT

public:
    explicit ReaderPaneView(ReaderAreas areas, QWidget* parent = nullptr);
    ReaderPaneView(ReaderAreas areas, StandaloneReaderInputs standalone, QWidget* parent = nullptr);

    ReaderContext& context() { return *m_context; }
    // A standalone window pushes its new inputs (another message, loading, lists, stepping).
    void setStandaloneInputs(StandaloneReaderInputs inputs) { m_context->setStandaloneInputs(std::move(inputs)); }

    bool showsEmptyPane() const;
    EmptyReaderPane* emptyPane() const { return m_empty; }
    MessageHeaderView* header() const { return m_header; }
    ReaderBodyArea* body() const { return m_body; }
    const ReaderSlotWidgets& slotWidgets() const { return m_slots; }
    // The unsubscribe confirmation while it is up.
    QMessageBox* unsubscribeAlert() const { return m_unsubscribeAlert; }
    // The sheets while they are up.
    ImageAttachmentLightboxSheet* lightbox() const { return m_lightbox; }
    MessageTechnicalInfoSheet* technicalInfoSheet() const { return m_technicalInfo; }
    RawMIMECardSheet* rawSourceSheet() const { return m_rawSource; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void refresh();
    void syncSheets();
    void openSheet(QDialog* sheet, std::function<void()> onDismissed);
    void closeSheet(QDialog* sheet);
    // The sheets and the alert show message content: they leave the screen while the privacy lock
    // is on and come back when it lifts.
    void applyLockToSheets();
    void syncUnsubscribeAlert();
    void confirmUnsubscribe();

    ReaderContext* m_context;
    ReaderSlotWidgets m_slots;
    QStackedLayout* m_stack = nullptr;
    EmptyReaderPane* m_empty = nullptr;
    QWidget* m_message = nullptr;
    QWidget* m_actionBarFrame = nullptr;
    QWidget* m_findBarFrame = nullptr;
    QWidget* m_findDivider = nullptr;
    AmbientAuraBackdrop* m_backdrop = nullptr;
    QWidget* m_headerRow = nullptr;
    MessageHeaderView* m_header = nullptr;
    ReaderBodyArea* m_body = nullptr;
    QWidget* m_drawerDivider = nullptr;
    QPointer<QMessageBox> m_unsubscribeAlert;
    QPointer<ImageAttachmentLightboxSheet> m_lightbox;
    QPointer<MessageTechnicalInfoSheet> m_technicalInfo;
    QPointer<RawMIMECardSheet> m_rawSource;
};

} // namespace tessary
