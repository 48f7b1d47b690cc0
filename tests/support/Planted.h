#pragma once

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

// A named pipe planted where a file is to be written, with a reader waiting on it: a write that
// opens it neither blocks nor fails, and hands the reader the bytes.
class ReadPipe {
public:
    explicit ReadPipe(const std::filesystem::path& path)
    {
        ::mkfifo(path.c_str(), 0666);
        m_reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~ReadPipe() { ::close(m_reader); }
    ReadPipe(const ReadPipe&) = delete;
    ReadPipe& operator=(const ReadPipe&) = delete;

    bool open() const { return m_reader >= 0; }
    // Whether any byte came through.
    bool received() const
    {
        char byte;
        return ::read(m_reader, &byte, 1) > 0;
    }

private:
    int m_reader = -1;
};

} // namespace testing_support
