// The text and password field of forms: a symbol, a borderless line edit and, while there is
// text, a clear button, on a rounded field whose border takes the accent colour with focus.
#pragma once

#include <QWidget>

#include <string>

class QLineEdit;

namespace tessary {

class AnimatedFlag;

class ModernInputField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)

public:
    ModernInputField(QString icon, QString placeholder, bool isSecure, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    bool isFocused() const;
    QLineEdit* lineEdit() const { return m_edit; }
    QWidget* clearButton() const { return m_clear; }

    QColor iconColor() const;
    QColor borderColor() const;
    qreal borderWidth() const;

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_edit;
    QWidget* m_icon;
    QWidget* m_clear;
    AnimatedFlag* m_focus;
};

} // namespace tessary
