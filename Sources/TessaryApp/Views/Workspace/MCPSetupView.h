// The MCP setup page: where tessary-mcp lies, the client configuration to copy, the fourteen tools
// it offers, and a handshake self-test that starts it once. The main window shows it with its page
// header; the Settings window embeds it without, and then the copy button sits in the
// configuration card.
#pragma once

#include "Views/Workspace/MCPSetupContent.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;

namespace tessary {

class AmbientAuraBackdrop;
class PreferencesArea;
class PresentationArea;
class StorageArea;
class WorkspacePageHeader;

class MCPSetupView : public QWidget {
    Q_OBJECT

public:
    // The server over the data folder of `storage`, coloured by `preferences`; the copied
    // configuration goes to the clipboard through `presentation`.
    MCPSetupView(const PreferencesArea& preferences, const StorageArea& storage, PresentationArea& presentation,
                 std::function<void()> dismissAction = {}, bool showPageHeader = true, QWidget* parent = nullptr);

    // Read anew each time: the page, the copied snippet and the test all use it.
    QString mcpBinaryPath() const;
    // The server as the snippet starts it, over the application's data folder; the test starts
    // exactly this.
    MCPServerLaunch serverLaunch() const;
    std::vector<MCPExposedTool> exposedTools() const;
    void copyConfig();
    // Returns at once; the result arrives in testStatus().
    void runQuickMCPHandshakeTest();

    bool copiedConfig() const { return m_copiedConfig; }
    const std::optional<QString>& testStatus() const { return m_testStatus; }

    WorkspacePageHeader* header() const { return m_header; }
    QPushButton* headerTestButton() const { return m_headerTest; }
    QPushButton* headerCopyButton() const { return m_headerCopy; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* cardCopyButton() const { return m_cardCopy; }
    QPushButton* cardTestButton() const { return m_cardTest; }
    QLabel* snippetLabel() const { return m_snippet; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* toolCountHeading() const { return m_countHeading; }
    QList<QLabel*> toolDescriptionLabels() const { return m_toolDescriptions; }

signals:
    void testStatusChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildServerCard();
    QWidget* buildConfigCard();
    QWidget* buildToolsCard();
    void retranslate();
    void applyColors();
    void refreshCopyButtons();
    void setTestStatus(QString status);

    const PreferencesArea& m_preferences;
    const StorageArea& m_storage;
    PresentationArea& m_presentation;
    std::function<void()> m_dismissAction;
    bool m_showPageHeader;
    bool m_copiedConfig = false;
    std::optional<QString> m_testStatus;
    bool m_applyingColors = false;

    AmbientAuraBackdrop* m_backdrop = nullptr;
    WorkspacePageHeader* m_header = nullptr;
    QPushButton* m_headerTest = nullptr;
    QPushButton* m_headerCopy = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_cardCopy = nullptr;
    QPushButton* m_cardTest = nullptr;
    QWidget* m_iconTile = nullptr;
    QLabel* m_serverTitle = nullptr;
    QLabel* m_versionBadge = nullptr;
    QLabel* m_serverText = nullptr;
    QLabel* m_configTitle = nullptr;
    QLabel* m_snippet = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_countHeading = nullptr;
    QLabel* m_localOnly = nullptr;
    QList<QLabel*> m_toolNames;
    QList<QLabel*> m_toolDescriptions;
    QList<QWidget*> m_toolCells;
};

} // namespace tessary
