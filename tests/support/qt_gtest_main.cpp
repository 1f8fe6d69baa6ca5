#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

// Test entry point for suites that need a Qt application object. Windows are drawn offscreen
// unless the caller chose a platform. Files the tool keeps in the user's data folder (the
// backups of modules written) go to a private folder, never to the user's own.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dataHome;
    if (!dataHome.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
