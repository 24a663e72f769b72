// PipeOpenGuard: keeps a test from hanging for good when the code it tests
// opens a named pipe for reading, which waits until a writer comes. Should
// the guard still be alive after a generous deadline, it plays the writer:
// it opens the pipe for writing and closes it again (the reader then sees an
// empty pipe and gives up) until the guard goes, and it records that it had
// to. The deadline is there only to end such a hang: a test checks
// WasNeeded(), never how long anything took, and a guard that is not needed
// ends with its scope.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class PipeOpenGuard {
public:
    explicit PipeOpenGuard(std::string path, std::chrono::seconds deadline = std::chrono::seconds(60))
        : m_Path(std::move(path)), m_Thread([this, deadline] { Run(deadline); })
    {
    }
    ~PipeOpenGuard()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Done = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }
    PipeOpenGuard(const PipeOpenGuard&) = delete;
    PipeOpenGuard& operator=(const PipeOpenGuard&) = delete;

    // True when something was still waiting on the pipe at the deadline.
    bool WasNeeded() const { return m_Needed.load(); }

private:
    void Run(std::chrono::seconds deadline)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (m_Wake.wait_for(lock, deadline, [this] { return m_Done; }))
            return;
        m_Needed.store(true);
        // A reader may open the pipe again after the first empty read;
        // every open finds a writer until the guard goes.
        while (!m_Done) {
            lock.unlock();
            const int descriptor = ::open(m_Path.c_str(), O_WRONLY | O_NONBLOCK);
            if (descriptor >= 0)
                ::close(descriptor);
            lock.lock();
            m_Wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_Done; });
        }
    }

    std::string m_Path;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Done = false;
    std::atomic<bool> m_Needed{false};
    // Last: it starts once the members it uses are made.
    std::thread m_Thread;
};
