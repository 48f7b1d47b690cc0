#pragma once

#include "platform/vcl/Windows.h"

#include <string>
#include <vector>

// Files dropped from a file manager: a widget registered with DragAcceptFiles receives each
// drop of local files as a WM_DROPFILES message, posted through the application's message
// filter, whose wParam is a drop handle to query and then release.

struct DropFiles;
using HDROP = DropFiles*;

inline constexpr UINT WM_DROPFILES = 0x233;

// The drop-files message as a form's handler takes it.
struct TWMDropFiles {
    UINT Msg = 0;
    HDROP Drop = nullptr;
    LPARAM Unused = 0;
    LRESULT Result = 0;
};

void DragAcceptFiles(HWND window, BOOL accept);
// With index 0xFFFFFFFF: the number of files. Otherwise copies file `index` into the buffer,
// cut to size - 1 units and NUL-terminated, and returns the units copied; with no buffer,
// returns the length the path needs.
UINT DragQueryFileW(HDROP drop, UINT index, char16_t* buffer, UINT size);
// Releases the handle; a handle already released is ignored.
void DragFinish(HDROP drop);
// Hands local files to a window registered with DragAcceptFiles as a drop on it does, now:
// the message goes through the application's message filter and the handle is released.
void DragDeliverFiles(HWND window, std::vector<std::u16string> paths);
