#pragma once

#include "forms/ABOUT.h"
#include "forms/Unit1.h"
#include "platform/vcl/Dialogs.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace testing_support {

// Answers every message box and file dialog of the program and remembers what they showed.
class DialogRecorder {
public:
    DialogRecorder();
    ~DialogRecorder();

    std::vector<vcl::MessageRequest> messages;
    std::vector<vcl::FileRequest> fileRequests;
    // Answers of the next file dialogs, in order; an empty one, or none left, means cancel.
    std::deque<QString> fileAnswers;
    // Answers of the next yes/no questions, in order (true: Yes); none left: the default button.
    std::deque<bool> answers;
    // Runs while a message box is open, as the operator would see the window behind it.
    std::function<void(const vcl::MessageRequest&)> whileOpen;
};

// The forms built as the program's start-up builds them, shown on the equipment tab, in a
// fresh working folder of their own.
class FormFixture : public ::testing::Test {
protected:
    FormFixture();
    ~FormFixture() override;

    // Fills the equipment table as a load does: the IDs below the header, all available.
    void loadIds(const std::vector<QString>& ids, const QString& heading = QStringLiteral("機器番号"));
    void selectTabAsOperator(int index);
    // Types the text into the field and presses Enter, as a scanner does.
    void scan(TEdit* field, const QString& text, bool keypadEnter = false);
    QString cell(TStringGrid* grid, int col, int row) const { return grid->Cells(col, row); }

    TempDir folder;
    ScopedWorkingDir workingDir{folder.path()};
    DialogRecorder dialogs;
    TForm1* form = nullptr;
};

} // namespace testing_support
