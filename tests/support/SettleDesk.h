#pragma once

#include "forms/StoreDesk.h"
#include "forms/Unit1.h"

#include <QTest>

#include <gtest/gtest.h>

namespace testing_support {

// Waits until the store's thread has done everything the form asked of it so far and its
// answers are drawn: a piece of store work runs after them, and its answer after theirs.
inline void settle(TForm1& form, int withinMs = 20000)
{
    bool done = false;
    dynamic_cast<desk::StoreDesk&>(form.Desk()).runOnStore([&](store::LendingStore&, const std::vector<store::Loan>&) { return [&] { done = true; }; }, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, withinMs)) << "the store's thread did not answer";
}

} // namespace testing_support
