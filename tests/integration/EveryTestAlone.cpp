// ctest runs each test in a process of its own; run as one program, the tests start from the
// same state all the same: what a window test installed (the window's language, whose
// translation also turns the shared code's English messages into Chinese) is taken out before
// the next test, so that kt40ctl's tests see its messages as kt40ctl prints them.

#include "app/Language.h"

#include <gtest/gtest.h>

namespace
{
class EveryTestAlone : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo &) override { AppLanguage::uninstall(); }
};

const bool listening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EveryTestAlone);
    return true;
}();
} // namespace
