// The scrape's text in Prometheus's exposition format, and the log's lines
// in both forms: what each field says, and that nothing a client sends can
// break a line.
#include "hall/metrics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "hall/log.h"

namespace {

using namespace std::chrono_literals;

// The samples of a scrape by their name and labels, each line checked
// against the format: a family's HELP and TYPE before its samples, a sample
// as NAME{LABELS} VALUE.
std::map<std::string, std::string> samples(const std::string& text, std::map<std::string, std::string>& types) {
    static const std::regex help(R"(# HELP ([a-z_]+) \S.*)");
    static const std::regex type(R"(# TYPE ([a-z_]+) (counter|gauge|histogram))");
    static const std::regex sample(R"(([a-z_]+)(\{[a-z]+="[^"\\\n]*"\})? ([0-9.e+-]+|\+Inf))");
    std::map<std::string, std::string> found;
    std::istringstream lines(text);
    std::string line, family, helped;
    std::smatch m;
    EXPECT_EQ(text.back(), '\n') << "the text ends with a line's end";
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, help)) {
            helped = m[1];
        } else if (std::regex_match(line, m, type)) {
            EXPECT_EQ(m[1], helped) << "TYPE after its HELP: " << line;
            family = m[1];
            EXPECT_EQ(types.count(family), 0U) << "one family once: " << family;
            types[family] = m[2];
        } else if (std::regex_match(line, m, sample)) {
            const std::string name = m[1];
            const bool ofFamily =
                name == family ||
                (types[family] == "histogram" &&
                 (name == family + "_bucket" || name == family + "_sum" || name == family + "_count"));
            EXPECT_TRUE(ofFamily) << "a sample under its family's TYPE: " << line;
            EXPECT_EQ(found.count(name + m[2].str()), 0U) << "one sample once: " << line;
            found[name + m[2].str()] = m[3];
        } else {
            ADD_FAILURE() << "not a line of the format: " << line;
        }
    }
    return found;
}

TEST(Metrics, EveryOutcomeFromTheStartAndEachCountedApart) {
    hall::Metrics m;
    std::map<std::string, std::string> types;
    auto s = samples(m.exposition(hall::QueueState{}), types);
    const char* outcomes[] = {"accepted",  "refused",    "duplicate",  "rate_limited",
                              "too_large", "name_taken", "name_closed"};
    for (const char* o : outcomes)
        EXPECT_EQ(s[std::string("varmix_hall_uploads_total{outcome=\"") + o + "\"}"], "0") << o;
    EXPECT_EQ(types["varmix_hall_uploads_total"], "counter");

    // Each outcome counted as many times as its place in the list, 1 to 7.
    for (int o = 0; o < hall::uploadOutcomes; ++o)
        for (int n = 0; n <= o; ++n) m.countUpload(static_cast<hall::UploadOutcome>(o));
    types.clear();
    s = samples(m.exposition(hall::QueueState{}), types);
    for (int o = 0; o < hall::uploadOutcomes; ++o)
        EXPECT_EQ(s[std::string("varmix_hall_uploads_total{outcome=\"") + outcomes[o] + "\"}"], std::to_string(o + 1))
            << outcomes[o];
}

TEST(Metrics, OutcomeOfAnUploadsAnswer) {
    const std::pair<int, std::optional<hall::UploadOutcome>> cases[] = {{201, hall::UploadOutcome::accepted},
                                                                        {400, hall::UploadOutcome::refused},
                                                                        {409, hall::UploadOutcome::duplicate},
                                                                        {413, hall::UploadOutcome::tooLarge},
                                                                        {429, hall::UploadOutcome::rateLimited},
                                                                        {202, std::nullopt},
                                                                        {500, std::nullopt},
                                                                        {503, std::nullopt}};
    for (const auto& [status, outcome] : cases) EXPECT_EQ(hall::outcomeOfStatus(status), outcome) << status;
}

TEST(Metrics, HistogramBucketsAreCumulativeAndCountIsTheirWhole) {
    hall::Metrics m;
    // Seconds of each replay, and the buckets (by upper bound) it falls in first.
    const std::pair<std::chrono::microseconds, const char*> replays[] = {
        {10ms, "0.025"}, {25ms, "0.025"}, {26ms, "0.05"}, {300ms, "0.5"}, {9s, "10"}, {45s, "+Inf"}};
    for (const auto& [took, bucket] : replays) m.observeVerification(took);
    std::map<std::string, std::string> types;
    auto s = samples(m.exposition(hall::QueueState{}), types);
    EXPECT_EQ(types["varmix_hall_verification_seconds"], "histogram");
    const std::pair<const char*, const char*> cumulative[] = {
        {"0.025", "2"}, {"0.05", "3"}, {"0.1", "3"}, {"0.25", "3"}, {"0.5", "4"}, {"1", "4"},
        {"2.5", "4"},   {"5", "4"},    {"10", "5"},  {"30", "5"},   {"+Inf", "6"}};
    for (const auto& [le, n] : cumulative)
        EXPECT_EQ(s[std::string("varmix_hall_verification_seconds_bucket{le=\"") + le + "\"}"], n) << le;
    EXPECT_EQ(s["varmix_hall_verification_seconds_count"], "6");
    EXPECT_DOUBLE_EQ(std::stod(s["varmix_hall_verification_seconds_sum"]), 0.010 + 0.025 + 0.026 + 0.3 + 9 + 45);
}

TEST(Metrics, QueueDatabaseAndAnswers) {
    hall::Metrics m;
    m.countDatabaseError();
    m.countDatabaseError();
    for (const int status : {200, 200, 404, 429, 99, 600}) m.countResponse(status);
    m.countDroppedLogLine();
    std::map<std::string, std::string> types;
    auto s = samples(m.exposition(hall::QueueState{3, 12.5}), types);
    EXPECT_EQ(s["varmix_hall_database_up"], "1");
    EXPECT_EQ(s["varmix_hall_queue_pending"], "3");
    EXPECT_EQ(s["varmix_hall_queue_oldest_pending_seconds"], "12.5");
    EXPECT_EQ(types["varmix_hall_queue_pending"], "gauge");
    EXPECT_EQ(s["varmix_hall_database_errors_total"], "2");
    EXPECT_EQ(s["varmix_hall_http_requests_total{code=\"200\"}"], "2");
    EXPECT_EQ(s["varmix_hall_http_requests_total{code=\"404\"}"], "1");
    EXPECT_EQ(s["varmix_hall_http_requests_total{code=\"429\"}"], "1");
    EXPECT_EQ(s.count("varmix_hall_http_requests_total{code=\"99\"}") +
                  s.count("varmix_hall_http_requests_total{code=\"600\"}"),
              0U)
        << "no code outside 100 to 599";
    EXPECT_EQ(s["varmix_hall_log_lines_dropped_total"], "1");

    // A database that did not answer: no gauges of it, and down.
    types.clear();
    s = samples(m.exposition(std::nullopt), types);
    EXPECT_EQ(s["varmix_hall_database_up"], "0");
    EXPECT_EQ(s.count("varmix_hall_queue_pending") + s.count("varmix_hall_queue_oldest_pending_seconds"), 0U);
}

TEST(Log, RequestLineInBothForms) {
    const hall::RequestLine line{"127.0.0.1", "GET", "/x\x1b[2J\r\nforged 200\xc2\x9b", 404, 40, 3, ""};
    const std::string plain = hall::requestText(line, hall::LogForm::plain, "2026-12-18T15:32:27Z");
    EXPECT_EQ(plain, "2026-12-18T15:32:27Z 127.0.0.1 GET /x%1B[2J%0D%0Aforged%20200%C2%9B 404 40 3ms");
    EXPECT_EQ(hall::requestText(line, hall::LogForm::plain, ""), plain.substr(21)) << "no time: the journal's";
    const std::string json = hall::requestText(line, hall::LogForm::json, "2026-12-18T15:32:27Z");
    EXPECT_EQ(json.find_first_of("\n\r\x1b"), std::string::npos) << json;
    const nlohmann::json j = nlohmann::json::parse(json);
    EXPECT_EQ(j, (nlohmann::json{{"time", "2026-12-18T15:32:27Z"},
                                 {"client", "127.0.0.1"},
                                 {"method", "GET"},
                                 {"path", "/x%1B[2J%0D%0Aforged%20200%C2%9B"},
                                 {"status", 404},
                                 {"bytes", 40},
                                 {"ms", 3}}));
    EXPECT_FALSE(nlohmann::json::parse(hall::requestText(line, hall::LogForm::json, "")).contains("time"));
}

TEST(Log, VerdictLineInBothForms) {
    const std::string sha(64, 'a');
    struct Case {
        hall::VerdictLine line;
        const char* plain;
    };
    const Case cases[] = {
        {{sha, 7, 3, "Ada", true, 307125, 51, "the replay matches"},
         "verified aaaa submission=7 entry=3 name=Ada accepted score=307125 cpu=51ms: the replay matches"},
        {{sha, 8, 0, "Eve \u00e9\x1b", false, 0, 12, "the recording is damaged\x1b[2J at byte 9"},
         "verified aaaa submission=8 entry=- name=Eve%20%C3%A9%1B refused score=0 cpu=12ms: the recording is "
         "damaged?[2J at byte 9"},
    };
    for (const Case& c : cases) {
        std::string want = c.plain;
        want.replace(want.find("aaaa"), 4, sha);
        EXPECT_EQ(hall::verdictText(c.line, hall::LogForm::plain, ""), want);
        const std::string json = hall::verdictText(c.line, hall::LogForm::json, "T");
        for (const char ch : json) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << "ASCII alone: " << json;
        const nlohmann::json j = nlohmann::json::parse(json);
        EXPECT_EQ(j["time"], "T");
        EXPECT_EQ(j["submission"], c.line.submission);
        EXPECT_EQ(j["name"], c.line.name) << "the name as sent, escaped";
        EXPECT_EQ(j["entry"], c.line.entry ? nlohmann::json(c.line.entry) : nlohmann::json(nullptr));
        EXPECT_EQ(j["verdict"], c.line.accepted ? "accepted" : "refused");
        EXPECT_EQ(j["score"], c.line.score);
        EXPECT_EQ(j["cpu_ms"], c.line.cpuMilliseconds);
        EXPECT_EQ(j["sha256"], sha);
        EXPECT_EQ(j["words"].get<std::string>().find('\x1b'), std::string::npos);
    }
}

TEST(Log, MessageLineInBothForms) {
    EXPECT_EQ(hall::messageText("stopping", hall::LogForm::plain, "T"), "T varmix-hall: stopping");
    EXPECT_EQ(hall::messageText("lost\nline", hall::LogForm::plain, ""), "varmix-hall: lost?line");
    EXPECT_EQ(nlohmann::json::parse(hall::messageText("stopping", hall::LogForm::json, "T")),
              (nlohmann::json{{"time", "T"}, {"message", "stopping"}}));
}

// JOURNAL_STREAM names the journal only where its device and inode are the
// file's: a child whose standard error was sent elsewhere inherits the
// variable, not the stream.
TEST(Log, JournalOnlyWhereTheStreamIsTheFilesOwn) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    struct stat info {};
    ASSERT_EQ(::fstat(ends[1], &info), 0);
    const std::string own = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    const std::pair<std::string, bool> cases[] = {
        {own, true},
        {std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino + 1), false},
        {"8:1234", false},
        {own + "x", false},
        {":" + std::to_string(info.st_ino), false},
        {"", false}};
    for (const auto& [value, journal] : cases)
        EXPECT_EQ(hall::isJournalStream(value.c_str(), ends[1]), journal) << value;
    EXPECT_FALSE(hall::isJournalStream(nullptr, ends[1])) << "unset";
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
