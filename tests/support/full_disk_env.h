#pragma once
// An environment whose disk is full for some files: every write to a file whose path holds
// `name` fails with "Datenträger voll" while `full` is set.
#include "engine/env.h"
#include "engine/error.h"

#include <memory>
#include <string>

namespace karto::test {

class FullDiskEnv : public engine::EnvWrapper {
public:
    FullDiskEnv(std::string name, const bool& full)
        : EnvWrapper(engine::Env::Default()), name_(std::move(name)), full_(full)
    {
    }
    std::unique_ptr<engine::File> Open(const std::string& path, engine::OpenMode mode) override
    {
        auto file = EnvWrapper::Open(path, mode);
        if (path.find(name_) == std::string::npos)
            return file;
        return std::make_unique<Full>(std::move(file), full_);
    }

private:
    struct Full : engine::FileWrapper {
        Full(std::unique_ptr<engine::File> f, const bool& full) : FileWrapper(std::move(f)), full_(full) {}
        void WriteAt(uint64_t o, const void* b, size_t n) override
        {
            if (full_)
                throw engine::Error("Datenträger voll");
            FileWrapper::WriteAt(o, b, n);
        }
        const bool& full_;
    };
    std::string name_;
    const bool& full_;
};

} // namespace karto::test
