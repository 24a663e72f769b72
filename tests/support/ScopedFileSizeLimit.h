// ScopedFileSizeLimit: the file-size limit of the process (RLIMIT_FSIZE) is
// `bytes` meanwhile: writes past it fail (EFBIG) instead of raising the
// signal, until the old limit is back. A stand-in for a full disk that
// needs no privileges; it holds for every file the process writes.
#pragma once

#include <csignal>

#include <sys/resource.h>

class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        m_Handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_Previous);
        struct rlimit limit = m_Previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_Previous);
        std::signal(SIGXFSZ, m_Handler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit m_Previous {};
    void (*m_Handler)(int) = SIG_DFL;
};
