// Node graph database: the cost of one creation call (each opens its own connection and
// commits on its own) and of loading the whole graph the way the node editor does, set
// against the sqlite3 command-line tool running the same join as JSON in the same run.
//
//   bench_node_graph [node counts...]     (default: 100 1000 10000)

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/sqlite.hpp"
#include "project/node_function_utils.hpp"
#include "project/nodes_db.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrafin::project;
using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs a program with its output thrown away; returns whether it exited 0.
bool run_quietly(const std::vector<std::string>& argv) {
  pid_t child = fork();
  if (child == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A project whose graph is a root with `count` nodes below it, written in one transaction.
void fill_graph(const std::string& folder, int count) {
  if (!initialize_db(folder).ok()) std::exit(1);
  auto db = kestrafin::sqlite::Connection::open(project_db_path(folder));
  kestrafin::sqlite::Transaction transaction(db);
  for (int i = 1; i <= count; ++i) {
    FunctionNodes function;
    function.node_id = std::to_string(i);
    function.label = i == 1 ? "Root" : "step " + std::to_string(i);
    function.file_path = "pages > login > fn" + std::to_string(i % 50);
    function.status = "1";
    function.function_arguments = kestrafin::Json::parse(R"([{"name":"user","value":"alice"}])");
    insert_function_node(db, function);
    TestStepNodes step;
    step.parent_id = i == 1 ? "0" : std::to_string((i - 1) / 3 + 1);
    step.function_node_id = function.node_id;
    insert_test_step_node(db, step);
  }
  transaction.commit();
}

void measure(int count) {
  char pattern[] = "/tmp/kestrafin-bench-XXXXXX";
  if (!mkdtemp(pattern)) std::exit(1);
  const std::string folder = pattern;
  fill_graph(folder, count);

  constexpr int creations = 50;
  auto start = Clock::now();
  for (int i = 0; i < creations; ++i) {
    auto id = create_functions(folder, "new" + std::to_string(i), "");
    if (!id.ok() || !create_nodes(folder, "new" + std::to_string(i), "1").ok()) std::exit(1);
  }
  const double per_creation = milliseconds_since(start) / creations;

  constexpr int loads = 5;
  double nodes_time = 0;
  double edges_time = 0;
  for (int i = 0; i < loads; ++i) {
    start = Clock::now();
    auto nodes = initial_nodes(folder);
    nodes_time += milliseconds_since(start);
    start = Clock::now();
    auto edges = initial_edges(folder);
    edges_time += milliseconds_since(start);
    if (!nodes.ok() || !edges.ok()) std::exit(1);
  }
  const double per_load = (nodes_time + edges_time) / loads;

  const std::string join =
      "SELECT fn.*, tsn.* FROM function_nodes fn INNER JOIN test_step_nodes tsn ON fn.node_id = tsn.function_node_id;"
      "SELECT * FROM test_step_nodes;";
  start = Clock::now();
  for (int i = 0; i < loads; ++i) {
    if (!run_quietly({"sqlite3", "-json", project_db_path(folder), join})) std::exit(1);
  }
  const double peer_load = milliseconds_since(start) / loads;

  std::printf(
      "%7d nodes | create_functions+create_nodes %7.2f ms | graph load %8.2f ms (nodes %.2f, edges %.2f) | sqlite3 "
      "-json %8.2f ms | "
      "ratio %.2f\n",
      count, per_creation, per_load, nodes_time / loads, edges_time / loads, peer_load, per_load / peer_load);
  fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {100, 1000, 10000};
  for (int count : counts) measure(count);
  return 0;
}
