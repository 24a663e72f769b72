// Cost of handing a thread message to another thread: post, receive on the
// other side, delete; and a request answered with its reply copy.

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

#include "foundation/ThreadMessage.h"
#include "foundation/ThreadPool.h"
#include "platform/EventObject.h"
#include "platform/Poller.h"
#include "platform/WinThread.h"

namespace {

// A thread that handles (and so frees, or answers) whatever reaches it.
class Receiver : public platform::WinThread {
public:
    Receiver()
    {
        m_Thread = std::thread([this] {
            AttachCurrentThread();
            m_Started.Set();
            platform::Poller poller;
            poller.Add(GetQueue().fd());
            poller.Add(m_Stop.fd());
            for (;;) {
                poller.Wait(-1);
                while (const auto entry = GetQueue().Get())
                    HandleThreadMessage(*entry, [](ThreadMessage&) {});
                if (poller.IsReady(m_Stop.fd()))
                    break;
            }
            DetachThread();
        });
        m_Started.Wait(-1);
        m_Started.Reset();
        g_ThreadPool.AddThread(this);
    }

    ~Receiver() override
    {
        m_Stop.Set();
        m_Thread.join();
        g_ThreadPool.RemoveThread(this);
    }

private:
    platform::EventObject m_Started;
    platform::EventObject m_Stop;
    std::thread m_Thread;
};

// The benchmark's own thread, reachable for replies.
class Caller : public platform::WinThread {
public:
    Caller()
    {
        AttachCurrentThread();
        g_ThreadPool.AddThread(this);
    }
    ~Caller() override { g_ThreadPool.RemoveThread(this); }
};

void BM_PostReceiveDelete(benchmark::State& state)
{
    Caller caller;
    Receiver receiver;
    for (auto _ : state) {
        auto message = std::make_unique<GeneralThreadMessage>(WM_General_Command, 0, false, true);
        while (!SendOwned(message, &receiver))
            std::this_thread::yield(); // queue full: let the receiver catch up
    }
    // The bounded queue holds the loop to the receiver's pace; let it free
    // the last ones before the threads go.
    while (g_ThreadMessagePool.GetCount() != 0)
        std::this_thread::yield();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostReceiveDelete)->UseRealTime();

void BM_RequestAndReply(benchmark::State& state)
{
    Caller caller;
    Receiver receiver;
    for (auto _ : state) {
        auto request = std::make_unique<GeneralThreadMessage>(WM_General_Command, 0, true, true);
        if (!SendOwned(request, &receiver)) {
            state.SkipWithError("send refused");
            break;
        }
        platform::WaitReadable(caller.GetQueue().fd(), -1);
        const auto reply = caller.GetQueue().Get();
        HandleThreadMessage(*reply, [](ThreadMessage&) {});
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RequestAndReply)->UseRealTime();

} // namespace
