// The drawer under the reading area: the conversation and the mail exchanged with the sender,
// shown while either list holds two or more messages. Tabs switch between the two lists, the
// list opens and collapses, rows matching the search are marked, and one button jumps to the
// newest message of the list.
#pragma once

#include "Models/MailMessage.h"
#include "ViewModels/ViewModelEnumerations.h"

#include <QColor>
#include <QEasingCurve>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class QVariantAnimation;

namespace tessary {

class CorrespondenceHistoryRow;
class ShapeButton;
class ReaderContext;
class ShapeSurface;

class CorrespondenceHistoryDrawer : public QWidget {
    Q_OBJECT

public:
    enum class Mode { subjectThread, senderHistory };
    static constexpr std::array<Mode, 2> allModes{Mode::subjectThread, Mode::senderHistory};
    static QString rawValue(Mode mode);
    static std::optional<Mode> modeFromRawValue(const QString& raw);

    // What the reader hands the drawer for the shown message.
    struct Inputs {
        MailMessage currentMessage;
        std::vector<MailMessage> threadMessages;
        std::vector<MailMessage> correspondenceMessages;
        QColor originColor;
        VisualVibe vibe = VisualVibe::aurora;
        bool defaultExpanded = false;
        QString searchQuery;
    };

    CorrespondenceHistoryDrawer(ReaderContext& context, QWidget* parent = nullptr);

    // The list of a tab: its own list, the other one while its own is empty.
    static const std::vector<MailMessage>& displayedItems(Mode mode, const std::vector<MailMessage>& thread,
                                                          const std::vector<MailMessage>& correspondence);
    // The lower-cased words of a search text that can make a hit: operator terms ("has:", "is:",
    // "from:", "subject:") never do, not even through their value.
    static QStringList normalizedSearchTerms(const QString& query);
    // Subject, sender name and address and snippet, searched for any one of the terms.
    static bool itemMatchesSearch(const MailMessage& message, const QStringList& terms);
    // The newest message; of several with the newest date, the one nearest the start.
    static const MailMessage* latestItem(const std::vector<MailMessage>& items);

    // The same over the drawer's current inputs and tab.
    const Inputs& inputs() const { return m_inputs; }
    const std::vector<MailMessage>& displayedItems() const;
    QStringList normalizedSearchTerms() const;
    bool itemMatchesSearch(const MailMessage& message) const;
    const MailMessage* latestItemInDisplayed() const;

    bool isExpanded() const { return m_isExpanded; }
    Mode mode() const { return m_mode; }
    // The list area is at its full height (or hidden) with no motion under way.
    bool isSettled() const;

    QAbstractButton* titleButton() const;
    QAbstractButton* expandButton() const;
    // Present only while the newest listed message is not the shown one.
    QAbstractButton* jumpButton() const;
    // The tab of a list, present only while that list holds two or more messages.
    QAbstractButton* tab(Mode target) const;
    QWidget* listArea() const;
    std::vector<CorrespondenceHistoryRow*> rows() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    class TabButton;

    TabButton* tabButton(const QString& title, int count, Mode target);
    void refresh();
    void resetToInitialState();
    void toggleExpanded();
    void selectTab(Mode target);
    void setExpanded(bool expanded, bool animated);
    void syncControls();
    void syncRows();
    void syncListArea(int duration, QEasingCurve::Type easing);
    int listHeight() const;
    void selectMessage(const MailMessage& message);
    void openInNewWindow(const MailMessage& message);

    ReaderContext& m_context;
    Inputs m_inputs;

    bool m_isExpanded = false;
    Mode m_mode = Mode::subjectThread;
    bool m_hasAppliedInitialState = false;
    bool m_isShown = false;
    std::size_t m_lastThreadCount = 0;
    bool m_expandRequested = false;

    ShapeSurface* m_header;
    QAbstractButton* m_title;
    TabButton* m_threadTab;
    TabButton* m_senderTab;
    ShapeButton* m_jump;
    ShapeButton* m_expand;
    QWidget* m_listContainer;
    ShapeSurface* m_listSurface;
    QScrollArea* m_scroll;
    QWidget* m_rowsHost;
    QVBoxLayout* m_rowsLayout;
    QVariantAnimation* m_heightAnimation;
    std::vector<CorrespondenceHistoryRow*> m_rows;
    // What the rows were built from: they are built again only when it changes.
    struct RowsKey {
        std::vector<MailMessage> items;
        std::string currentId;
        QString searchQuery;
        QColor accent;
        int language = 0;
        bool operator==(const RowsKey&) const = default;
    };
    std::optional<RowsKey> m_rowsKey;
};

} // namespace tessary
