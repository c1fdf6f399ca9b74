// The data folder in use: the disk's, or one in memory.
#include "platform/datafolder.h"

#include <cerrno>

namespace platform {

namespace {

class DiskFolder final : public DataFolder {
public:
    std::optional<std::string> read(const std::string& name, std::string& failure, bool held) override {
        return readWholeFile(name, failure, held);
    }
    std::string checkWritable(const std::string& name) override { return platform::checkWritable(name); }
    std::string replace(const std::string& name, const std::string& bytes, FileHold* hold) override {
        return replaceFile(name, bytes, hold);
    }
    FileHold hold(const std::string& name) override { return holdFile(name); }
};

DiskFolder disk;
DataFolder* inUse = &disk;

}  // namespace

DataFolder& dataFolder() { return *inUse; }

MemoryFolder::MemoryFolder() : previous_(inUse) { inUse = this; }

MemoryFolder::~MemoryFolder() { inUse = previous_; }

std::optional<std::string> MemoryFolder::read(const std::string& name, std::string& failure, bool) {
    const auto file = files_.find(name);
    if (file == files_.end()) {
        failure = failureMessage(ENOENT, true);
        return std::nullopt;
    }
    return file->second.substr(0, dataFileLimit);
}

std::string MemoryFolder::checkWritable(const std::string&) { return ""; }

std::string MemoryFolder::replace(const std::string& name, const std::string& bytes, FileHold*) {
    files_[name] = bytes;
    return "";
}

FileHold MemoryFolder::hold(const std::string&) { return {}; }

}  // namespace platform
