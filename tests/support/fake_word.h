/*
 * Plays the server side of the word processor connection. One worker thread accepts peers, cuts
 * their bytes into messages, decodes each and sends back one answer, while the test sets the
 * script and documents and reads the recorded requests from its own thread. A mutex guards what
 * both sides share, and an atomic flag ends the worker.
 */
#pragma once
// A stand-in word processor for tests: listens on a private socket in its own thread, records
// every request and answers it through a script. The default answer is 0 with the result asked
// for (a document count, a name) taken from the fake's document list.
#include "platform/wordtransport.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace karto::test {

class FakeWord {
public:
    using Script = std::function<int16_t(const platform::WordRequest&, size_t index)>;

    explicit FakeWord(std::string path) : path_(std::move(path))
    {
        // Listening starts before the thread does, so a client can connect as soon as the
        // constructor returns.
        listenFd_ = platform::ListenWordSocket(path_);
        thread_ = std::thread([this] { Run(); });
    }
    ~FakeWord() { Stop(); }

    // Closes the socket and every connection: the word processor has gone.
    void Stop()
    {
        // The destructor calls this again after an explicit Stop, and a second join would throw.
        if (stop_.exchange(true))
            return;
        // The worker still polls the listening socket, so it has to end before that is closed; an
        // idle one notices the flag within about 20 ms.
        thread_.join();
        ::close(listenFd_);
        ::unlink(path_.c_str());
    }

    bool Listening() const { return listenFd_ >= 0; }

    void SetScript(Script script)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        script_ = std::move(script);
    }
    void SetDocuments(std::vector<std::string> names)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        documents_ = std::move(names);
    }
    std::vector<platform::WordRequest> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // Takes no lock itself, because Requests already does and the mutex is not recursive.
    std::vector<int16_t> Commands()
    {
        std::vector<int16_t> out;
        for (const auto& r : Requests())
            out.push_back(r.Command);
        return out;
    }
    void ClearRequests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.clear();
    }

private:
    platform::WordAnswer Handle(const platform::WordRequest& r)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        platform::WordAnswer a;
        a.Code = script_ ? script_(r, requests_.size()) : platform::kWordDone;
        requests_.push_back(r);
        if (a.Code != platform::kWordDone)
            return a;
        // The cast matches the signed 16-bit field: 32826 becomes -32710.
        if (r.Command == static_cast<int16_t>(32826) && r.ResultType == platform::WordValueType::Long) {
            a.Result.Type = platform::WordValueType::Long;
            a.Result.Integer = static_cast<int32_t>(documents_.size());
        } else if (r.Command == static_cast<int16_t>(32827) &&
                   r.ResultType == platform::WordValueType::Text && !r.Args.empty()) {
            // Document numbers start at 1. A negative one turns into a huge unsigned value, fails
            // the range check and gets an empty name, as 0 does.
            const size_t k = static_cast<size_t>(r.Args[0].Integer);
            a.Result.Type = platform::WordValueType::Text;
            // Sent whole, longer than the buffer if need be: the client must cut it.
            a.Result.Text = k >= 1 && k <= documents_.size() ? documents_[k - 1] : std::string();
        }
        return a;
    }

    void Run()
    {
        std::vector<int> peers;
        std::vector<platform::WordFrameReader> readers;
        while (!stop_) {
            // Rebuilt on each pass; entry 0 is the listener and entry i belongs to peers[i - 1]
            // and readers[i - 1].
            std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
            for (int p : peers)
                fds.push_back({p, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int p = platform::AcceptWordPeer(listenFd_);
                if (p >= 0) {
                    peers.push_back(p);
                    readers.emplace_back();
                }
            }
            // Bounded by fds, not peers: a connection accepted just above has no poll result until
            // the next pass.
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                char buf[70000];
                const ssize_t k = recv(fds[i].fd, buf, sizeof buf, 0);
                // Closed or failed peers keep their slot, since erasing it would shift the indices
                // of the others.
                if (k <= 0) {
                    ::close(peers[i - 1]);
                    peers[i - 1] = -1; // poll skips it from now on
                    continue;
                }
                readers[i - 1].Feed(std::string_view(buf, static_cast<size_t>(k)));
                std::string payload;
                // One read may bring several messages or only part of one, so each peer has its
                // own reader.
                while (readers[i - 1].Next(&payload) == platform::WordFrameReader::State::Message) {
                    platform::WordRequest r;
                    platform::WordAnswer a;
                    if (platform::DecodeWordRequest(payload, r))
                        a = Handle(r);
                    else
                        a.Code = platform::kWordBadMessage;
                    platform::WriteAllToSocket(
                        fds[i].fd, platform::FrameWordMessage(platform::EncodeWordAnswer(a)), 1000);
                }
            }
        }
        for (int p : peers)
            if (p >= 0)
                ::close(p);
    }

    std::string path_;
    int listenFd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    Script script_;
    std::vector<std::string> documents_;
    std::vector<platform::WordRequest> requests_;
};

} // namespace karto::test
