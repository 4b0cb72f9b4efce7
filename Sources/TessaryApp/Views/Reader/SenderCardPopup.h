// The card about the shown message's sender, opened from the header's avatar: identity, VIP badge,
// address, the count of stored mail from the sender, and five actions.
#pragma once

#include "Models/MailMessage.h"
#include "Models/OutgoingMessage.h"
#include "ViewModels/ViewModelRecords.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace tessary {

class ReaderContext;

class SenderCardPopup : public QWidget {
    Q_OBJECT

public:
    SenderCardPopup(ReaderContext& context, QWidget* parent);
    // Rebuilds the card for the shown message and the state in force.
    void refresh();
    // Opens the card under `anchor`; a press on the anchor while the card is open runs
    // `onAnchorPress` (the avatar's own click) and closes the card.
    void showBelow(QWidget* anchor, std::function<void()> onAnchorPress);

    // The context the compose action opens.
    static ComposeContext composeContext(const MailMessage& message);
    QAbstractButton* button(const QString& objectName) const;
    QString countText() const;
    bool showsVIPBadge() const;

protected:
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ReaderContext& m_context;
    QPointer<QWidget> m_anchor;
    std::function<void()> m_onAnchorPress;
    QWidget* m_content = nullptr;
};

} // namespace tessary
