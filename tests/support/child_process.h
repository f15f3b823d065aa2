#pragma once
// A forked child process for the engine's multi-process tests. The body runs in the child with
// its own engine objects; parent and child pass single bytes to step through a story. The
// child's exit code is 0 when the body returned, 1 when it threw (its message goes to stderr).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace karto::test {

class Child {
public:
    explicit Child(const std::function<void(Child&)>& body)
    {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0)
            throw std::runtime_error("pipe failed");
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::close(down[1]);
            ::close(up[0]);
            in_ = down[0];
            out_ = up[1];
            int rc = 0;
            try {
                body(*this);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "child: %s\n", e.what());
                rc = 1;
            }
            ::_exit(rc);
        }
        ::close(down[0]);
        ::close(up[1]);
        in_ = up[0];
        out_ = down[1];
    }

    ~Child()
    {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::close(in_);
        ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void Send(char c)
    {
        if (::write(out_, &c, 1) != 1)
            throw std::runtime_error("pipe write failed");
    }

    // The next byte from the other side; 0 when the other side has closed or died.
    char Receive()
    {
        char c = 0;
        ssize_t n;
        do {
            n = ::read(in_, &c, 1);
        } while (n < 0 && errno == EINTR);
        return n == 1 ? c : 0;
    }

    // Waits for the child; its exit code, or -signal when a signal ended it.
    int Wait()
    {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    void Kill() { ::kill(pid_, SIGKILL); }

private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    bool reaped_ = false;
};

} // namespace karto::test
