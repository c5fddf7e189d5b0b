#pragma once

#include "services/SqlDatabase.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qm::server {

// A PostgreSQL database reached through libpq, shared by every server started on it. Requests
// borrow one of at most `connections` connections; a connection that broke is dropped and a new
// one made for the next request, so the server recovers by itself once the database is back.
// Conflicts between transactions (serialisation failures, deadlocks) are tried again a few times.
class PostgresDatabase : public SqlDatabase {
public:
    // Connects once to check the address; throws DatabaseUnavailable when it cannot.
    PostgresDatabase(std::string uri, int connections);
    ~PostgresDatabase() override;
    PostgresDatabase(const PostgresDatabase&) = delete;
    PostgresDatabase& operator=(const PostgresDatabase&) = delete;

    Dialect Kind() const override { return Dialect::Postgres; }
    void InTransaction(const std::function<void(SqlSession&)>& work) override;
    void InSession(const std::function<void(SqlSession&)>& work) override;
    bool Answers() override;
    std::string Describe() const override { return described_; }

private:
    class Connection;
    class Lease;

    std::unique_ptr<Connection> Borrow();
    void GiveBack(std::unique_ptr<Connection> connection);

    const std::string uri_;
    const std::string described_; // the address without its password
    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t lent_ = 0;
};

// The address without a password ("postgresql://user:secret@host/db" -> "postgresql://user@host/db").
std::string WithoutPassword(const std::string& uri);

} // namespace qm::server
