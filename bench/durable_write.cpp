// The median time of a bare durable write (open, insert, commit, close).  Usage: durable_write <folder>
#include <algorithm>
#include <fstream>
#include <iostream>

#include "base/time.h"
#include "db/connection.h"

int main(int, char** arguments) {
  using namespace pos;
  const auto file = std::filesystem::path(arguments[1]) / "durable-write.sqlite3";
  std::ofstream{file};  // an empty file, which SQLite makes a database; connections open only what exists
  auto idle = db::open_connection(file);  // keeps the write-ahead log open, as the program does
  idle.execute("CREATE TABLE notes(text TEXT)");
  std::vector<double> times;
  for (int run = 0; run < 201; ++run) {
    const Stopwatch started;
    db::open_connection(file).run("INSERT INTO notes VALUES('one line of text')");
    times.push_back(std::chrono::duration<double, std::milli>(started.elapsed()).count());
  }
  std::ranges::sort(times);
  std::cout << times[times.size() / 2];
}
