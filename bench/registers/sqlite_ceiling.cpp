// The reference for the list routes: the cheapest honest list request over
// the same HTTP library, tuned as the service is (no Nagle, a worker per
// connection). Each request opens core.dll in the working directory, sets
// three pragmas, counts the live inspectors, reads a page of ten of them,
// answers them as JSON and closes the file.
//   sqlite_ceiling PORT      (then GET http://127.0.0.1:PORT/ceiling)
#include <cstdlib>
#include <string>

#include <SQLiteCpp/SQLiteCpp.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  const int port = argc > 1 ? std::atoi(argv[1]) : 8082;
  httplib::Server svr;
  svr.set_tcp_nodelay(true);
  svr.set_keep_alive_max_count(100000);
  svr.new_task_queue = [] { return new httplib::ThreadPool(96); };
  svr.Get("/ceiling", [](const httplib::Request&, httplib::Response& res) {
    try {
      SQLite::Database db("core.dll", SQLite::OPEN_READWRITE);
      db.setBusyTimeout(5000);
      db.exec("PRAGMA journal_mode=DELETE");
      db.exec("PRAGMA synchronous=NORMAL");
      db.exec("PRAGMA foreign_keys=OFF");
      const int64_t total =
          db.execAndGet("SELECT count(*) FROM inspactors WHERE deleted_at IS NULL").getInt64();
      SQLite::Statement st(db, "SELECT * FROM inspactors WHERE deleted_at IS NULL ORDER BY id LIMIT 10");
      nlohmann::json rows = nlohmann::json::array();
      while (st.executeStep()) {
        nlohmann::json row;
        for (int i = 0; i < st.getColumnCount(); ++i) {
          const auto c = st.getColumn(i);
          if (c.isInteger())
            row[c.getName()] = c.getInt64();
          else if (c.isNull())
            row[c.getName()] = nullptr;
          else
            row[c.getName()] = c.getString();
        }
        rows.push_back(std::move(row));
      }
      nlohmann::json out{{"total", total}, {"data", std::move(rows)}};
      res.set_content(out.dump(), "application/json");
    } catch (const std::exception& e) {
      res.status = 500;
      res.set_content(e.what(), "text/plain");
    }
  });
  return svr.listen("127.0.0.1", port) ? 0 : 1;
}
