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

// A file's new content, replacing the old as a careful editor does. The bytes go to a temporary
// file beside it, which takes the old file's place only on commit, once every byte is written
// and synced, so a failure (a full disk) leaves the old file as it was. A symbolic link is
// followed: the file it leads to is replaced, the link stays; but not a link that the kernel's
// rule for shared folders would refuse to follow. A file with more than one name (hard links)
// is rewritten in place so that every name sees the new content; so is any file where no
// temporary file can be made beside it. In place, the new content is held whole and its room
// reserved first, so that there too a full disk leaves the old file as it was (a file system
// that cannot reserve room refuses the save). The old file's mode, and its owner and group
// where the user may set them, are kept.
class FileReplacement {
public:
    // Refuses a folder, anything else that is no regular file (a FIFO, a device, a socket), a
    // file with no write permission bit (read-only for every user), a file this user may not
    // write and a link planted by another account: EFCreateError, the file untouched.
    explicit FileReplacement(const std::string& path);
    // Without a commit, the old file stays (a new one is removed again).
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // EWriteError when the bytes cannot be written.
    void write(std::string_view bytes);
    // EWriteError when the content cannot be written and synced; EFCreateError when it cannot
    // take the old file's place.
    void commit();

private:
    void openInPlace(bool exists);
    void flush();

    std::string m_name;   // as the caller named it, for the error message
    std::string m_target; // the file the name leads to
    std::string m_temp;   // empty when written in place
    int m_fd = -1;
    bool m_created = false; // in place, as a new file
    bool m_inPlace = false;
    bool m_committed = false;
    std::string m_buffer;
};

} // namespace sysutils
