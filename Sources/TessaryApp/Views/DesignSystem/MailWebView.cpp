#include "Views/DesignSystem/MailWebView.h"

#include "Views/DesignSystem/MailWebViewModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QVBoxLayout>

#include <cstdio>

// Qt's own setter of the context every OpenGL context of the application shares with (exported by
// Qt GUI, declared in its private headers).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace tessary {
namespace {

bool moduleLoaded = false;

void deleteSharedGLContext() {
    delete QOpenGLContext::globalShareContext();
    qt_gl_set_global_share_context(nullptr);
}

// The web engine asks for the context every OpenGL context of the application shares with, and
// reads its format, as it starts. Linked into the program, it would have Qt make that context as
// the application object comes up, which loads OpenGL on every start. The module has the engine
// compose in software (MailWebViewModuleEntry.cpp), so the context is put in place here, before
// the module's library is loaded, but never created: creating it would load the GL driver, which
// nothing then uses. The attribute Qt::AA_ShareOpenGLContexts is not set: it belongs before the
// application object, where it would make Qt create the context at every start.
void prepareSharedGLContext() {
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    qt_gl_set_global_share_context(new QOpenGLContext);
    qAddPostRoutine(deleteSharedGLContext);
}

// The module's places: the variable's file, else beside the program (the build tree, an unpacked
// package), else the install's library folder.
QStringList moduleCandidates() {
    QStringList candidates;
    if (const QString named = qEnvironmentVariable(mailWebViewModuleVariable); !named.isEmpty())
        candidates << named;
    const QDir programs(QCoreApplication::applicationDirPath());
    const QString file = QString::fromLatin1(mailWebViewModuleFile);
    candidates << programs.filePath(file) << programs.filePath(QStringLiteral("../lib/tessary/") + file);
    return candidates;
}

CreateMailWebView loadModule() {
    static const CreateMailWebView create = []() -> CreateMailWebView {
        prepareSharedGLContext();
        QString errors;
        for (const QString& path : moduleCandidates()) {
            if (!QFileInfo::exists(path))
                continue;
            QLibrary library(path);
            library.setLoadHints(QLibrary::PreventUnloadHint);
            if (auto entry = reinterpret_cast<CreateMailWebView>(library.resolve(mailWebViewModuleEntry))) {
                moduleLoaded = true;
                return entry;
            }
            errors += QStringLiteral("\n  ") + library.errorString();
        }
        std::fprintf(stderr,
                     "Tessary: the mail web view's module (%s) did not load; HTML mail is not shown%s\n",
                     mailWebViewModuleFile, qPrintable(errors));
        return nullptr;
    }();
    return create;
}

} // namespace

bool MailWebView::isModuleLoaded() {
    return moduleLoaded;
}

MailWebView::MailWebView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (const CreateMailWebView create = loadModule()) {
        MailWebViewEngine::Signals notify;
        notify.openingShown = [this] { emit openingShown(); };
        notify.loadFinished = [this](bool ok) { emit loadFinished(ok); };
        // Should the engine's widget have the window made anew (it does so to draw through OpenGL),
        // the active window stays the active one.
        QWidget* top = window();
        const bool wasActive = top->isVisible() && top->isActiveWindow();
        m_engine.reset(create(this, std::move(notify)));
        layout->addWidget(m_engine->widget());
        // Shown with this view: the engine's widget was made after the host window was on screen.
        m_engine->widget()->show();
        if (wasActive && !top->isActiveWindow())
            top->activateWindow();
    } else {
        m_standIn = new QWidget(this);
        layout->addWidget(m_standIn);
    }
}

MailWebView::~MailWebView() = default;

void MailWebView::setMessageKey(const QString& key) {
    m_messageKey = key;
    if (m_engine)
        m_engine->setMessageKey(key);
}

void MailWebView::setHtmlContent(const QString& html) {
    m_htmlContent = html;
    if (m_engine)
        m_engine->setHtmlContent(html);
}

void MailWebView::setAllowRemoteImages(bool allow) {
    m_allowRemoteImages = allow;
    if (m_engine)
        m_engine->setAllowRemoteImages(allow);
}

void MailWebView::setFontScale(double scale) {
    m_fontScale = scale;
    if (m_engine)
        m_engine->setFontScale(scale);
}

void MailWebView::setForceLightPaper(std::optional<bool> force) {
    m_forceLightPaper = force;
    if (m_engine)
        m_engine->setForceLightPaper(force);
}

void MailWebView::setColorScheme(ColorScheme scheme) {
    m_colorScheme = scheme;
    if (m_engine)
        m_engine->setColorScheme(scheme);
}

void MailWebView::setCollapseQuotedHistory(bool collapse) {
    m_collapseQuotedHistory = collapse;
    if (m_engine)
        m_engine->setCollapseQuotedHistory(collapse);
}

void MailWebView::setFindQuery(const QString& query) {
    m_findQuery = query;
    if (m_engine)
        m_engine->setFindQuery(query);
}

void MailWebView::setFindTrigger(int trigger) {
    m_findTrigger = trigger;
    if (m_engine)
        m_engine->setFindTrigger(trigger);
}

void MailWebView::setFindBackwards(bool backwards) {
    m_findBackwards = backwards;
    if (m_engine)
        m_engine->setFindBackwards(backwards);
}

void MailWebView::updateNow() {
    if (m_engine)
        m_engine->updateNow();
}

void MailWebView::releaseBody() {
    if (m_engine)
        m_engine->releaseBody();
}

bool MailWebView::showOpening(const QString& html, bool allowRemoteImages) {
    return m_engine && m_engine->showOpening(html, allowRemoteImages);
}

void MailWebView::evaluate(const QString& script, std::function<void(const QVariant&)> answer) {
    if (m_engine)
        m_engine->evaluate(script, std::move(answer));
    else
        answer(QVariant());
}

int MailWebView::pageLoads() const {
    return m_engine ? m_engine->pageLoads() : 0;
}

bool MailWebView::usesDarkAppearance() const {
    return m_engine && m_engine->usesDarkAppearance();
}

QWidget* MailWebView::webView() const {
    return m_engine ? m_engine->webView() : m_standIn;
}

} // namespace tessary
