// The skills page: the skill index, the open skill's SKILL.md with an
// editor that saves through /api/skills/file, and its status.
#include "app/pages.hpp"
#include "chrome/chrome.hpp"
#include "html/writer.hpp"
#include "skills/snapshot.hpp"

namespace hy::web::app {

namespace {

const char* const SKILLS_SCRIPT = R"JS(<script>(function () {
  var room = document.querySelector("[data-skills-room]");
  if (!room || room.dataset.ready) return;
  room.dataset.ready = "1";
  var search = room.querySelector("[data-skill-search]");
  if (search) search.addEventListener("input", function () {
    var q = search.value.toLowerCase();
    room.querySelectorAll("[data-skill-name]").forEach(function (el) {
      el.hidden = el.getAttribute("data-skill-name").toLowerCase().indexOf(q) < 0;
    });
  });
  var form = room.querySelector("form.editor-form");
  if (!form) return;
  var area = form.querySelector("textarea"), sha = form.querySelector("input[name=expected_sha256]");
  var rich = form.querySelector(".rich-pane"), button = room.querySelector("[data-skill-edit]");
  var status = room.querySelector("[data-save-status]"), mode = room.querySelector("[data-skill-mode]");
  var chars = room.querySelector("[data-skill-chars]"), lines = room.querySelector("[data-skill-lines]");
  var data;
  try { data = JSON.parse(document.getElementById("hy-skills-data").textContent); } catch (e) { return; }
  if (typeof data.text !== "string") return;
  // The textarea's own content loses a leading line feed and normalises
  // line ends; the embedded JSON holds the text exactly.
  area.value = data.text;
  // The value holds line feeds only; the file keeps its own line ends.
  var eol = (data.text.match(/\r\n|\r|\n/) || ["\n"])[0];
  function raw(v) { return eol === "\n" ? v : v.replace(/\n/g, eol); }
  var baseline = area.value, saving = false, editing = false;
  function stats() {
    var v = area.value;
    chars.textContent = Array.from(v).length + " chars";
    lines.textContent = (v === "" ? 0 : v.split("\n").length) + " lines";
  }
  function setMode(edit) {
    editing = edit;
    rich.hidden = edit;
    area.hidden = !edit;
    if (!edit) rich.textContent = area.value;
    if (button) { button.textContent = edit ? "Save" : "Edit"; button.dataset.editing = edit ? "1" : ""; }
    mode.textContent = edit ? "edit" : "rich";
    if (edit) area.focus();
    stats();
  }
  area.addEventListener("input", function () {
    status.textContent = area.value !== baseline ? "Unsaved changes" : "Loaded";
    stats();
  });
  window.addEventListener("beforeunload", function (e) {
    if (area.value !== baseline || saving) { e.preventDefault(); e.returnValue = ""; }
  });
  if (button) button.addEventListener("click", function () {
    if (saving) return;
    if (!editing) { setMode(true); return; }
    if (area.value === baseline) { setMode(false); return; }
    saving = true;
    button.disabled = true;
    status.textContent = "Saving\u2026";
    var body = new URLSearchParams();
    body.set("name", form.querySelector("input[name=name]").value);
    body.set("expected_sha256", sha.value);
    body.set("text", raw(area.value));
    fetch("/api/skills/file", {
      method: "POST", credentials: "same-origin", body: body.toString(),
      headers: { "Accept": "application/json", "Content-Type": "application/x-www-form-urlencoded" }
    }).then(function (r) {
      if (r.status === 409) throw new Error("conflict");
      if (!r.ok) throw new Error("failed");
      return r.json();
    }).then(function (j) {
      if (!/^[0-9a-f]{64}$/.test(j.expected_sha256 || "")) throw new Error("failed");
      sha.value = j.expected_sha256;
      baseline = area.value;
      status.textContent = "Saved";
      setMode(false);
    }).catch(function (e) {
      status.textContent = e.message === "conflict"
        ? "Skill changed since it was opened. Copy your text, reload, and apply it again."
        : "Save failed; your text is still here.";
    }).finally(function () { saving = false; button.disabled = false; });
  });
  setMode(false);
})();</script>)JS";

struct Status {
    std::string label, text;
};

Status status_of(const skills::SkillsSnapshot& s) {
    if (!s.open) return {"Select a skill", "Choose a skill from the index."};
    if (!s.read_ok)
        return {"Read failed", s.read_error.empty() ? "This skill could not be read; editing is unavailable." : s.read_error};
    std::string managed_text = s.writable ? "Save creates a local version. Agent views are checked when it is published."
                                          : "The local version publisher is unavailable in this generation.";
    if (s.managed) return {s.origin == "local" ? "Local version" : "Packaged original", managed_text};
    if (s.writable) return {"Writable", "This skill can be saved in its current location."};
    return {"Read-only", "The current location is outside the allowed writable roots or is not writable."};
}

std::string skills_page(RenderContext& ctx, const skills::SkillsSnapshot& s, const std::string& doc_title) {
    auto status = status_of(s);
    std::string title = s.open.value_or("Select a skill");
    html::Writer w;
    w.raw("<style>.skills-studio .tab[hidden]{display:none}.skills-studio .skills-empty{padding:22px;color:var(--muted)}</style>");
    w.open("div", {{"class", "server-route-document skills-studio"}, {"data-skills-room"}}).open("div", {{"class", "review-shell"}});
    w.open("nav", {{"class", "review-sidebar"}, {"aria-label", "Skill index"}})
        .open("div", {{"class", "review-sidebar-head"}}).leaf("div", {{"class", "brand"}}, "Skill index").close("div")
        .open("div", {{"class", "summary"}}).leaf("strong", {}, "Skills").leaf("span", {}, std::to_string(s.names.size()) + " skills").close("div")
        .open("label", {{"class", "plan-search"}}).text("Search")
        .empty("input", {{"type", "search"}, {"data-skill-search"}, {"placeholder", "Search skills"}})
        .close("label")
        .open("div", {{"class", "tabs"}});
    for (const auto& name : s.names) {
        bool active = s.open && *s.open == name;
        w.open("a", {{"class", active ? "tab is-active" : "tab"}, {"href", "/skills/" + name}, {"rel", "external"},
                     {"data-skill-name", name}, {"aria-current", active ? "page" : "false"}})
            .leaf("span", {}, name).leaf("small", {}, "SKILL.md").close("a");
    }
    w.close("div").close("nav");

    w.open("div", {{"class", "review-workspace"}});
    w.open("header", {{"class", "review-topbar"}, {"aria-label", "Active skill strip"}})
        .open("div", {{"class", "review-topbar-id"}}).leaf("span", {{"class", "mono-cap"}}, "Skill").leaf("strong", {}, title)
        .leaf("span", {{"class", "path"}}, "SKILL.md").close("div")
        .open("div", {{"class", "review-topbar-actions"}, {"id", "skill-actions"}});
    if (s.read_ok && s.writable) w.leaf("button", {{"class", "render-mode-btn"}, {"type", "button"}, {"data-skill-edit"}}, "Edit");
    w.leaf("span", {{"class", "checkpoint-state"}, {"data-skill-state"}}, status.label).close("div").close("header");
    w.open("section", {{"class", "review-main"}, {"aria-label", "Skill document"}});
    if (s.read_ok) {
        w.open("article", {{"class", "artifact-panel is-active"}, {"data-render-mode", "rich"}, {"data-skills-body", "editor"}})
            .open("form", {{"class", "editor-form"}, {"method", "post"}, {"action", "/api/skills/file"}})
            .empty("input", {{"type", "hidden"}, {"name", "name"}, {"value", *s.open}})
            .empty("input", {{"type", "hidden"}, {"name", "expected_sha256"}, {"value", s.expected_sha256}})
            .open("div", {{"class", "editor-body"}})
            .leaf("div", {{"class", "rich-pane md-body"}}, s.text);
        if (s.writable) w.leaf("textarea", {{"class", "raw-pane"}, {"name", "text"}, {"hidden"}}, s.text);
        else w.leaf("textarea", {{"class", "raw-pane"}, {"name", "text"}, {"hidden"}, {"readonly"}}, s.text);
        w.close("div").close("form").close("article");
    } else {
        w.leaf("p", {{"class", "skills-empty"}, {"data-skills-state", s.names.empty() ? "empty" : "unavailable"}}, status.text);
    }
    w.close("section");
    w.open("footer", {{"class", "review-statusbar"}, {"aria-label", "Document statistics"}})
        .open("span").leaf("b", {{"data-skill-mode"}}, "rich").text(" view").close("span")
        .leaf("span", {{"data-skill-chars"}}, "0 chars").leaf("span", {{"data-skill-lines"}}, "0 lines").close("footer");
    w.close("div");

    w.open("aside", {{"class", "review-inspector"}, {"aria-label", "Skill status"}})
        .leaf("div", {{"class", "inspector-head mono-cap"}}, "Inspector")
        .open("div", {{"class", "inspector-block"}}).leaf("h3", {}, "Status")
        .leaf("p", {{"class", "inspector-pill"}, {"data-skill-state"}}, status.label)
        .leaf("p", {{"class", "inspector-hint"}}, status.text)
        .leaf("p", {{"class", "inspector-meta"}, {"data-activation"}}, s.managed ? "Agent views: not checked" : "")
        .leaf("p", {{"class", "inspector-meta"}, {"data-save-status"}}, s.read_ok ? "Loaded" : "Unavailable")
        .close("div").close("aside");
    w.close("div").close("div");
    w.raw("<script type=\"application/json\" id=\"hy-skills-data\">" + skills::snapshot_island(s) + "</script>");
    w.raw(SKILLS_SCRIPT);
    ctx.title(doc_title);
    ctx.meta("description", "Browse and edit skills.");
    std::string body = w.take();
    return chrome::ServerFrame("skills", [&] { return body; }, chrome::ConsoleSection::Skills);
}

}  // namespace

// The console's head table names the pages; the skill page carries the skill's name.
std::string SkillsPage(RenderContext& ctx) { return skills_page(ctx, skills::skills_snapshot(std::nullopt), "Skills - hy-server"); }

std::string SkillEditorPage(RenderContext& ctx) {
    std::string name(ctx.param("name"));
    return skills_page(ctx, skills::skills_snapshot(name), "skill " + name + " - hy-server");
}

}  // namespace hy::web::app
