/*
 * Builds a one-row text input by laying an icon, a frameless QLineEdit and a clear button over a
 * rounded surface the field paints itself. The line edit holds the text: setText, typing and the
 * clear button all go through it, and its textChanged signal updates the clear button before being
 * passed on. An event filter on the line edit turns its focus changes into an animated flag, whose
 * progress gives the icon colour, border colour and border width at paint time.
 */
#include "Views/DesignSystem/ModernInputField.h"

#include "Views/DesignSystem/DesignFonts.h"
#include "Views/DesignSystem/DesignPainting.h"
#include "Views/DesignSystem/SystemSymbol.h"
#include "Views/DesignSystem/VelinTheme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

namespace tessary {
namespace {

constexpr int kHeight = 36;
constexpr int kPaddingX = 12;
constexpr int kSpacing = 9;
constexpr int kIconWidth = 16;
constexpr qreal kIconSize = 12.5;
constexpr qreal kTextSize = 13;
constexpr qreal kClearSize = 12;
constexpr qreal kCornerRadius = 9;
constexpr int kFocusMs = 140;

// The leading symbol; its colour is the field's to decide.
class FieldIcon : public QWidget {
public:
    FieldIcon(std::string name, const ModernInputField* field, QWidget* parent)
        : QWidget(parent), m_name(std::move(name)), m_field(field) {
        setFixedWidth(kIconWidth);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        SystemSymbol::draw(painter, rect(), m_name, kIconSize, m_field->iconColor());
    }

private:
    std::string m_name;
    // Not owned; it is also the parent widget, so it outlives the icon and can be asked for the
    // colour at each paint.
    const ModernInputField* m_field;
};

class ClearButton : public QAbstractButton {
public:
    explicit ClearButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(18, 18);
        setCursor(Qt::ArrowCursor);
        // Clicking the button leaves keyboard focus in the line edit, so the user can go on typing
        // after clearing.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        SystemSymbol::draw(painter, rect(), "xmark.circle.fill", kClearSize, quaternaryLabel(palette()));
    }
};

} // namespace

ModernInputField::ModernInputField(QString icon, QString placeholder, bool isSecure, QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_focus(new AnimatedFlag(this, kFocusMs)) {
    setFixedHeight(kHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPaddingX, 0, kPaddingX, 0);
    layout->setSpacing(kSpacing);

    m_icon = new FieldIcon(icon.toStdString(), this, this);
    layout->addWidget(m_icon);

    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setEchoMode(isSecure ? QLineEdit::Password : QLineEdit::Normal);
    m_edit->setFont(systemFont(kTextSize));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette editPalette = m_edit->palette();
    // Lets the rounded surface drawn in paintEvent show through instead of a rectangular base
    // fill.
    editPalette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(editPalette);
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit, 1);

    auto* clear = new ClearButton(this);
    clear->setAccessibleName(QStringLiteral("xmark.circle.fill"));
    // A hidden widget takes no room in the layout: when the button appears, the edit gives up 18 +
    // 9 = 27 pixels.
    clear->hide();
    m_clear = clear;
    layout->addWidget(m_clear);
    connect(clear, &QAbstractButton::clicked, this, [this] { setText(QString()); });

    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clear->setVisible(!text.isEmpty());
        emit textChanged(text);
    });
    // Focus given to the field lands on the edit, which is why focus events are caught there and
    // not on the field.
    setFocusProxy(m_edit);
}

QString ModernInputField::text() const { return m_edit->text(); }

void ModernInputField::setText(const QString& text) {
    // QLineEdit::setText drops the selection and undo history and moves the cursor to the end,
    // which would disturb typing if a listener wrote back the value it was just sent.
    if (text != m_edit->text()) m_edit->setText(text);
}

bool ModernInputField::isFocused() const { return m_focus->value(); }

QColor ModernInputField::iconColor() const {
    return mix(withOpacity(secondaryLabel(palette()), 0.75), accentColor(palette()), m_focus->progress());
}

QColor ModernInputField::borderColor() const {
    return mix(VelinTheme::strongHairline.resolve(palette()), withOpacity(accentColor(palette()), 0.65),
               m_focus->progress());
}

// Progress 0, 0.5 and 1 give widths of 1.0, 1.25 and 1.5.
qreal ModernInputField::borderWidth() const { return 1.0 + 0.5 * m_focus->progress(); }

void ModernInputField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRoundedRect(painter, rect(), kCornerRadius, VelinTheme::paperSurface.resolve(palette()), borderColor(),
                     borderWidth());
}

bool ModernInputField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn) {
            m_focus->set(true);
            m_icon->update();
        } else if (event->type() == QEvent::FocusOut) {
            m_focus->set(false);
            m_icon->update();
        }
    }
    // The base filter returns false, so the edit still handles its own focus events.
    return QWidget::eventFilter(watched, event);
}

} // namespace tessary
