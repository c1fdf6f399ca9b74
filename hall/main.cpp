// varmix-hall: the hall of fame. Serves a board of VARMIX scores, each proved
// by replaying its recording; submits a recording to a hall; says offline
// what a hall would say of one; takes an entry off the board.
#include <httplib.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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

#include "hall/command_line.h"
#include "hall/fingerprint.h"
#include "hall/key_file.h"
#include "hall/names.h"
#include "hall/operator.h"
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
    "       varmix-hall removed [--db PATH|URL]\n"
    "       varmix-hall restore ID [--db PATH|URL]\n"
    "       varmix-hall backup FILE [--db PATH]\n"
    "       varmix-hall fingerprint [--db PATH|URL]\n"
    "       varmix-hall name release|open NAME [--db PATH|URL]\n"
    "       varmix-hall name close NAME --reason TEXT [--db PATH|URL]\n"
    "       varmix-hall names [--db PATH|URL]\n"
    "URL is a PostgreSQL database, postgresql://USER@HOST:PORT/DB; serve --workers 0 leaves its\n"
    "uploads to workers elsewhere.\n";

// Bad usage exits with 2, whereas the commands return 1 when the work itself fails or is refused,
// so a script can tell the two apart.
int usageError(const std::string& problem) {
    std::fprintf(stderr, "varmix-hall: %s\n%s", problem.c_str(), usage);
    return 2;
}

// $STATE_DIRECTORY/hall.sqlite under systemd (its first folder), else
// $XDG_DATA_HOME/varmix/hall.sqlite, or ~/.local/share/varmix/hall.sqlite.
std::string defaultDatabase() {
    const char* state = std::getenv("STATE_DIRECTORY");
    if (state != nullptr && state[0] == '/') {
        const std::string first = std::string(state).substr(0, std::string(state).find(':'));
        return first + "/hall.sqlite";
    }
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/varmix/hall.sqlite";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.local/share/varmix/hall.sqlite";
}

// Sets problem only when it returns nothing. An empty file is not a failure: it gives an empty
// string.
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
            if (option(a)) {
                problem = a + " is given twice";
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

// Reads the option `name`, when given, into `into`: a whole number from
// `low` to `high` of `what`, or a problem naming the option and what it takes.
template <typename Number>
bool numberOption(const Arguments& args, const std::string& name, long long low, long long high, const char* what,
                  Number& into, std::string& problem) {
    const std::optional<std::string> text = args.option(name);
    if (!text) return true;
    const std::optional<long long> value = hall::wholeNumber(*text, low, high);
    if (!value) {
        problem = name + " takes " + what + ", a whole number from " + std::to_string(low) + " to " +
                  std::to_string(high) + ", not \"" + hall::shownValue(*text) + "\"";
        return false;
    }
    into = static_cast<Number>(*value);
    return true;
}

int serveCommand(const Arguments& args) {
    if (!args.problem.empty() || !args.positional.empty()) return usageError(args.problem);
    hall::ServerOptions options;
    options.database = args.option("--db").value_or(defaultDatabase());
    options.webFolder = args.option("--web").value_or("");
    options.trustedProxy = args.option("--trust-proxy").value_or("");
    std::string problem;
    if (const auto listen = args.option("--listen")) {
        const std::optional<hall::ListenAddress> address = hall::listenAddress(*listen);
        if (!address)
            return usageError("--listen takes ADDR:PORT, an IP address and a port from 0 to 65535, not \"" +
                              hall::shownValue(*listen) + "\"");
        options.host = address->host;
        options.port = address->port;
    }
    if (!numberOption(args, "--connections", 1, 10000, "the connections one client may hold",
                      options.connectionsPerClient, problem) ||
        !numberOption(args, "--rate", 1, 100000, "the uploads a minute from one client", options.submissionsPerMinute,
                      problem) ||
        !numberOption(args, "--timeout", 1, 3600, "seconds", options.timeoutSeconds, problem) ||
        !numberOption(args, "--workers", 0, 256, "the replays at once", options.verifiers, problem) ||
        !numberOption(args, "--wait", 0, 60, "seconds", options.waitSeconds, problem) ||
        !numberOption(args, "--lease", 1, 3600, "seconds", options.leaseSeconds, problem) ||
        !numberOption(args, "--idle", 1, 3600, "seconds", options.idleSeconds, problem))
        return usageError(problem);
    if (options.verifiers == 0 && !hall::isPostgresql(options.database))
        return usageError("--workers 0 needs a PostgreSQL database, whose queue other workers take from");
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
    int leaseSeconds = static_cast<int>(options.lease.count());
    int idleSeconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(options.idle).count());
    std::string bad;
    if (!numberOption(args, "--jobs", 1, 256, "the replays at once", options.jobs, bad) ||
        !numberOption(args, "--lease", 1, 3600, "seconds", leaseSeconds, bad) ||
        !numberOption(args, "--idle", 1, 3600, "seconds", idleSeconds, bad))
        return usageError(bad);
    options.lease = std::chrono::seconds(leaseSeconds);
    options.idle = std::chrono::seconds(idleSeconds);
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
    const std::optional<hall::HallAddress> address = hall::hallAddress(args.positional[0]);
    if (!address) return usageError("submit takes the hall's address as http://HOST:PORT or https://HOST:PORT");
    // Every upload under a name sends its key or is answered with a new one.
    if (!address->tls && !address->loopback) {
        std::fprintf(stderr,
                     "varmix-hall: will not send a player's key over plain http:// to %s: anyone on the way could "
                     "read it and post under your name; use the hall's https:// address\n",
                     address->origin.c_str());
        return 1;
    }
    std::string problem;
    const std::optional<std::string> bytes = readFile(args.positional[1], problem);
    if (!bytes) {
        std::fprintf(stderr, "varmix-hall: %s\n", problem.c_str());
        return 1;
    }
    const std::string keyName = hall::playerName(*name).value_or(*name);
    const std::string keyFile = hall::keyFilePath();
    std::optional<std::string> key;
    try {
        key = hall::keptKey(keyFile, address->origin, keyName);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varmix-hall: %s\n", e.what());
        return 1;
    }
    httplib::Client client(address->origin);
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(60, 0);
    httplib::Headers headers;
    if (key) headers.emplace("Authorization", "Bearer " + *key);
    const httplib::Result result =
        client.Post(("/api/games?name=" + httplib::detail::encode_query_param(*name)).c_str(), headers, *bytes,
                    "application/octet-stream");
    if (!result) {
        std::fprintf(stderr, "varmix-hall: cannot reach %s: %s\n", args.positional[0].c_str(),
                     httplib::to_string(result.error()).c_str());
        return 1;
    }
    nlohmann::json answer;
    int status = result->status;
    try {
        answer = nlohmann::json::parse(result->body);
        // The name was nobody's and is now this player's: its key comes once.
        if (answer.contains("key") && answer["key"].is_string()) {
            try {
                hall::keepKey(keyFile, address->origin, keyName, answer["key"].get<std::string>());
                std::printf("the name %s is yours at %s: its key is kept in %s\n", keyName.c_str(),
                            address->origin.c_str(), keyFile.c_str());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "varmix-hall: %s: the name's key is lost; the hall's operator can release it\n",
                             e.what());
            }
        }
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

// Works without a hall or a database. The recording is judged by a child process started from this
// same executable, and the exit code is 0 only when it is accepted.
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
        // The verdict is printed either way, but the game's figures only for an accepted
        // recording.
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
    // Trailing characters, as in 12x, leave end short of the terminator. An empty argument passes
    // that test but reads as 0, which the second test refuses.
    if (*end != '\0' || id <= 0) return usageError("not an entry id: " + args.positional[0]);
    try {
        // Uses the same default as serve, so without --db both commands work on the same file.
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
    if (command == "backup" || command == "removed" || command == "restore") {
        const Arguments args(argc, argv, {"--db"});
        const std::string database = args.option("--db").value_or(defaultDatabase());
        const std::size_t wanted = command == "removed" ? 0 : 1;
        if (!args.problem.empty() || args.positional.size() != wanted)
            return usageError(args.problem.empty() ? command + " takes " + (wanted ? "one argument" : "none")
                                                   : args.problem);
        if (command == "backup") return hall::backupCommand(database, args.positional[0]);
        if (command == "removed") return hall::removedCommand(database);
        const std::optional<long long> id = hall::wholeNumber(args.positional[0], 1, INT64_MAX);
        if (!id) return usageError("not an entry id: " + hall::shownValue(args.positional[0]));
        return hall::restoreCommand(database, *id);
    }
    if (command == "fingerprint") return fingerprintCommand(Arguments(argc, argv, {"--db"}));
    if (command == "name") {
        const Arguments args(argc, argv, {"--db", "--reason"});
        const bool known =
            args.positional.size() == 2 &&
            (args.positional[0] == "release" || args.positional[0] == "open" || args.positional[0] == "close");
        const std::optional<std::string> reason = args.option("--reason");
        if (!args.problem.empty() || !known || (args.positional[0] == "close") != (reason && !reason->empty()))
            return usageError(args.problem.empty() ? "name takes release, open or close, a NAME, and for close --reason"
                                                   : args.problem);
        return hall::nameCommand(args.option("--db").value_or(defaultDatabase()), args.positional[0],
                                 args.positional[1], reason.value_or(""));
    }
    if (command == "names") {
        const Arguments args(argc, argv, {"--db"});
        if (!args.problem.empty() || !args.positional.empty())
            return usageError(args.problem.empty() ? "names takes no argument" : args.problem);
        return hall::namesCommand(args.option("--db").value_or(defaultDatabase()));
    }
    return usageError("unknown command " + command);
}
