// Gives each test its own empty QSettings store in a temporary folder.
#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessary::testing {

class SettingsSandbox : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("TessaryTests"));
        QCoreApplication::setApplicationName(QStringLiteral("Tessary"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    }

    QTemporaryDir folder;
};

} // namespace tessary::testing
