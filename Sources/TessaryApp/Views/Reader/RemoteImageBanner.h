// The header's notice that remote images of this HTML message are paused, with the button that
// loads them for this message only.
#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace tessary {

class ReaderContext;

class RemoteImageBanner : public QWidget {
    Q_OBJECT

public:
    RemoteImageBanner(ReaderContext& context, QWidget* parent = nullptr);

    QAbstractButton* loadButton() const { return m_load; }
    QLabel* textLabel() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ReaderContext& m_context;
    QLabel* m_icon;
    QLabel* m_text;
    QAbstractButton* m_load;
    QColor m_accountColor;
};

} // namespace tessary
