// Session names: the checks a name must pass before it becomes a path
// component, the guard for a new session, random free names, and the layout
// a dead session is resurrected from.
#include <array>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "log.hpp"
#include "sessions.hpp"
#include "text_util.hpp"

namespace korrin::sessions {

namespace {

constexpr std::array<const char*, 65> ADJECTIVES = {
    "adamant",     "adept",       "adventurous", "arcadian",   "auspicious", "awesome",    "blossoming",
    "brave",       "charming",    "chatty",      "circular",   "considerate", "cubic",     "curious",
    "delighted",   "didactic",    "diligent",    "effulgent",  "erudite",    "excellent",  "exquisite",
    "fabulous",    "fascinating", "friendly",    "glowing",    "gracious",   "gregarious", "hopeful",
    "implacable",  "inventive",   "joyous",      "judicious",  "jumping",    "kind",       "likable",
    "loyal",       "lucky",       "marvellous",  "mellifluous", "nautical",  "oblong",     "outstanding",
    "polished",    "polite",      "profound",    "quadratic",  "quiet",      "rectangular", "remarkable",
    "rusty",       "sensible",    "sincere",     "sparkling",  "splendid",   "stellar",    "tenacious",
    "tremendous",  "triangular",  "undulating",  "unflappable", "unique",    "verdant",    "vitreous",
    "wise",        "zippy"};

constexpr std::array<const char*, 65> NOUNS = {
    "aardvark",   "accordion",  "apple",       "apricot",     "bee",        "brachiosaur", "cactus",
    "capsicum",   "clarinet",   "cowbell",     "crab",        "cuckoo",     "cymbal",      "diplodocus",
    "donkey",     "drum",       "duck",        "echidna",     "elephant",   "foxglove",    "galaxy",
    "glockenspiel", "goose",    "hill",        "horse",       "iguanadon",  "jellyfish",   "kangaroo",
    "lake",       "lemon",      "lemur",       "magpie",      "megalodon",  "mountain",    "mouse",
    "muskrat",    "newt",       "oboe",        "ocelot",      "orange",     "panda",       "peach",
    "pepper",     "petunia",    "pheasant",    "piano",       "pigeon",     "platypus",    "quasar",
    "rhinoceros", "river",      "rustacean",   "salamander",  "sitar",      "stegosaurus", "tambourine",
    "tiger",      "tomato",     "triceratops", "ukulele",     "viola",      "weasel",      "xylophone",
    "yak",        "zebra"};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

Result<void, std::string> validate_session_name(std::string_view name) {
    if (std::all_of(name.begin(), name.end(), is_blank)) {
        return Err(std::string("Session name cannot be empty. Please provide a specific session name."));
    }
    if (name == "." || name == "..") return Err("Invalid session name: \"" + std::string(name) + "\".");
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
        return Err(std::string("Session name cannot contain path separators."));
    }
    if (name.size() >= 2 && ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) &&
        name[1] == ':') {
        return Err(std::string("Session name cannot contain a Windows drive prefix."));
    }
    // The name becomes a file name; a NUL byte would silently cut it short.
    if (name.find('\0') != std::string_view::npos) return Err(std::string("Session name cannot contain a NUL byte."));
    return {};
}

CliOutcome assert_session_ne_outcome(std::string_view name, const SessionFolders& folders) {
    if (auto ok = validate_session_name(name); !ok) return {"", ok.error() + "\n", 1};
    auto exists = session_exists(name, folders);
    if (!exists) {
        auto kind = io_kind(exists.error());
        return {"", std::string("Error occurred: ") + (kind ? io_kind_name(*kind) : "Other") + "\n", 1};
    }
    const std::string quoted = debug_quote(name);
    if (*exists) {
        return {"Session with name " + quoted +
                    " already exists. Use attach command to connect to it or specify a different name.\n",
                "", 1};
    }
    auto dead = get_resurrectable_session_names(folders);
    if (std::find(dead.begin(), dead.end(), name) != dead.end()) {
        return {"Session with name " + quoted +
                    " already exists, but is dead. Use the attach command to resurrect it or, the delete-session "
                    "command to kill it or specify a different name.\n",
                "", 1};
    }
    return {};
}

void assert_session_ne(std::string_view name) { finish(assert_session_ne_outcome(name)); }

std::optional<std::string> generate_unique_session_name(const SessionFolders& folders) {
    auto live = get_sessions(folders);
    if (!live) {
        auto kind = io_kind(live.error());
        std::cerr << "Failed to list existing sessions: Err(" << (kind ? io_kind_name(*kind) : "Other") << ")\n";
        return std::nullopt;
    }
    auto dead = get_resurrectable_session_names(folders);
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, 64);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = std::string(ADJECTIVES[pick(rng)]) + "-" + NOUNS[pick(rng)];
        if ((folders.sock_dir / name).native().size() > MAX_SESSION_SOCKET_PATH) continue;
        if (std::any_of(live->begin(), live->end(), [&](const SessionEntry& e) { return e.name == name; })) continue;
        if (std::find(dead.begin(), dead.end(), name) != dead.end()) continue;
        return name;
    }
    return std::nullopt;
}

fs::path session_layout_file(const SessionFolders& folders, std::string_view name) {
    return folders.session_info_cache_dir / std::string(name) / "session-layout.kdl";
}

Result<std::optional<Layout>, std::string> resurrection_layout(std::string_view name, const SessionFolders& folders) {
    if (!validate_session_name(name)) return std::optional<Layout>{};
    fs::path path = session_layout_file(folders, name);
    // Only a regular file of sensible size is read: a FIFO or device placed
    // there must not hang or flood the caller.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || ec) return std::optional<Layout>{};
    if (const auto size = fs::file_size(path, ec); ec || size > MAX_RESURRECTION_LAYOUT_BYTES) {
        if (ec) return std::optional<Layout>{};
        std::string msg = "Failed to parse resurrection layout file " + path.string() + ": the file is too large";
        log_at(LogLevel::Error, "korrin_utils::sessions", msg);
        return Err(msg + ".");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::optional<Layout>{};
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::optional<Layout>{};
    auto layout = Layout::from_kdl(text.str(), path.string(), std::nullopt, std::nullopt);
    if (!layout) {
        std::string msg = "Failed to parse resurrection layout file " + path.string() + ": " + layout.error().message();
        log_at(LogLevel::Error, "korrin_utils::sessions", msg);
        return Err(msg + ".");
    }
    return std::optional<Layout>(std::move(*layout));
}

}  // namespace korrin::sessions
