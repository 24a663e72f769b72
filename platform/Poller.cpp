/*
 * Keeps a list of descriptors and waits on them together with poll. Wait has the results written
 * into the list itself, where IsReady and ReadyFds read them, so their answers belong to the
 * latest Wait. The descriptors stay the caller's: nothing here closes them.
 */
#include "platform/Poller.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace platform {

namespace {

int PollResuming(pollfd* fds, std::size_t count, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int left = timeoutMs;
    for (;;) {
        const int ready = ::poll(fds, count, left);
        if (ready >= 0 || errno != EINTR)
            return ready;
        if (timeoutMs >= 0) {
            // Rounded up, so 0.4 ms left waits 1 ms rather than ending early with 0. Past the
            // deadline the count can be negative, which poll would take as no limit, hence the
            // floor of 0.
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            left = static_cast<int>(std::max<std::chrono::milliseconds::rep>(remaining.count(), 0));
        }
    }
}

} // namespace

void Poller::Add(int fd)
{
    const auto found = std::find_if(m_Fds.begin(), m_Fds.end(), [fd](const pollfd& p) { return p.fd == fd; });
    if (found == m_Fds.end())
        m_Fds.push_back(pollfd{fd, POLLIN, 0});
}

bool Poller::Remove(int fd)
{
    const auto found = std::find_if(m_Fds.begin(), m_Fds.end(), [fd](const pollfd& p) { return p.fd == fd; });
    if (found == m_Fds.end())
        return false;
    m_Fds.erase(found);
    return true;
}

void Poller::Clear()
{
    m_Fds.clear();
}

int Poller::Wait(int timeoutMs)
{
    for (pollfd& p : m_Fds)
        p.revents = 0;
    return PollResuming(m_Fds.data(), m_Fds.size(), timeoutMs);
}

bool Poller::IsReady(int fd) const
{
    return std::any_of(m_Fds.begin(), m_Fds.end(), [fd](const pollfd& p) { return p.fd == fd && p.revents != 0; });
}

std::vector<int> Poller::ReadyFds() const
{
    std::vector<int> ready;
    for (const pollfd& p : m_Fds)
        if (p.revents != 0)
            ready.push_back(p.fd);
    return ready;
}

bool WaitReadable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    // Stricter than IsReady: a hang-up without POLLIN gives false.
    return PollResuming(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN) != 0;
}

} // namespace platform
