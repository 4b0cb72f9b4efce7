// The display options popover of the list toolbar: density, preview lines, the leading line,
// automatic mark-as-read, five switches and the mark-all-read action. Every control writes its
// stored preference at once; there is nothing to apply or cancel.
#pragma once

#include "Views/DesignSystem/DeferredRefresh.h"
#include "Views/DesignSystem/SegmentedPicker.h"
#include "Views/DesignSystem/ToggleSwitch.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace tessary {

class MessageActions;
class MessageListArea;
class PreferencesArea;
class HairlineDivider;
class PlainTextButton;

class MessageListDisplayOptionsPopover : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 288;

    enum Switch { groupByDate, foldConversations, senderAvatars, smartPills, accountBadge, switchCount };

    // Sets the list preferences of `preferences`, counts the unread rows of `list` and marks them
    // read through `actions`.
    MessageListDisplayOptionsPopover(PreferencesArea& preferences, const MessageListArea& list, MessageActions& actions,
                                     QWidget* parent = nullptr);

    // A press on this widget closes the popover without reaching the widget (it would reopen it).
    void setDismissingButton(QWidget* button) { m_dismissingButton = button; }

    QLabel* titleLabel() const { return m_title; }
    PlainTextButton* resetButton() const { return m_reset; }
    SegmentedPicker* densityPicker() const { return m_density; }
    SegmentedPicker* previewPicker() const { return m_preview; }
    SegmentedPicker* primaryLinePicker() const { return m_primaryLine; }
    SegmentedPicker* autoReadPicker() const { return m_autoRead; }
    QLabel* switchLabel(Switch which) const { return m_switchLabels[which]; }
    ToggleSwitch* switchButton(Switch which) const { return m_switches[which]; }
    // Shown only while the current list holds unread mail.
    QPushButton* markAllButton() const { return m_markAll; }

    // Puts every control in step with the preferences and the language in effect.
    void refresh();

signals:
    // The popover was closed (by a click outside or by its button).
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    void resetDefaults();

    PreferencesArea& m_preferences;
    const MessageListArea& m_list;
    MessageActions& m_actions;
    QPointer<QWidget> m_dismissingButton;
    QLabel* m_title;
    PlainTextButton* m_reset;
    QLabel* m_densityCaption;
    SegmentedPicker* m_density;
    QLabel* m_previewCaption;
    SegmentedPicker* m_preview;
    QLabel* m_primaryLineCaption;
    SegmentedPicker* m_primaryLine;
    QLabel* m_autoReadCaption;
    SegmentedPicker* m_autoRead;
    QLabel* m_switchLabels[switchCount];
    ToggleSwitch* m_switches[switchCount];
    HairlineDivider* m_markAllDivider;
    QPushButton* m_markAll;
    DeferredRefresh m_refresh{this, [this] { refresh(); }};
};

} // namespace tessary
