// Typing into a widget from a benchmark: one key press and release per character, delivered at
// once, as the keyboard would send them.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace tessary::bench {

inline void typeCharacter(QWidget* target, QChar character) {
    const int key = character.unicode() < 128 ? int(character.toUpper().unicode()) : int(Qt::Key_unknown);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
    QApplication::sendEvent(target, &release);
}

} // namespace tessary::bench
