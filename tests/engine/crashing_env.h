#pragma once
// Fault injection for the engine's crash tests: an Env that "dies" at a chosen change.
#include "engine/env.h"
#include "engine/error.h"

#include <csignal>
#include <memory>
#include <string>

namespace karto::test {

// An Env whose files stop changing at the n-th change (write, truncate, rename, remove): that
// change throws undone, or, when `torn`, a write puts down the first half of its bytes first;
// every later change throws without touching the disk, as if the process had died there.
class CrashingEnv : public engine::EnvWrapper {
public:
    CrashingEnv(engine::Env& target, int crash_at, bool torn)
        : EnvWrapper(target), crash_at_(crash_at), torn_(torn)
    {
    }
    bool torn() const { return torn_; }

    bool crashed() const { return step_ >= crash_at_; }

    // Counts one change; true when it may be done in full.
    bool Step()
    {
        if (crashed())
            throw engine::Error("nach dem Absturz");
        return ++step_ < crash_at_;
    }

    std::unique_ptr<engine::File> Open(const std::string& path, engine::OpenMode mode) override
    {
        if (mode == engine::OpenMode::Create || mode == engine::OpenMode::CreateNew)
            if (!Step())
                throw engine::Error("Absturz");
        return std::make_unique<CrashingFile>(*this, target().Open(path, mode));
    }
    void Remove(const std::string& path) override
    {
        if (!Step())
            throw engine::Error("Absturz");
        target().Remove(path);
    }
    void Rename(const std::string& from, const std::string& to) override
    {
        if (!Step())
            throw engine::Error("Absturz");
        target().Rename(from, to);
    }

private:
    class CrashingFile : public engine::FileWrapper {
    public:
        CrashingFile(CrashingEnv& env, std::unique_ptr<engine::File> f) : FileWrapper(std::move(f)), env_(env)
        {
        }
        void WriteAt(uint64_t o, const void* b, size_t n) override
        {
            if (env_.Step()) {
                target().WriteAt(o, b, n);
                return;
            }
            if (env_.torn())
                target().WriteAt(o, b, n / 2);
            throw engine::Error("Absturz");
        }
        void Truncate(uint64_t size) override
        {
            if (!env_.Step())
                throw engine::Error("Absturz");
            target().Truncate(size);
        }

    private:
        CrashingEnv& env_;
    };

    int crash_at_;
    bool torn_;
    int step_ = 0;
};

// An Env whose process is killed (SIGKILL) at the n-th change (write, truncate, rename, remove,
// create): what a crash of a real process leaves on disk. 0: never.
class KillingEnv : public engine::EnvWrapper {
public:
    KillingEnv(engine::Env& target, int kill_at) : EnvWrapper(target), kill_at_(kill_at) {}

    void Step()
    {
        if (kill_at_ > 0 && ++step_ >= kill_at_)
            ::raise(SIGKILL);
    }
    std::unique_ptr<engine::File> Open(const std::string& path, engine::OpenMode mode) override
    {
        if (mode == engine::OpenMode::Create || mode == engine::OpenMode::CreateNew)
            Step();
        return std::make_unique<KillingFile>(*this, target().Open(path, mode));
    }
    void Remove(const std::string& path) override
    {
        Step();
        target().Remove(path);
    }
    void Rename(const std::string& from, const std::string& to) override
    {
        Step();
        target().Rename(from, to);
    }

private:
    class KillingFile : public engine::FileWrapper {
    public:
        KillingFile(KillingEnv& env, std::unique_ptr<engine::File> f) : FileWrapper(std::move(f)), env_(env)
        {
        }
        void WriteAt(uint64_t o, const void* b, size_t n) override
        {
            env_.Step();
            target().WriteAt(o, b, n);
        }
        void Truncate(uint64_t size) override
        {
            env_.Step();
            target().Truncate(size);
        }

    private:
        KillingEnv& env_;
    };

    int kill_at_;
    int step_ = 0;
};

} // namespace karto::test
