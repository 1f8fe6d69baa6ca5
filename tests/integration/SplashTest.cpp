/*
 * Follows the program's start from the splash to the main window in virtual time. The splash
 * counts ticks of 100 ms: at tick 15 it shows the main window, at tick 20 it closes, and a click
 * on its picture closes it earlier. The tests move the clock to a chosen moment, send a click, a
 * mouse move or an activation, and check which windows remain. Closed windows are released by
 * deferred delete, so a test flushes these events before it expects the pointer to be null.
 */
#include "FakePlatform.h"
#include "app/AppSetup.h"
#include "app/Module1.h"
#include "app/frmMain.h"
#include "app/frmSplash.h"
#include "buildconfig.h"
#include "platform/Timer.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// Windows whose closing can end the program: shown, top level, counted for quitting.
int windowsKeepingTheProgram()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->testAttribute(Qt::WA_QuitOnClose))
            ++n;
    return n;
}

// The tests run no event loop of their own, so deferred deletes are carried out here by hand.
void flushReleases()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Sends the event straight to the widget, so the result does not depend on where the real cursor
// is.
void mouseMove(QWidget *w, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

class SplashTest : public ::testing::Test
{
protected:
    SplashTest()
    {
        installLookAndFeel();
        fp.serial.setOpenable({3});
    }

    // The pointers turn null when a window has already been released, and deleting null does
    // nothing, so this fits tests that end at any stage.
    ~SplashTest() override
    {
        delete splash.data();
        delete mainWindow.data();
        flushReleases();
    }

    void startProgram()
    {
        splash = Module1::Main(platform);
        ASSERT_TRUE(splash);
    }

    // Moves virtual time on, noting the main window once the splash has shown it.
    void advanceTo(std::int64_t ms)
    {
        // The argument is a point in time, not a duration: from 1499, advanceTo(1500) moves the
        // clock by 1 ms.
        fp.clock.advance(ms - fp.clock.now());
        if (splash && splash->mainWindow())
            mainWindow = splash->mainWindow();
    }

    void clickPicture() { QTest::mouseClick(splash.data(), Qt::LeftButton, {}, QPoint(400, 300)); }

    QLabel *link() const { return splash->findChild<QLabel *>("labURL"); }
    QColor linkColour() const { return link()->palette().color(QPalette::WindowText); }

    FakePlatform fp;
    Platform platform = fp.platform();
    QPointer<frmSplash> splash;
    QPointer<frmMain> mainWindow;
};

TEST_F(SplashTest, ShowsTheMainWindowAtTick15AndUnloadsAtTick20)
{
    startProgram();
    EXPECT_TRUE(Module1::AllowSplashTimer);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->size(), QSize(801, 712));
    EXPECT_EQ(splash->findChild<QLabel *>("Label1")->text(),
              QStringLiteral("KT40 温度变送模块调试软件 Velmora V1.0"));
    EXPECT_EQ(link()->text(), QString::fromUtf8(BuildConfig::MakerUrl));
    EXPECT_EQ(splash->Timer1()->interval(), 100);
    EXPECT_TRUE(splash->Timer1()->isEnabled());

    // One millisecond before tick 15, so 14 full periods have passed.
    advanceTo(1499);
    EXPECT_EQ(splash->SplashTicks, 14);
    EXPECT_EQ(splash->mainWindow(), nullptr);

    advanceTo(1500);
    ASSERT_TRUE(mainWindow);
    EXPECT_TRUE(mainWindow->isVisible());
    EXPECT_FALSE(Module1::AllowSplashTimer);
    EXPECT_TRUE(splash->isVisible());

    advanceTo(1999);
    EXPECT_EQ(splash->SplashTicks, 19);
    EXPECT_TRUE(splash->isVisible());

    advanceTo(2000);
    EXPECT_FALSE(splash->isVisible());
    // The closed splash can still be read here, as it is not released until the flush below.
    EXPECT_EQ(splash->SplashTicks, 0);
    EXPECT_FALSE(splash->Timer1()->isEnabled());
    flushReleases();
    EXPECT_TRUE(splash.isNull());
    EXPECT_TRUE(mainWindow->isVisible());
    EXPECT_EQ(windowsKeepingTheProgram(), 1);

    advanceTo(5000);
    // Long after the splash has gone there is still one main window, so no late tick has made
    // another.
    EXPECT_EQ(QApplication::topLevelWidgets().count(mainWindow.data()), 1);
}

TEST_F(SplashTest, ClickOnThePictureBeforeTick15EndsTheProgram)
{
    startProgram();
    advanceTo(1000);
    // The splash alone keeps the program; when it closes, no window is left.
    EXPECT_EQ(windowsKeepingTheProgram(), 1);
    clickPicture();
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(splash->Timer1()->isEnabled());
    flushReleases();
    EXPECT_TRUE(splash.isNull());
    // Goes past the time of tick 15 to show that the stopped count no longer brings up a main
    // window.
    advanceTo(3000);
    EXPECT_EQ(windowsKeepingTheProgram(), 0);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<frmMain *>(w), nullptr);
    }
}

TEST_F(SplashTest, ClickOnThePictureAfterTick15LeavesTheMainWindow)
{
    startProgram();
    advanceTo(1600);
    ASSERT_TRUE(mainWindow);
    clickPicture();
    EXPECT_FALSE(splash->isVisible());
    flushReleases();
    EXPECT_TRUE(splash.isNull());
    advanceTo(3000);
    EXPECT_TRUE(mainWindow->isVisible());
}

TEST_F(SplashTest, ActivationHoldsTheSplashOnlyAfterTick15)
{
    startProgram();
    QEvent activate(QEvent::WindowActivate);
    // Falls between ticks 5 and 6. If the activation restarted the period, tick 6 would come at
    // 650 and tick 15 at 1550, and the check at 1500 would fail.
    advanceTo(550);
    QApplication::sendEvent(splash.data(), &activate);
    // Activated while counting: the count goes on without restarting its period.
    advanceTo(1500);
    EXPECT_TRUE(mainWindow);

    advanceTo(1700);
    // The main window is up by now, so this activation stops the timer. The count stays at 17,
    // tick 20 never comes, and the splash stays until it is clicked.
    QApplication::sendEvent(splash.data(), &activate);
    EXPECT_FALSE(splash->Timer1()->isEnabled());
    advanceTo(10000);
    EXPECT_EQ(splash->SplashTicks, 17);
    EXPECT_TRUE(splash->isVisible());

    // Clicks on the frame and its labels are no clicks on the picture.
    for (const char *name : {"Frame1", "Label1", "labURL"})
        QTest::mouseClick(splash->findChild<QWidget *>(name), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(splash->isVisible());

    clickPicture();
    EXPECT_FALSE(splash->isVisible());
}

TEST_F(SplashTest, LinkTurnsBlueThenBlackAndOpensWithoutFocus)
{
    startProgram();
    const QColor initial = linkColour();
    EXPECT_EQ(initial,
              splash->findChild<QLabel *>("Label1")->palette().color(QPalette::WindowText));

    mouseMove(link(), QPoint(3, 3));
    EXPECT_EQ(linkColour(), QColor(0, 0, 255));
    // The link gets no event when the mouse leaves it here; the move over the frame is what turns
    // it black.
    mouseMove(splash->findChild<QGroupBox *>("Frame1"), QPoint(700, 20));
    EXPECT_EQ(linkColour(), QColor(0, 0, 0));
    mouseMove(splash->findChild<QLabel *>("Label1"), QPoint(3, 3));
    EXPECT_EQ(linkColour(), QColor(0, 0, 0));

    advanceTo(1000);
    QTest::mouseClick(link(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(fp.shell.opened.size(), 1U);
    EXPECT_EQ(fp.shell.opened[0].target, QString::fromUtf8(BuildConfig::MakerUrl));
    EXPECT_TRUE(fp.shell.opened[0].directory.isEmpty());
    EXPECT_TRUE(fp.shell.opened[0].withoutFocus);
    // The click leaves the count alone.
    EXPECT_TRUE(splash->Timer1()->isEnabled());
    advanceTo(1500);
    EXPECT_TRUE(mainWindow);
}

TEST_F(SplashTest, UnloadWaitsUntilItsOwnTickHasBeenHandled)
{
    // No port: the main window's start-up waits in its warning while the ticks go on.
    fp.serial.setOpenable({});
    bool shownDuringWarning = false;
    // Runs inside tick 15, while the main window is still starting. Advancing 1000 ms from 1500
    // passes the moment of tick 20 at 2000, so the splash is due to close while its own earlier
    // tick is still on the call stack.
    fp.messages.onShow = [&] {
        fp.clock.advance(1000);
        flushReleases();
        // The flush just before would have destroyed a splash released too early. The result is
        // kept in a variable so that the check after the run also proves that the warning
        // appeared.
        shownDuringWarning = splash && splash->isVisible();
        EXPECT_FALSE(splash->Timer1()->isEnabled());
    };
    startProgram();
    advanceTo(1500);
    EXPECT_TRUE(shownDuringWarning);
    EXPECT_EQ(fp.messages.shown.size(), 1U);
    ASSERT_TRUE(mainWindow);
    EXPECT_TRUE(mainWindow->isVisible());
    // Once the warning has returned and tick 15 is finished, the close that was put off takes
    // place.
    EXPECT_FALSE(splash->isVisible());
    flushReleases();
    EXPECT_TRUE(splash.isNull());
    // The main window was shown before the splash closed: the program goes on.
    EXPECT_EQ(windowsKeepingTheProgram(), 1);
}

} // namespace
