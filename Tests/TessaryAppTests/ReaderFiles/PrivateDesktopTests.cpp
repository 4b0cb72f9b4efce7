// A test program's desktop is its own: a default application for calendars and mail links
// installed on the machine (a desktop entry in a system data folder, named by a system
// mimeapps.list) is what the real lookup finds outside a test program and never inside one.
#include "Views/DesignSystem/MessageFileOperations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace tessary {
namespace {

using namespace Qt::StringLiterals;

const QStringList askedTypes = {u"text/calendar"_s, u"x-scheme-handler/mailto"_s};

void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The machine's calendar and mail application, installed as a distribution would.
QProcessEnvironment machineWithAHandler(const QString& root) {
    write(root + u"/share/applications/machine-calendar.desktop"_s,
          "[Desktop Entry]\nType=Application\nName=Machine Calendar\nExec=/bin/true %u\n"
          "MimeType=text/calendar;x-scheme-handler/mailto;\n");
    write(root + u"/share/applications/mimeinfo.cache"_s,
          "[MIME Cache]\ntext/calendar=machine-calendar.desktop;\nx-scheme-handler/mailto=machine-calendar.desktop;\n");
    write(root + u"/xdg/mimeapps.list"_s, "[Default Applications]\ntext/calendar=machine-calendar.desktop\n"
                                          "x-scheme-handler/mailto=machine-calendar.desktop\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_DIRS"_s, root + u"/share:"_s + environment.value(u"XDG_DATA_DIRS"_s));
    environment.insert(u"XDG_CONFIG_DIRS"_s, root + u"/xdg:"_s + environment.value(u"XDG_CONFIG_DIRS"_s));
    environment.insert(u"HOME"_s, root + u"/home"_s);
    return environment;
}

QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60'000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST(PrivateDesktop, AHandlerInstalledOnTheMachineIsNotSeenByATest) {
    if (qEnvironmentVariableIsSet("TESSARY_PRIVATE_DESKTOP_PROBE")) {
        // Run by the test below as a program of its own: report what the desktop answers here.
        for (const QString& type : askedTypes)
            std::printf("%s=%s\n", qPrintable(type), qPrintable(MessageFiles::desktopHandoff().defaultApplication(type)));
        std::printf("HOME=%s\n", qPrintable(qEnvironmentVariable("HOME")));
        return;
    }
    QTemporaryDir machine;
    ASSERT_TRUE(machine.isValid());
    QProcessEnvironment environment = machineWithAHandler(machine.path());
    for (const QString& type : askedTypes)
        ASSERT_EQ(run(u"xdg-mime"_s, {u"query"_s, u"default"_s, type}, environment).trimmed(), u"machine-calendar.desktop"_s)
            << "the installed handler is what the desktop finds outside a test";

    environment.insert(u"TESSARY_PRIVATE_DESKTOP_PROBE"_s, u"1"_s);
    const QString seen = run(QCoreApplication::applicationFilePath(),
                             {u"--gtest_filter=PrivateDesktop.AHandlerInstalledOnTheMachineIsNotSeenByATest"_s},
                             environment);
    for (const QString& type : askedTypes)
        EXPECT_TRUE(seen.contains(u"\n"_s + type + u"=\n"_s)) << seen.toStdString();
    EXPECT_FALSE(seen.contains(u"HOME="_s + machine.path() + u"/home\n"_s)) << "a test runs in a home of its own";
}

} // namespace
} // namespace tessary
