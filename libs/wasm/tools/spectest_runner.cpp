#include "spectest_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "hy/wasm/module.h"
#include "hy/wasm/runtime.h"

namespace hy::wasm::spectest {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Runs a converter with a time limit; true when it exited with status 0.
bool run_bounded(const std::vector<std::string>& argv, int timeout_seconds, std::string& why) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    why = "fork failed";
    return false;
  }
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int status = 0;
  for (;;) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) {
      why = "waitpid failed";
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      why = argv[0] + " timed out";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    why = argv[0] + " could not be run (set HY_WAST2JSON to its path)";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = argv[0] + " failed";
    return false;
  }
  return true;
}

std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ValType type_of(const std::string& t) {
  if (t == "i32") return ValType::I32;
  if (t == "i64") return ValType::I64;
  if (t == "f32") return ValType::F32;
  if (t == "f64") return ValType::F64;
  if (t == "externref") return ValType::ExternRef;
  if (t == "funcref") return ValType::FuncRef;
  return ValType::V128;
}

// Host references in scripts are small integers; 0 is our null, so they are
// shifted by one.
Value parse_value(const json& j) {
  const ValType t = type_of(j.at("type").get<std::string>());
  const std::string v = j.value("value", "null");
  if (is_ref(t)) return Value{t, v == "null" ? 0 : std::stoull(v) + 1};
  return Value{t, std::stoull(v)};
}

bool value_matches(const json& expected, const Value& got) {
  const ValType t = type_of(expected.at("type").get<std::string>());
  if (t != got.type) return false;
  const std::string v = expected.value("value", "");
  if (t == ValType::F32 || t == ValType::F64) {
    const bool f32 = t == ValType::F32;
    const uint64_t exp_mask = f32 ? 0x7F800000ull : 0x7FF0000000000000ull;
    const uint64_t quiet = f32 ? 0x00400000ull : 0x0008000000000000ull;
    const uint64_t bits = f32 ? (got.bits & 0xFFFFFFFFull) : got.bits;
    const uint64_t abs = bits & (f32 ? 0x7FFFFFFFull : 0x7FFFFFFFFFFFFFFFull);
    if (v == "nan:canonical") return abs == (exp_mask | quiet);
    if (v == "nan:arithmetic") return (abs & (exp_mask | quiet)) == (exp_mask | quiet);
    return bits == std::stoull(v);
  }
  if (t == ValType::I32) return (got.bits & 0xFFFFFFFFull) == std::stoull(v);
  if (t == ValType::I64) return got.bits == std::stoull(v);
  if (t == ValType::FuncRef) return v == "null" ? got.bits == 0 : (v.empty() ? true : got.bits != 0);
  if (t == ValType::ExternRef) return v == "null" ? got.bits == 0 : got.bits == std::stoull(v) + 1;
  return false;
}

std::string describe(const Value& v) {
  return std::string(val_type_name(v.type)) + ":" + std::to_string(v.bits);
}

class ScriptRunner {
 public:
  ScriptRunner(const fs::path& dir, const Options& options, std::ostream& log, const std::string& name)
      : dir_(dir), options_(options), log_(log), name_(name) {
    add_spectest_module();
  }

  Totals run(const json& script) {
    for (const json& cmd : script.at("commands")) command(cmd);
    return totals_;
  }

 private:
  void pass() { ++totals_.passed; }
  void fail(const json& cmd, const std::string& why) {
    ++totals_.failed;
    log_ << "  FAIL " << name_ << ":" << cmd.value("line", 0) << " " << cmd.value("type", "") << ": " << why << "\n";
  }

  void add_spectest_module() {
    auto print = [](Caller&, std::span<const Value>, std::span<Value>) -> Result<void> { return {}; };
    const std::pair<const char*, std::vector<ValType>> prints[] = {
        {"print", {}},
        {"print_i32", {ValType::I32}},
        {"print_i64", {ValType::I64}},
        {"print_f32", {ValType::F32}},
        {"print_f64", {ValType::F64}},
        {"print_i32_f32", {ValType::I32, ValType::F32}},
        {"print_f64_f64", {ValType::F64, ValType::F64}},
    };
    for (const auto& [n, params] : prints) linker_.define_func("spectest", n, FuncType{params, {}}, print);
    linker_.define("spectest", "global_i32", store_.add_global({ValType::I32, false}, 666));
    linker_.define("spectest", "global_i64", store_.add_global({ValType::I64, false}, 666));
    linker_.define("spectest", "global_f32", store_.add_global({ValType::F32, false}, Value::f32(666.6f).bits));
    linker_.define("spectest", "global_f64", store_.add_global({ValType::F64, false}, Value::f64(666.6).bits));
    auto table = store_.add_table(TableType{ValType::FuncRef, Limits{10, true, 20}});
    if (table) linker_.define("spectest", "table", *table);
    auto memory = store_.add_memory(MemoryType{Limits{1, true, 2}});
    if (memory) linker_.define("spectest", "memory", *memory);
  }

  Result<std::shared_ptr<const Module>> load(const json& cmd) {
    const auto bytes = read_file(dir_ / cmd.at("filename").get<std::string>());
    return compile(bytes);
  }

  bool is_text(const json& cmd) const { return cmd.value("module_type", "binary") == "text"; }

  void command(const json& cmd) {
    const std::string type = cmd.at("type").get<std::string>();
    if (type == "module") {
      auto m = load(cmd);
      if (!m) {
        current_ = nullptr;
        return fail(cmd, "module did not compile: " + m.error().full_text());
      }
      auto inst = linker_.instantiate(store_, *m);
      if (!inst) {
        current_ = nullptr;
        return fail(cmd, "module did not instantiate: " + inst.error().full_text());
      }
      current_ = *inst;
      if (cmd.contains("name")) named_[cmd["name"].get<std::string>()] = current_;
    } else if (type == "register") {
      Instance* inst = target(cmd);
      if (!inst) return fail(cmd, "nothing to register");
      linker_.define_instance(cmd.at("as").get<std::string>(), *inst);
    } else if (type == "action") {
      auto r = act(cmd.at("action"));
      if (!r) return fail(cmd, r.error().full_text());
    } else if (type == "assert_return") {
      auto r = act(cmd.at("action"));
      if (!r) return fail(cmd, "unexpected failure: " + r.error().full_text());
      const json& expected = cmd.at("expected");
      if (expected.size() != r->size()) return fail(cmd, "wrong number of results");
      for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].contains("either")) {
          bool any = false;
          for (const json& alt : expected[i]["either"]) any = any || value_matches(alt, (*r)[i]);
          if (!any) return fail(cmd, "result " + std::to_string(i) + " is " + describe((*r)[i]));
        } else if (!value_matches(expected[i], (*r)[i])) {
          return fail(cmd, "result " + std::to_string(i) + " is " + describe((*r)[i]) + ", expected " +
                               expected[i].value("value", "?"));
        }
      }
      pass();
    } else if (type == "assert_trap" || type == "assert_exhaustion") {
      auto r = act(cmd.at("action"));
      if (r) return fail(cmd, "expected a trap");
      if (r.error().kind != ErrorKind::Trap) return fail(cmd, "not a trap: " + r.error().full_text());
      check_message(cmd, r.error().message);
    } else if (type == "assert_invalid" || type == "assert_malformed") {
      if (is_text(cmd)) {
        ++totals_.skipped;
        return;
      }
      auto m = load(cmd);
      if (m) return fail(cmd, "module was accepted; expected \"" + cmd.value("text", "") + "\"");
      pass();
    } else if (type == "assert_unlinkable" || type == "assert_uninstantiable") {
      auto m = load(cmd);
      if (!m) return fail(cmd, "module did not compile: " + m.error().full_text());
      auto inst = linker_.instantiate(store_, *m);
      if (inst) return fail(cmd, "module was instantiated; expected \"" + cmd.value("text", "") + "\"");
      const bool want_trap = type == "assert_uninstantiable";
      if (want_trap != (inst.error().kind == ErrorKind::Trap))
        return fail(cmd, "wrong kind of failure: " + inst.error().full_text());
      pass();
    } else {
      ++totals_.skipped;
    }
  }

  void check_message(const json& cmd, const std::string& got) {
    const std::string want = cmd.value("text", "");
    if (got.rfind(want, 0) == 0 || want.rfind(got, 0) == 0) return pass();
    fail(cmd, "trap \"" + got + "\", expected \"" + want + "\"");
  }

  Instance* target(const json& j) {
    if (j.contains("module") || j.contains("name")) {
      const std::string n = j.contains("module") ? j["module"].get<std::string>() : j["name"].get<std::string>();
      auto it = named_.find(n);
      return it == named_.end() ? nullptr : it->second;
    }
    return current_;
  }

  Result<std::vector<Value>> act(const json& action) {
    Instance* inst = target(action);
    if (!inst) return make_error(ErrorKind::Host, "no module to act on");
    const std::string field = action.at("field").get<std::string>();
    const std::string kind = action.at("type").get<std::string>();
    if (kind == "get") {
      GlobalInst* g = inst->global(field);
      if (!g) return make_error(ErrorKind::Host, "no global " + field);
      return std::vector<Value>{g->get()};
    }
    std::vector<Value> args;
    for (const json& a : action.value("args", json::array())) args.push_back(parse_value(a));
    return inst->call(field, args);
  }

  fs::path dir_;
  const Options& options_;
  std::ostream& log_;
  std::string name_;
  Store store_;
  Linker linker_;
  Instance* current_ = nullptr;
  std::map<std::string, Instance*> named_;
  Totals totals_;
};

}  // namespace

Totals run_wast(const fs::path& wast, const fs::path& work_dir, const Options& options, std::ostream& log) {
  const fs::path json_path = work_dir / (wast.stem().string() + ".json");
  std::string why;
  if (!run_bounded({options.wast2json, "--enable-extended-const", wast.string(), "-o", json_path.string()},
                   options.timeout_seconds, why)) {
    log << "  FAIL " << wast.filename().string() << ": " << why << "\n";
    return Totals{0, 1, 0};
  }
  json script;
  try {
    std::ifstream in(json_path);
    script = json::parse(in);
  } catch (const std::exception& e) {
    log << "  FAIL " << wast.filename().string() << ": unreadable script: " << e.what() << "\n";
    return Totals{0, 1, 0};
  }
  ScriptRunner runner(work_dir, options, log, wast.filename().string());
  try {
    return runner.run(script);
  } catch (const std::exception& e) {
    log << "  FAIL " << wast.filename().string() << ": malformed script: " << e.what() << "\n";
    return Totals{0, 1, 0};
  }
}

}  // namespace hy::wasm::spectest
