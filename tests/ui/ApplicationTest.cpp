/*
 * Checks how an exception becomes a message box: first the text rule alone, then real button
 * clicks whose handler throws while a recorder takes the boxes.
 */
#include "platform/sysutils/Exception.h"
#include "platform/vcl/Application.h"
#include "tests/support/FormFixture.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// The last character is compared with the full stop by code: space (0x20) and comma (0x2C) lie
// below it (0x2E) and stay, while 。 (U+3002) lies above and gets one added. Empty text stays
// empty.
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
    QWidget window;
    TButton button(&window, "Button");
    int clicks = 0;
    button.OnClick = [&](QObject*) {
        if (++clicks == 1)
            throw Exception(u"ファイルを作成できません");
        // This type does not derive from Exception: it is still reported, but with an empty text.
        throw std::runtime_error("not a platform exception");
    };
    window.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[0].kind, vcl::MessageKind::Error);
    EXPECT_EQ(dialogs.messages[0].caption, "Orvane");
    EXPECT_EQ(dialogs.messages[0].text, "ファイルを作成できません.");
    EXPECT_EQ(dialogs.messages[1].text, "");
}

} // namespace
