// A label of one line that is cut with an ellipsis when it gets less room than its text needs;
// it asks for its full width but accepts any narrower one.
#pragma once

#include <QLabel>
#include <QString>

namespace tessary {

class OneLineLabel : public QLabel {
    Q_OBJECT

public:
    explicit OneLineLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    // Whether the text shown now is cut.
    bool isCut() const { return text() != m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();

    QString m_fullText;
};

} // namespace tessary
