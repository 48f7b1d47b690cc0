#include "platform/sysutils/Exception.h"
#include "platform/vcl/Application.h"
#include "tests/support/FormFixture.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(ExceptionReport, AddsAClosingFullStopUnlessTheTextEndsLowEnough)
{
    struct Case {
        QString message;
        QString shown;
    };
    const Case cases[] = {
        {"Cannot open", "Cannot open."},
        {"Done.", "Done."},
        {"ends with a space ", "ends with a space "},
        {"ends in a comma,", "ends in a comma,"},
        {"作成できません。", "作成できません。."},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vcl::exceptionReportText(c.message), c.shown) << c.message.toStdString();
}

TEST(MessageLoop, ReportsAnExceptionFromAHandlerAndGoesOn)
{
    testing_support::DialogRecorder dialogs;
    Application->Title = "Orvane";
    bool ranAfter = false;
    QTimer::singleShot(0, [] { throw Exception(u"ファイルを作成できません"); });
    QTimer::singleShot(0, [] { throw std::runtime_error("not a platform exception"); });
    QTimer::singleShot(5, [&] {
        ranAfter = true;
        Application->quit();
    });
    Application->exec();
    EXPECT_TRUE(ranAfter);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].kind, vcl::MessageKind::Error);
    EXPECT_EQ(dialogs.messages[0].caption, "Orvane");
    EXPECT_EQ(dialogs.messages[0].text, "ファイルを作成できません.");
    EXPECT_EQ(dialogs.messages[1].text, "");
}

} // namespace
