#pragma once
// The real word-processor program for tests: started offscreen on a private socket, ready once it
// answers; stopped (or killed in the middle of a job) by the test.
#include "printing/wordcommand.h"

#include <QProcess>
#include <QStringList>
#include <QThread>

#include <string>

namespace karto::test {

class WordprocProcess {
public:
    // Starts wordproc with the given files; false when it did not answer within 20 seconds.
    bool Start(const std::string& socketPath, const QStringList& files = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KARTO_WORDPROC_SOCKET", QString::fromStdString(socketPath));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(KARTO_BINARY_DIR "/bin/wordproc"), files);
        if (!process_.waitForStarted(10000))
            return false;
        for (int i = 0; i < 400; ++i) {
            WordCommand cmd;
            InitWordCommand(cmd, wordcmd::Reachable);
            if (SendWordCommand(cmd) == 0)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    void Kill()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }
    ~WordprocProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                Kill();
        }
    }

private:
    QProcess process_;
};

} // namespace karto::test
