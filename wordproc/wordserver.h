#pragma once
// The listening side of the word-processor transport inside `wordproc`: accepts the connections of
// this user's programs, collects their messages, hands every well-formed command to the handler
// and writes its answer back. A malformed message is answered with kWordBadMessage and the
// connection goes on; an oversize one is answered the same way and the connection is closed, as
// its stream cannot be followed. The program itself always goes on.
#include "platform/wordtransport.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QSocketNotifier;

class WordServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<platform::WordAnswer(const platform::WordRequest&)>;
    explicit WordServer(Handler handler, QObject* parent = nullptr);
    ~WordServer() override;

    // Listens at path (see ListenWordSocket); false with the reason in *why.
    bool Listen(const std::string& path, QString* why = nullptr);
    const std::string& Path() const { return path_; }

private:
    struct Peer;
    void AcceptPeers();
    void ReadPeer(int fd);
    void DropPeer(int fd);
    bool Answer(int fd, const platform::WordAnswer& answer);

    Handler handler_;
    std::string path_;
    int listenFd_ = -1;
    QSocketNotifier* listenNotifier_ = nullptr;
    std::map<int, std::unique_ptr<Peer>> peers_;
};
