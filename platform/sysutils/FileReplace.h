#pragma once

#include "platform/sysutils/Exception.h"

#include <string>
#include <string_view>

namespace sysutils {

// "ファイル "path" を作成できません。reason"
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};
// "ストリームへの書き込みエラー"
class EWriteError : public Exception {
public:
    using Exception::Exception;
};

// Replaces the file's content with the bytes. They go to a temporary file beside it, which
// takes the place of the old file only once every byte is written and flushed, so a failure
// (a full disk) leaves the old file as it was. The old file's permissions are kept. Where no
// temporary file can be made beside it, the file is written directly.
void replaceFileContents(const std::string& path, std::string_view bytes);

} // namespace sysutils
