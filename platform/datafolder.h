// Where the programs' data files are: the current folder on disk, or, for a
// replay, a folder in memory that only the replay sees.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/datafile.h"

namespace platform {

// The data-file services of the console (platform/console.h), on the file
// `name` of one folder; each as its namesake in platform/datafile.h does it
// on disk.
class DataFolder {
public:
    virtual ~DataFolder() = default;
    virtual std::optional<std::string> read(const std::string& name, std::string& failure, bool held) = 0;
    virtual std::string checkWritable(const std::string& name) = 0;
    virtual std::string replace(const std::string& name, const std::string& bytes, FileHold* hold) = 0;
    virtual FileHold hold(const std::string& name) = 0;
};

// The folder in use: the current folder on disk, unless a MemoryFolder is.
DataFolder& dataFolder();

// Data files kept in memory, the folder in use for its life. Nothing on disk
// is read or written and nothing is flushed: a replay's files vanish with it
// anyway. A replay is the only program in its folder, so holding a file
// waits for nobody.
class MemoryFolder final : public DataFolder {
public:
    MemoryFolder();
    ~MemoryFolder() override;
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;

    std::optional<std::string> read(const std::string& name, std::string& failure, bool held) override;
    std::string checkWritable(const std::string& name) override;
    std::string replace(const std::string& name, const std::string& bytes, FileHold* hold) override;
    FileHold hold(const std::string& name) override;

private:
    std::map<std::string, std::string> files_;
    DataFolder* previous_;
};

}  // namespace platform
