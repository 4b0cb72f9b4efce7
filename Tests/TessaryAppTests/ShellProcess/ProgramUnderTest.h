// The built program the shell tests start, and the environment they start it in.
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace tessary::testing {

inline const QString program = QStringLiteral(TESSARY_BINARY_DIR "/bin/Tessary");

// `base` as the program gets it. Under the address sanitizer the program draws without OpenGL:
// the GL driver that the xcb platform loads for the web engine's shared context is unloaded before
// the leak check at exit, which then reports the driver's one-time allocations with no module a
// suppression could name. Widgets, Qt Quick and the web engine draw in software instead; the
// program's own allocations stay fully checked.
inline QProcessEnvironment programEnvironment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) {
#if defined(__SANITIZE_ADDRESS__)
    base.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    base.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
#endif
    return base;
}

} // namespace tessary::testing
