#include "skills/bridge.hpp"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <filesystem>

#include <platform/child_process.hpp>

#include "skills/library.hpp"

namespace hy::web::skills_bridge {

namespace fs = std::filesystem;

namespace {

void append_json_string(std::string& out, const std::string& s) { out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string serialize(const Request& r) {
    std::string out = "{\"op\":";
    append_json_string(out, r.op);
    out += ",\"name\":";
    append_json_string(out, r.name);
    if (r.text) {
        out += ",\"text\":";
        append_json_string(out, *r.text);
    }
    if (r.revision) {
        out += ",\"revision\":";
        append_json_string(out, *r.revision);
    }
    return out + "}";
}

std::string sha256(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char* HEX = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out.push_back(HEX[b >> 4]);
        out.push_back(HEX[b & 15]);
    }
    return out;
}

std::variant<Json, BridgeError> response(std::string_view bytes, bool exit_ok) {
    auto doc = Json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return BridgeError::Unavailable;
    auto ok = doc.find("ok");
    if (ok == doc.end() || !ok->is_boolean()) return BridgeError::Unavailable;
    if (ok->get<bool>()) return exit_ok ? std::variant<Json, BridgeError>(doc) : BridgeError::Unavailable;
    auto code = doc.find("code");
    if (code == doc.end() || !code->is_string()) return BridgeError::Unavailable;
    if (*code == "conflict") return BridgeError::Conflict;
    if (*code == "invalid" || *code == "not_found") return BridgeError::Invalid;
    return BridgeError::Unavailable;
}

std::variant<Json, BridgeError> invoke(const Request& request, const platform::EnvLookup& env) {
    std::string body = serialize(request);
    if (body.size() > REQUEST_MAX) return BridgeError::Invalid;
    bool save = request.op == "save";
    auto root_text = env("HALCYRA_RUNTIME_ROOT");
    if (!root_text || root_text->empty() || root_text->front() != '/') return BridgeError::Unavailable;
    std::error_code ec;
    fs::path root = fs::canonical(*root_text, ec);
    if (ec) return BridgeError::Unavailable;
    fs::path interpreter = root / "bin" / "python3";
    struct stat st {};
    if (::stat(interpreter.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & 0111)) return BridgeError::Unavailable;
    fs::path real = fs::canonical(interpreter, ec);
    if (ec || !skills::path_inside(real, root)) return BridgeError::Unavailable;

    platform::ChildSpec invocation;
    invocation.program = interpreter.string();
    invocation.args = {"-I", "-B", "-c", BOOTSTRAP};
    auto environment = platform::current_environment();
    environment.erase("PYTHONPATH");
    environment.erase("PYTHONHOME");
    environment["HALCYRA_RUNTIME_ROOT"] = root.string();
    invocation.environment = std::move(environment);
    invocation.stdin_data = std::move(body);
    invocation.timeout = std::chrono::seconds(30);
    invocation.label = "skills bridge";
    invocation.stdout_limit = REPLY_MAX + 1;
    invocation.stderr_limit = 1;  // never read
    invocation.keep = platform::OutputKeep::Oldest;
    invocation.kill_grace = std::chrono::milliseconds(0);
    auto ran = platform::run_bounded(invocation);
    if (!ran) return BridgeError::Unavailable;
    BridgeError unknown = save ? BridgeError::Unconfirmed : BridgeError::Unavailable;
    if (ran->timed_out || ran->stdout_bytes.size() > REPLY_MAX) return unknown;
    auto r = response(ran->stdout_bytes, ran->clean && ran->termination_status == 0);
    if (save && std::holds_alternative<BridgeError>(r) && std::get<BridgeError>(r) == BridgeError::Unavailable)
        return BridgeError::Unconfirmed;
    return r;
}

const char* const BOOTSTRAP = R"PY(import hashlib, importlib.util, json, os, sys
_out = sys.stdout
sys.stdout = open(os.devnull, "w")
def _finish(result):
    _out.write(json.dumps(result, separators=(",", ":"), ensure_ascii=False) + "\n")
    _out.flush()
    sys.exit(0)
def _fail(code):
    _finish({"ok": False, "code": code})
class _Refused(Exception):
    code = "unavailable"
def _main():
    root = os.environ.get("HALCYRA_RUNTIME_ROOT", "")
    if not root or not os.path.isabs(root):
        raise _Refused()
    root = os.path.realpath(root, strict=True)
    name = os.path.basename(root)
    with open(os.path.join(root, "runtime-manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    hashes = manifest.get("hashes")
    if manifest.get("schema") != "halcyra.runtime-generation.v2" or manifest.get("version") != name or not isinstance(hashes, dict):
        raise _Refused()
    for rel in ("scripts/brasswick_install.py", "scripts/distribution_manifest.py", "scripts/installer_brand.py"):
        path = os.path.join(root, rel)
        if os.path.islink(path) or not os.path.isfile(path) or not isinstance(hashes.get(rel), str):
            raise _Refused()
        with open(path, "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != hashes[rel]:
                raise _Refused()
    sys.path.insert(0, os.path.join(root, "scripts"))
    invocation = importlib.util.spec_from_file_location("_hy_skills_installer", os.path.join(root, "scripts", "brasswick_install.py"))
    if invocation is None or invocation.loader is None:
        raise _Refused()
    inst = importlib.util.module_from_spec(invocation)
    sys.modules["_hy_skills_installer"] = inst
    invocation.loader.exec_module(inst)
    roots = inst._runtime_install_paths()
    home = roots["runtime_home"]
    with open(os.path.join(home, "active.json"), encoding="utf-8") as f:
        active = json.load(f)
    receipt = inst._load_runtime_install_receipt(inst._runtime_receipt_path(home))
    link = os.path.join(home, "tools", "halcyra-current")
    ok = (bool(receipt)
          and receipt.get("roots") == {k: str(v) for k, v in roots.items()}
          and not inst._runtime_rescue_pending_publication_reason(receipt)
          and active.get("schema") == "halcyra.active-runtime.v1"
          and active.get("version") == name
          and active.get("runtime_root") == str(root)
          and receipt.get("version") == name
          and os.path.realpath(link) == root
          and (receipt.get("owned_symlinks") or {}).get(link) == str(root)
          and root == os.path.join(str(home), "releases", name)
          and not inst._runtime_generation_payload_errors(root))
    if not ok:
        raise _Refused()
    request = json.loads(sys.stdin.read())
    if not isinstance(request, dict) or request.get("op") not in ("read", "save"):
        _fail("invalid")
    publish = getattr(inst, "publish_local_skill", None)
    if request["op"] == "read":
        result = inst._load_local_skill_owner().read_skill(request.get("name"))
        result["writable"] = callable(publish)
        return result
    if not callable(publish):
        raise _Refused()
    return publish(request.get("name"), request.get("text"), request.get("revision"))
try:
    _finish(_main())
except (OSError, ValueError, TypeError, RuntimeError, AttributeError, ImportError, KeyError, _Refused) as e:
    code = getattr(e, "code", None)
    _fail(code if code in ("conflict", "invalid", "not_found", "unsafe", "io") else "unavailable")
)PY";

}  // namespace hy::web::skills_bridge
