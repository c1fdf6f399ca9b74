#include "hall/key_file.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "hall/name_identity.h"

namespace hall {

namespace {

bool loopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    unsigned char v4[4];
    if (::inet_pton(AF_INET, host.c_str(), v4) == 1) return v4[0] == 127;
    unsigned char v6[16];
    if (::inet_pton(AF_INET6, host.c_str(), v6) == 1) {
        static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::memcmp(v6, one, 16) == 0;
    }
    return false;
}

// The file's keys as JSON, {} when there is no file yet.
nlohmann::json readKeys(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return nlohmann::json::object();
        throw std::runtime_error("cannot read the player keys in " + file + ": " + std::strerror(errno));
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < (1 << 20);)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    nlohmann::json keys = nlohmann::json::parse(text, nullptr, false);
    if (!keys.is_object()) throw std::runtime_error("the player keys in " + file + " are damaged: move it aside");
    return keys;
}

std::string identityOf(const std::string& name) {
    const NameIdentity identity = nameIdentity(name);
    return identity.skeleton.empty() ? name : identity.skeleton;
}

}  // namespace

std::optional<HallAddress> hallAddress(const std::string& url) {
    HallAddress a;
    std::string rest;
    if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
    } else if (url.rfind("https://", 0) == 0) {
        a.tls = true;
        rest = url.substr(8);
    } else {
        return std::nullopt;
    }
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string host, port = a.tls ? "443" : "80";
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return std::nullopt;
        if (!rest.empty()) port = rest.substr(1);
    } else {
        const std::size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        if (colon != std::string::npos) port = rest.substr(colon + 1);
    }
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto plain = [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == ':'; };
    if (host.empty() || !std::all_of(host.begin(), host.end(), plain) || port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        std::stoi(port) > 65535)
        return std::nullopt;
    a.loopback = loopbackHost(host);
    const bool v6 = host.find(':') != std::string::npos;
    a.origin = std::string(a.tls ? "https://" : "http://") + (v6 ? "[" + host + "]" : host) + ":" + port;
    return a;
}

std::string keyFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/varmix/hall-keys.json";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.config/varmix/hall-keys.json";
}

std::optional<std::string> keptKey(const std::string& file, const std::string& origin, const std::string& name) {
    const nlohmann::json keys = readKeys(file);
    const auto hall = keys.find(origin);
    if (hall == keys.end() || !hall->is_object()) return std::nullopt;
    const auto kept = hall->find(identityOf(name));
    if (kept == hall->end() || !kept->is_object() || !kept->contains("key") || !(*kept)["key"].is_string())
        return std::nullopt;
    return (*kept)["key"].get<std::string>();
}

void keepKey(const std::string& file, const std::string& origin, const std::string& name, const std::string& key) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    nlohmann::json keys = readKeys(file);
    keys[origin][identityOf(name)] = {{"name", name}, {"key", key}};
    const std::string text = keys.dump(2) + "\n";
    std::string partial = file + ".XXXXXX";
    const int fd = ::mkostemp(partial.data(), O_CLOEXEC);  // made 0600
    if (fd < 0)
        throw std::runtime_error("cannot write the player keys in " + folder.string() + ": " + std::strerror(errno));
    bool whole = ::fchmod(fd, 0600) == 0;
    for (std::size_t at = 0; whole && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        whole = n > 0;
        if (whole) at += static_cast<std::size_t>(n);
    }
    whole = whole && ::fsync(fd) == 0;
    ::close(fd);
    if (!whole || ::rename(partial.c_str(), file.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(partial.c_str());
        throw std::runtime_error("cannot write the player keys in " + file + ": " + why);
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace hall
