#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "app/PlatformStartup.h"

int main(int argc, char** argv)
{
#ifndef _WIN32
    // Headless: set before the application object exists. (Under Wine the
    // script that runs the tests chooses the platform plugin.)
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
    zr::ChooseFontEngine(); // as the window does
    // What the tests set (names, report fields) stays out of the user's own settings.
    const std::string settings = QDir::tempPath().toStdString() + "/zrq6930-test-settings-" + std::to_string(QCoreApplication::applicationPid()) + ".ini";
    if (!std::getenv("ZRQ6930_SETTINGS"))
        qputenv("ZRQ6930_SETTINGS", QByteArray::fromStdString(settings));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    std::remove(settings.c_str());
    return failed;
}
