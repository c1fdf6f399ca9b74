// varmix-hall: the hall of fame. Serves a board of VARMIX scores, each proved
// by replaying its recording; submits a recording to a hall; says offline
// what a hall would say of one; takes an entry off the board.
#include <httplib.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hall/fingerprint.h"
#include "hall/sandbox.h"
#include "hall/server.h"
#include "hall/store.h"
#include "hall/verify.h"
#include "hall/worker.h"

namespace {

const char* const usage =
    "usage: varmix-hall serve [--listen ADDR:PORT] [--db PATH|URL] [--web DIR] [--rate N] [--timeout S]\n"
    "                         [--workers N] [--wait S] [--lease S] [--idle S] [--trust-proxy ADDR]\n"
    "                         [--connections N]\n"
    "       varmix-hall worker --db URL [--jobs N] [--lease S] [--idle S]\n"
    "       varmix-hall submit URL FILE --name NAME\n"
    "       varmix-hall verify FILE\n"
    "       varmix-hall remove ID --reason TEXT [--db PATH|URL]\n"
    "       varmix-hall fingerprint [--db PATH|URL]\n"
    "URL is a PostgreSQL database, postgresql://USER@HOST:PORT/DB; serve --workers 0 leaves its\n"
    "uploads to workers elsewhere.\n";

int usageError(const std::string& problem) {
    std::fprintf(stderr, "varmix-hall: %s\n%s", problem.c_str(), usage);
    return 2;
}

// $XDG_DATA_HOME/varmix/hall.sqlite, or ~/.local/share/varmix/hall.sqlite.
std::string defaultDatabase() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/varmix/hall.sqlite";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.local/share/varmix/hall.sqlite";
}

std::optional<std::string> readFile(const std::string& path, std::string& problem) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        problem = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Options of the form --name VALUE after the positional arguments.
struct Arguments {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    std::string problem;

    Arguments(int argc, char** argv, const std::vector<std::string>& known) {
        for (int i = 2; i < argc; ++i) {
            const std::string a = argv[i];
            if (a.rfind("--", 0) != 0) {
                positional.push_back(a);
                continue;
            }
            if (std::find(known.begin(), known.end(), a) == known.end() || i + 1 >= argc) {
                problem = "unknown option or missing value: " + a;
                return;
            }
            options.emplace_back(a, argv[++i]);
        }
    }
    std::optional<std::string> option(const std::string& name) const {
        for (const auto& [key, value] : options)
            if (key == name) return value;
        return std::nullopt;
    }
};

int serveCommand(const Arguments& args) {
    if (!args.problem.empty() || !args.positional.empty()) return usageError(args.problem);
    hall::ServerOptions options;
    options.database = args.option("--db").value_or(defaultDatabase());
    options.webFolder = args.option("--web").value_or("");
    options.trustedProxy = args.option("--trust-proxy").value_or("");
    if (const auto connections = args.option("--connections"))
        options.connectionsPerClient = std::clamp(std::atoi(connections->c_str()), 1, 10000);
    if (const auto listen = args.option("--listen")) {
        const std::size_t colon = listen->rfind(':');
        if (colon == std::string::npos) return usageError("--listen takes ADDR:PORT");
        options.host = listen->substr(0, colon);
        options.port = std::atoi(listen->c_str() + colon + 1);
    }
    if (const auto rate = args.option("--rate")) options.submissionsPerMinute = std::max(1, std::atoi(rate->c_str()));
    if (const auto timeout = args.option("--timeout"))
        options.timeoutSeconds = std::max(1, std::atoi(timeout->c_str()));
    if (const auto workers = args.option("--workers")) {
        options.verifiers = std::max(0, std::atoi(workers->c_str()));
        if (options.verifiers == 0 && !hall::isPostgresql(options.database))
            return usageError("--workers 0 needs a PostgreSQL database, whose queue other workers take from");
    }
    if (const auto wait = args.option("--wait")) options.waitSeconds = std::clamp(std::atoi(wait->c_str()), 0, 60);
    if (const auto lease = args.option("--lease"))
        options.leaseSeconds = std::clamp(std::atoi(lease->c_str()), 1, 3600);
    if (const auto idle = args.option("--idle")) options.idleSeconds = std::clamp(std::atoi(idle->c_str()), 1, 3600);
    try {
        return hall::serve(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varmix-hall: %s\n", e.what());
        return 1;
    }
}

int workerCommand(const Arguments& args) {
    const std::optional<std::string> db = args.option("--db");
    if (!args.problem.empty() || !args.positional.empty() || !db || !hall::isPostgresql(*db))
        return usageError(args.problem.empty() ? "worker takes --db postgresql://USER@HOST:PORT/DB" : args.problem);
    hall::WorkerOptions options;
    options.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (const auto jobs = args.option("--jobs")) options.jobs = std::clamp(std::atoi(jobs->c_str()), 1, 256);
    if (const auto lease = args.option("--lease"))
        options.lease = std::chrono::seconds(std::clamp(std::atoi(lease->c_str()), 1, 3600));
    if (const auto idle = args.option("--idle"))
        options.idle = std::chrono::seconds(std::clamp(std::atoi(idle->c_str()), 1, 3600));
    if (const std::string problem = hall::sandboxProblem(); !problem.empty()) {
        std::fprintf(stderr, "varmix-hall: cannot verify recordings here: %s\n", problem.c_str());
        return 1;
    }
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    static hall::StopFlag stop;
    std::thread stopper([stopping] {
        int signal = 0;
        sigwait(&stopping, &signal);
        std::fprintf(stderr, "varmix-hall: stopping\n");
        stop.set();
    });
    stopper.detach();
    try {
        // A worker may start before its database: it waits for it.
        std::unique_ptr<hall::Store> store;
        for (bool said = false; !store; said = true) {
            try {
                store = hall::openStore(*db);
            } catch (const hall::StoreUnwritable& e) {
                if (!said) std::fprintf(stderr, "varmix-hall: waiting: %s\n", e.what());
                stop.pause(std::chrono::seconds(2));
                if (stop.isSet()) return 0;
            }
        }
        // The connection string may hold the database's password: it is never shown.
        std::fprintf(stderr, "varmix-hall: verifying with %d workers\n", options.jobs);
        hall::runWorkers(store->queue(), options, stop);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varmix-hall: %s\n", e.what());
        return 1;
    }
}

int submitCommand(const Arguments& args) {
    const std::optional<std::string> name = args.option("--name");
    if (!args.problem.empty() || args.positional.size() != 2 || !name) return usageError(args.problem);
    std::string problem;
    const std::optional<std::string> bytes = readFile(args.positional[1], problem);
    if (!bytes) {
        std::fprintf(stderr, "varmix-hall: %s\n", problem.c_str());
        return 1;
    }
    httplib::Client client(args.positional[0]);
    client.set_read_timeout(60, 0);
    const httplib::Result result = client.Post(
        ("/api/games?name=" + httplib::detail::encode_query_param(*name)).c_str(), *bytes, "application/octet-stream");
    if (!result) {
        std::fprintf(stderr, "varmix-hall: cannot reach %s: %s\n", args.positional[0].c_str(),
                     httplib::to_string(result.error()).c_str());
        return 1;
    }
    nlohmann::json answer;
    int status = result->status;
    try {
        answer = nlohmann::json::parse(result->body);
        // Queued: asked again until a worker has given its verdict.
        for (int tries = 0; status == 202 && tries < 300; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const httplib::Result again = client.Get(answer.value("poll", "/").c_str());
            if (!again || again->status != 200) continue;
            nlohmann::json now = nlohmann::json::parse(again->body);
            const std::string state = now.value("state", "");
            if (state == "accepted") status = 201;
            if (state == "refused") status = now.contains("duplicate") ? 409 : now.contains("hall_fault") ? 500 : 400;
            if (state != "pending") answer = now;
        }
    } catch (const std::exception&) {
        std::fprintf(stderr, "varmix-hall: the hall answered %d without a verdict\n", result->status);
        return 1;
    }
    if (status == 202) {
        std::printf("pending: the hall has not verified it yet; ask %s%s\n", args.positional[0].c_str(),
                    answer.value("poll", "").c_str());
        return 1;
    }
    if (status == 201) {
        std::printf("accepted: %s\nscore: %lld\nrank: %lld\nid: %lld\n", answer.value("verdict", "").c_str(),
                    answer.value("score", 0LL), answer.value("rank", 0LL),
                    answer.value("entry", answer.value("id", 0LL)));
        return 0;
    }
    std::printf("refused (%d): %s\n", status, answer.value("error", "").c_str());
    return 1;
}

int verifyCommand(const Arguments& args) {
    if (!args.problem.empty() || args.positional.size() != 1) return usageError(args.problem);
    std::string problem;
    const std::optional<std::string> bytes = readFile(args.positional[0], problem);
    if (!bytes) {
        std::fprintf(stderr, "varmix-hall: %s\n", problem.c_str());
        return 1;
    }
    try {
        const hall::Verification v = hall::verifyInChild(
            hall::ownExecutable(), std::filesystem::temp_directory_path().string(), *bytes, hall::Limits{}, 10);
        std::printf("%s: %s\n", v.accepted ? "accepted" : "refused", v.verdict.c_str());
        if (v.accepted)
            std::printf("score: %lld\nminutes: %d\nspeed: %d\nplayed: %s\n", static_cast<long long>(v.game.score),
                        v.game.minutes, v.game.speed, v.played.c_str());
        return v.accepted ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varmix-hall: %s\n", e.what());
        return 1;
    }
}

int removeCommand(const Arguments& args) {
    const std::optional<std::string> reason = args.option("--reason");
    if (!args.problem.empty() || args.positional.size() != 1 || !reason || reason->empty())
        return usageError(args.problem.empty() ? "remove takes an ID and --reason" : args.problem);
    char* end = nullptr;
    const long long id = std::strtoll(args.positional[0].c_str(), &end, 10);
    if (*end != '\0' || id <= 0) return usageError("not an entry id: " + args.positional[0]);
    try {
        const std::unique_ptr<hall::Store> store = hall::openStore(args.option("--db").value_or(defaultDatabase()));
        if (!store->remove(id, *reason)) {
            std::fprintf(stderr, "varmix-hall: no entry %lld on the board\n", id);
            return 1;
        }
        std::printf("removed entry %lld: %s\n", id, reason->c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varmix-hall: %s\n", e.what());
        return 1;
    }
}

// Gives older entries their play (hall/fingerprint.h).
int fingerprintCommand(const Arguments& args) {
    if (!args.problem.empty() || !args.positional.empty()) return usageError(args.problem);
    try {
        const std::unique_ptr<hall::Store> store = hall::openStore(args.option("--db").value_or(defaultDatabase()));
        const hall::FingerprintTally t = hall::fingerprintEntries(
            *store, hall::ownExecutable(), std::filesystem::temp_directory_path().string(), stdout);
        std::printf("fingerprinted %d, %d repeating another entry's game, %d without a play\n", t.given, t.repeats,
                    t.unreplayed);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varmix-hall: %s\n", e.what());
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usageError("no command");
    const std::string command = argv[1];
    if (command == "replay-child" && argc == 2) return hall::replayChildMain();
    if (command == "serve")
        return serveCommand(Arguments(argc, argv,
                                      {"--listen", "--db", "--web", "--rate", "--timeout", "--workers", "--wait",
                                       "--lease", "--idle", "--trust-proxy", "--connections"}));
    if (command == "worker") return workerCommand(Arguments(argc, argv, {"--db", "--jobs", "--lease", "--idle"}));
    if (command == "submit") return submitCommand(Arguments(argc, argv, {"--name"}));
    if (command == "verify") return verifyCommand(Arguments(argc, argv, {}));
    if (command == "remove") return removeCommand(Arguments(argc, argv, {"--reason", "--db"}));
    if (command == "fingerprint") return fingerprintCommand(Arguments(argc, argv, {"--db"}));
    return usageError("unknown command " + command);
}
