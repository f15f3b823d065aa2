/*
 * Runs commands that arrive as framed messages on a socket through one handler, all inside the Qt
 * event loop. The listening notifier leads to AcceptPeers, which gives a connection its own
 * notifier and frame reader; ReadPeer then drains the socket, takes out whole frames and answers
 * them in order. peers_ is keyed by descriptor and is the record of who is still connected, so
 * ReadPeer looks its peer up again after a handler has run.
 */
#include "wordproc/wordserver.h"

#include <QSocketNotifier>

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kAnswerWriteTimeoutMs = 5000;
}

struct WordServer::Peer {
    std::unique_ptr<QSocketNotifier> notifier;
    platform::WordFrameReader reader;
    bool busy = false; // a command of this peer is being executed
};

WordServer::WordServer(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

WordServer::~WordServer()
{
    // A notifier has to go before its descriptor is closed, or it would watch a dead or reused
    // number.
    for (auto& [fd, peer] : peers_) {
        peer->notifier.reset();
        ::close(fd);
    }
    peers_.clear();
    // After a failed Listen the descriptor is negative, so a socket file this object did not
    // create is not unlinked.
    if (listenFd_ >= 0) {
        delete listenNotifier_;
        ::close(listenFd_);
        ::unlink(path_.c_str());
    }
}

bool WordServer::Listen(const std::string& path, QString* why)
{
    std::string reason;
    listenFd_ = platform::ListenWordSocket(path, &reason);
    if (listenFd_ < 0) {
        if (why)
            *why = QString::fromStdString(reason);
        return false;
    }
    path_ = path;
    listenNotifier_ = new QSocketNotifier(listenFd_, QSocketNotifier::Read, this);
    connect(listenNotifier_, &QSocketNotifier::activated, this, [this] { AcceptPeers(); });
    return true;
}

void WordServer::AcceptPeers()
{
    // One activation can stand for several waiting connections, so accept until none is left.
    for (int fd = platform::AcceptWordPeer(listenFd_); fd >= 0; fd = platform::AcceptWordPeer(listenFd_)) {
        auto peer = std::make_unique<Peer>();
        peer->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(peer->notifier.get(), &QSocketNotifier::activated, this, [this, fd] { ReadPeer(fd); });
        peers_[fd] = std::move(peer);
    }
}

void WordServer::DropPeer(int fd)
{
    // An unknown descriptor returns before the close, so dropping twice cannot close a number that
    // was reused.
    auto it = peers_.find(fd);
    if (it == peers_.end())
        return;
    it->second->notifier->setEnabled(false);
    peers_.erase(it);
    ::close(fd);
}

bool WordServer::Answer(int fd, const platform::WordAnswer& answer)
{
    return platform::WriteAllToSocket(fd, platform::FrameWordMessage(platform::EncodeWordAnswer(answer)),
                                      kAnswerWriteTimeoutMs);
}

void WordServer::ReadPeer(int fd)
{
    auto it = peers_.find(fd);
    if (it == peers_.end() || it->second->busy)
        return;
    char buffer[16384];
    bool closed = false;
    for (;;) {
        // The loop ends on EAGAIN, which requires a non-blocking descriptor; a blocking one would
        // wait here once drained.
        const ssize_t k = ::recv(fd, buffer, sizeof buffer, 0);
        if (k > 0) {
            it->second->reader.Feed(std::string_view(buffer, static_cast<size_t>(k)));
            continue;
        }
        if (k < 0 && errno == EINTR)
            continue;
        // Commands received before the end of the stream are still executed; the drop comes after
        // them.
        closed = k == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    // The commands of this peer run one after the other; while one runs (a save dialog may be open
    // for it) the peer is not read again.
    it->second->busy = true;
    it->second->notifier->setEnabled(false);
    std::string payload;
    for (;;) {
        auto found = peers_.find(fd);
        if (found == peers_.end())
            return;
        const platform::WordFrameReader::State state = found->second->reader.Next(&payload);
        if (state == platform::WordFrameReader::State::NeedMore)
            break;
        platform::WordAnswer answer;
        if (state == platform::WordFrameReader::State::Oversize) {
            answer.Code = platform::kWordBadMessage;
            Answer(fd, answer);
            DropPeer(fd);
            return;
        }
        platform::WordRequest request;
        if (platform::DecodeWordRequest(payload, request))
            answer = handler_(request);
        else
            answer.Code = platform::kWordBadMessage;
        if (!Answer(fd, answer)) {
            DropPeer(fd);
            return;
        }
    }
    auto again = peers_.find(fd);
    if (again == peers_.end())
        return;
    if (closed) {
        DropPeer(fd);
        return;
    }
    again->second->busy = false;
    // Bytes that arrived meanwhile wait in the socket and activate the notifier again.
    again->second->notifier->setEnabled(true);
}
