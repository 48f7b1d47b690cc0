#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// Runs checks as a user without privileges, for what root's rights would hide (root writes any
// file, whatever its permissions): directly when the tests already run as such a user, else in a
// child process that drops to "nobody". What fails in the child fails the test; where there is
// no user to drop to, the test is skipped and says why. Files the child must reach need
// permissions for every user.
inline void runUnprivileged(const std::function<void()>& checks)
{
    if (::geteuid() != 0) {
        checks();
        return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "running as root, with no user \"nobody\" to drop to";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    constexpr int kCannotDrop = 77;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(kCannotDrop);
        try {
            checks();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "as nobody: " << error.what();
        } catch (...) {
            ADD_FAILURE() << "as nobody: an exception";
        }
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child running as nobody ended abnormally";
    if (WEXITSTATUS(status) == kCannotDrop)
        GTEST_SKIP() << "running as root, but unable to drop to user \"nobody\"";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "checks failed as user nobody (their messages are above)";
}

} // namespace testing_support
