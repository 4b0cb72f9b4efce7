// The sheet with the technical facts of the shown message, for support and troubleshooting: its
// identifiers, account and folder, IMAP UID, size, body formats and attachment counts, each value
// selectable. It follows the reader: another message shown while it is open shows that one's.
#pragma once

#include "Models/MailAccount.h"
#include "Models/MailFolder.h"
#include "Models/MailMessage.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace tessary {

class ShapeButton;
class ReaderContext;
class SheetTitleBar;

// One row: the label and the value, both shown as they are in every interface language.
using TechnicalInfoRow = std::pair<QString, QString>;

// The rows for a message, its account and its folder (either may be unknown), in their order.
std::vector<TechnicalInfoRow> technicalInfoRows(const MailMessage& message, const std::optional<MailAccount>& account,
                                                const std::optional<MailFolder>& folder);

class MessageTechnicalInfoSheet : public QDialog {
    Q_OBJECT

public:
    MessageTechnicalInfoSheet(ReaderContext& context, QWidget* parent = nullptr);

    const std::vector<TechnicalInfoRow>& rows() const { return m_rows; }

private:
    void refresh();
    void showRows(std::vector<TechnicalInfoRow> rows);

    ReaderContext& m_context;
    SheetTitleBar* m_bar;
    ShapeButton* m_close;
    QWidget* m_rowsHost;
    QVBoxLayout* m_rowsLayout;
    std::vector<TechnicalInfoRow> m_rows;
};

} // namespace tessary
