#include "hall/server.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "hall/admin.h"
#include "hall/http_front.h"
#include "hall/log.h"
#include "hall/pipeline.h"
#include "hall/routes.h"
#include "hall/sandbox.h"
#include "hall/store.h"
#include "hall/verify.h"
#include "hall/worker.h"

namespace hall {

namespace {

// The board and the API run no script; the game's pages say their own.
const char* const boardPolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; base-uri 'none'; "
    "frame-ancestors 'none'";

int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

}  // namespace

std::unique_ptr<AdminListener> adminListener(Store& store, const std::string& host, int port, bool given,
                                             std::string& warning) {
    if (port < 0) return nullptr;
    try {
        return std::make_unique<AdminListener>(store, host, port);
    } catch (const std::exception& e) {
        const std::string where = host + ":" + std::to_string(port);
        if (given) throw std::runtime_error("cannot listen on " + where + " (--admin-listen): " + e.what());
        warning =
            "no metrics: cannot listen on " + where + " (" + e.what() + "); give --admin-listen ADDR:PORT, or off";
        return nullptr;
    }
}

std::string metricsAt(const AdminListener* admin, const std::string& host) {
    if (admin == nullptr) return "";
    const bool six = host.find(':') != std::string::npos;
    return " and its metrics at http://" + (six ? "[" + host + "]" : host) + ":" + std::to_string(admin->port()) +
           "/metrics";
}

int serve(const ServerOptions& options) {
    // SIGTERM and SIGINT are taken by one thread of their own, which stops
    // the server: the answers under way are finished first.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // Never a replay without its walls: a machine that cannot build them is
    // told so at once, not at the first upload.
    if (options.verifiers != 0)
        if (const std::string problem = sandboxProblem(); !problem.empty()) {
            logMessage("cannot verify recordings here: " + problem);
            flushLog(std::chrono::seconds(2));
            return 1;
        }
    const std::unique_ptr<Store> store = openStore(options.database);
    PipelineOptions flow;
    flow.wait = std::chrono::seconds(options.waitSeconds);
    flow.idle = std::chrono::seconds(options.idleSeconds);
    // Three quarters of the front's upload threads may wait for verdicts;
    // the others store the uploads past them, each answered with its poll.
    flow.waits = std::max(1, FrontOptions{}.uploads * 3 / 4);
    Pipeline pipeline(*store, flow);
    RouteOptions routeOptions;
    routeOptions.webFolder = options.webFolder;
    routeOptions.submissionsPerMinute = options.submissionsPerMinute;
    Routes routes(*store, pipeline, routeOptions);

    FrontOptions front;
    front.host = options.host;
    front.port = options.port;
    front.headDeadline = std::chrono::seconds(options.timeoutSeconds);
    front.bodyDeadline = std::chrono::seconds(4 * options.timeoutSeconds);
    front.writeDeadline = std::chrono::seconds(4 * options.timeoutSeconds);
    front.trustedProxy = options.trustedProxy;
    front.counted = true;
    front.perClient = options.connectionsPerClient;
    // A client's share of the upload memory: four recordings at most.
    front.bodyBytesInAll = std::int64_t{options.uploadMebibytes} << 20;
    front.bodyBytesPerClient = std::min<std::int64_t>(front.bodyBytesInAll, 4 * std::int64_t{largestRecording});
    front.bodyBytes = largestRecording;
    front.headers = {{"X-Content-Type-Options", "nosniff"},
                     {"Referrer-Policy", "no-referrer"},
                     {"Content-Security-Policy", boardPolicy}};
    std::unique_ptr<Front> server;
    try {
        server = std::make_unique<Front>(front, routes);
    } catch (const std::exception& e) {
        logMessage("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": " + e.what());
        flushLog(std::chrono::seconds(2));
        return 1;
    }
    std::unique_ptr<AdminListener> admin;
    std::string adminWarning;
    try {
        admin = adminListener(*store, options.adminHost, options.adminPort, options.adminGiven, adminWarning);
    } catch (const std::exception& e) {
        logMessage(e.what());
        flushLog(std::chrono::seconds(2));
        return 1;
    }
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopping, &signal);
        logMessage("stopping");
        server->stop();
        if (admin) admin->stop();
    });
    // A PostgreSQL connection string may hold the database's password: only
    // an SQLite file is named.
    const bool six = options.host.find(':') != std::string::npos;
    logMessage("serving http://" + (six ? "[" + options.host + "]" : options.host) + ":" +
               std::to_string(server->port()) + "/ from " +
               (isPostgresql(options.database) ? std::string("PostgreSQL") : logWord(options.database)) +
               metricsAt(admin.get(), options.adminHost));
    if (!adminWarning.empty()) logMessage(adminWarning);
    // Its own workers: they stop once the requests have been answered, after
    // the replays under way.
    StopFlag stopWorking;
    std::thread workers;
    if (Queue* queue = &store->queue(); options.verifiers != 0) {
        WorkerOptions work;
        work.jobs = options.verifiers > 0 ? options.verifiers : cores();
        work.lease = std::chrono::seconds(options.leaseSeconds);
        work.idle = std::chrono::seconds(options.idleSeconds);
        workers = std::thread([queue, work, &stopWorking] { runWorkers(*queue, work, stopWorking); });
    }
    server->run();
    stopWorking.set();
    if (workers.joinable()) workers.join();
    stopper.join();
    admin.reset();
    flushLog(std::chrono::seconds(2));
    return 0;
}

}  // namespace hall
