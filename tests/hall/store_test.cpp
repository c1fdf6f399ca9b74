// The store's schema: made at its newest version, kept there when opened
// again, and a store of a newer schema than the program knows is refused
// rather than written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "hall/store.h"
#include "tests/support/tempfolder.h"

namespace {

TEST(Store, MigratesAtOpenAndRefusesANewerSchema) {
    TempFolder folder;
    int newest = 0;
    {
        hall::Store store("data/hall.sqlite");
        newest = store.schemaVersion();
        EXPECT_GE(newest, 2);
    }
    {
        hall::Store again("data/hall.sqlite");
        EXPECT_EQ(again.schemaVersion(), newest);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open("data/hall.sqlite", &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(newest + 1)).c_str(), nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    try {
        hall::Store newer("data/hall.sqlite");
        FAIL() << "a newer schema was opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("newer schema"), std::string::npos) << e.what();
    }
}

}  // namespace
