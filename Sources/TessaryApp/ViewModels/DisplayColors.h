// The fixed display colours of accounts and colour labels, the same in light and dark: the view
// model's aura colour and the views' dots and pills share them.
#pragma once

#include <QColor>

namespace tessary {

enum class AccountColor;
enum class MailLabelColor;

QColor swiftUIColor(AccountColor color);
QColor swiftUIColor(MailLabelColor label);

} // namespace tessary
