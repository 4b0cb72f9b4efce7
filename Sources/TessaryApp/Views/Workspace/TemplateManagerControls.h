// The small painted pieces of the template page: its buttons, capsule tags, list rows and cards.
#pragma once

#include "Models/MailTemplate.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <string>

namespace tessary {

// The page's texts: one of three written where it is used, or the table's text for a Chinese key.
QString pickText(const char16_t* chinese, const char16_t* english, const char16_t* japanese);
QString tableText(const char16_t* key);

class TemplatePageButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Look { prominent, bordered, destructive };
    enum class ControlSize { mini, small, regular };

    TemplatePageButton(const QString& text, const char* symbol, Look look, ControlSize controlSize, QFont font,
                       QWidget* parent = nullptr);

    Look look() const { return m_look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QMargins padding() const;

    const char* m_symbol;
    Look m_look;
    ControlSize m_controlSize;
};

// A text on a capsule of its own colour at a low opacity.
class CapsuleTag : public QWidget {
    Q_OBJECT

public:
    CapsuleTag(const QString& text, QFont font, QMargins insets, QWidget* parent = nullptr);

    // The colour of the text; the fill is it at `fillOpacity`. An invalid colour means the secondary
    // label colour on the subtle fill.
    void setColors(QColor text, double fillOpacity);
    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor textColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QMargins m_insets;
    QColor m_color;
    double m_fillOpacity = 0.12;
};

// One template in the list: name and tag over the subject, highlighted when selected.
class TemplateListRow : public QAbstractButton {
    Q_OBJECT

public:
    // `accent` gives the theme's accent for the scheme in force when the row is painted.
    TemplateListRow(MailTemplate mailTemplate, std::function<QColor()> accent, QWidget* parent = nullptr);

    const MailTemplate& mailTemplate() const { return m_template; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString tagText() const;
    QString subjectText() const;
    QColor tagColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MailTemplate m_template;
    std::function<QColor()> m_accent;
    bool m_selected = false;
};

// A rounded surface (radius 11) of a given fill with a hairline border.
class TemplateCardSurface : public QWidget {
    Q_OBJECT

public:
    explicit TemplateCardSurface(std::function<QColor()> fill, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QColor()> m_fill;
};

} // namespace tessary
