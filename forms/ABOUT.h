#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/Form.h"

// The About box: the program's name, version, rights notice and disclaimer.
class TAboutBox : public TModalForm {
public:
    explicit TAboutBox(TApplication* owner);

    TPanel* Panel1;
    TImage* ProgramIcon;
    TLabel* ProductName;
    TLabel* Version;
    TLabel* Copyright;
    TLabel* Comments;
    TButton* OKButton;
};

extern TAboutBox* AboutBox;
