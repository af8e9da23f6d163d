#include "app/status/database_address.h"

#include <gtest/gtest.h>

namespace quellary::status {
namespace {

TEST(DatabaseAddress, TellsPostgresFromAFileAndNamesItWithoutItsPassword)
{
    struct Case {
        std::string database;
        bool postgres;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"/var/lib/quellary-status/history.sqlite", false, "/var/lib/quellary-status/history.sqlite"},
        {"history.sqlite", false, "history.sqlite"},
        {"postgres.db", false, "postgres.db"},
        {"./host=x.sqlite", false, "./host=x.sqlite"},
        {"a file=with an equals sign", false, "a file=with an equals sign"},
        {"postgresql:///quellary?host=/run/postgresql", true, "postgresql:///quellary?host=/run/postgresql"},
        {"postgres://quellary@db.example/quellary", true, "postgres://quellary@db.example/quellary"},
        {"postgresql://quellary:s3cr%40t@db.example:5433/quellary?sslmode=require", true,
         "postgresql://quellary@db.example:5433/quellary?sslmode=require"},
        {"postgresql://quellary:pw@h1:5432,h2:5433/q", true, "postgresql://quellary@h1:5432,h2:5433/q"},
        {"postgresql://db.example/q?password=s3cret&application_name=x", true,
         "postgresql://db.example/q?application_name=x"},
        {"postgresql://db.example/q?passw%6Frd=s3cret", true, "postgresql://db.example/q"},
        {"host=/run/postgresql dbname=quellary", true, "host=/run/postgresql dbname=quellary"},
        {"host=db.example password='s3 cret' dbname=quellary", true, "dbname=quellary host=db.example"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPostgresAddress(c.database), c.postgres) << c.database;
        const std::string shown = databaseForPeople(c.database);
        if (c.postgres && shown.find("dbname=") != std::string::npos) {
            // Keyword/value strings come back in libpq's order of keywords; each is there.
            for (const std::string word : {"dbname=quellary", "host="})
                EXPECT_NE(shown.find(word), std::string::npos) << shown;
        } else {
            EXPECT_EQ(shown, c.shown) << c.database;
        }
        for (const std::string secret : {"s3cr", "pw@", "s3 cret"})
            EXPECT_EQ(shown.find(secret), std::string::npos) << shown;
    }
}

TEST(DatabaseAddress, AnErrorNeverSaysThePassword)
{
    EXPECT_EQ(withoutPassword("postgresql://quellary:s3cr%40t@db/q", "bad token \"s3cr%40t\" and s3cr@t"),
              "bad token \"(password)\" and (password)");
    EXPECT_EQ(withoutPassword("host=db password=hunter2", "hunter2 was refused"), "(password) was refused");
    EXPECT_EQ(withoutPassword("history.sqlite", "disk full"), "disk full");
}

} // namespace
} // namespace quellary::status
