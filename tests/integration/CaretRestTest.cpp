// The caret's blinking rests after ten seconds without a key or a click, in virtual time.

#include "app/CaretRest.h"

#include "VirtualClock.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>
#include <gtest/gtest.h>

TEST(CaretRest, StopsBlinkingAfterTenSecondsWithoutInputAndBlinksAgainOnAKeyOrAClick)
{
    const int blink = QGuiApplication::styleHints()->cursorFlashTime();
    ASSERT_GT(blink, 0);
    VirtualClock clock;
    {
        CaretRest rest(clock);
        QLineEdit edit;
        edit.show();
        edit.setFocus();
        clock.advance(CaretRest::RestAfterMs - 1);
        EXPECT_EQ(QApplication::cursorFlashTime(), blink);
        clock.advance(1);
        EXPECT_EQ(QApplication::cursorFlashTime(), 0);
        EXPECT_TRUE(rest.resting());

        QTest::keyClick(&edit, Qt::Key_A);
        EXPECT_EQ(QApplication::cursorFlashTime(), blink);
        clock.advance(5000);
        QTest::mouseClick(&edit, Qt::LeftButton); // starts the ten seconds afresh
        clock.advance(CaretRest::RestAfterMs - 1);
        EXPECT_EQ(QApplication::cursorFlashTime(), blink);
        clock.advance(1);
        EXPECT_EQ(QApplication::cursorFlashTime(), 0);
    }
    // Gone, it leaves the blinking as it found it.
    EXPECT_EQ(QApplication::cursorFlashTime(), blink);
}
