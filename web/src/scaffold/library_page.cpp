#include <set>

#include <reader/control_plane.hpp>
#include <scaffold/store.hpp>

#include "chrome/chrome.hpp"
#include "scaffold/context.hpp"
#include "scaffold/naming.hpp"
#include "scaffold/pages.hpp"

namespace hy::web::scaffold {

namespace {

std::string ascii_lower(std::string s) {
    for (auto& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}


std::string number(std::size_t n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

std::string plan_card(const ScaffoldPlanCard& card, std::size_t position) {
    const auto& p = card.plan;
    std::string href = editor_href(p.org, p.repo, p.day, p.plan_id);
    std::string access = !card.reviewable ? "blocked" : p.legacy_read_only ? "read only" : "open";
    return "<a class=\"plan-card" + std::string(card.reviewable ? "" : " plan-card-blocked") + "\" href=\"" +
           escape_attr(href) + "\" data-search=\"" +
           escape_attr(ascii_lower(p.org + " " + p.repo + " " + p.day + " " + p.plan_id)) +
           "\" data-ppm=\"plan\" data-copy-id=\"" + escape_attr(p.plan_id) + "\" data-href=\"" + escape_attr(href) +
           "\" data-focus-repo=\"" + escape_attr(p.repo) + "\">" + "<span class=\"plan-number\">" + number(position) +
           "</span><div class=\"plan-card-title\"><h3>" + escape_html(humanize_plan_id(p.plan_id)) + "</h3><p>" +
           escape_html(p.org) + " / " + escape_html(p.repo) + "</p></div><dl class=\"plan-card-meta\"><div><dt>day</dt><dd>" +
           escape_html(shown_day(p.day)) + "</dd></div><div><dt>artifacts</dt><dd>" + std::to_string(p.artifact_count) +
           "</dd></div></dl><span class=\"plan-access\">" + access + "</span></a>";
}

std::string invalid_card(const hy::control::scaffold::ScaffoldCatalogSkip& skip) {
    std::string id = skip.guessed_plan_id.value_or("(unknown plan_id)");
    return "<article class=\"plan-card plan-card-invalid\" data-search=\"" +
           escape_attr(ascii_lower(id + " " + skip.plan_root)) + "\" data-ppm=\"plan\" data-copy-id=\"" +
           escape_attr(id) + "\"><span class=\"plan-number\">!</span><div class=\"plan-card-title\"><h3>" +
           escape_html(humanize_plan_id(id)) + "</h3><p class=\"plan-skip-reason\">" + escape_html(skip.reason) +
           "</p></div><span class=\"plan-access\">invalid</span><p class=\"plan-skip-path\"><code>" +
           escape_html(skip.plan_root) + "</code></p></article>";
}

constexpr const char* PICKER_SCRIPT = R"JS(<script>
(() => {
  const field = document.getElementById('plan-search');
  const count = document.getElementById('visible-count');
  const none = document.getElementById('plan-no-results');
  const clear = document.getElementById('clear-search');
  if (!field) return;
  const normalize = (text) => String(text || '').toLowerCase().normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '').replace(/[^a-z0-9]+/g, ' ').trim();
  const filter = () => {
    const needle = normalize(field.value);
    let hits = 0;
    document.querySelectorAll('.plan-card').forEach((card) => {
      const hit = !needle || normalize(card.getAttribute('data-search')).includes(needle);
      card.setAttribute('data-search-hit', hit ? '1' : '0');
      if (hit) hits += 1;
    });
    if (count) count.textContent = String(hits);
    if (none) none.hidden = hits !== 0;
    document.documentElement.dispatchEvent(new Event('hy-focus-refresh'));
  };
  field.addEventListener('input', filter);
  if (clear) clear.addEventListener('click', () => { field.value = ''; filter(); field.focus(); });
  document.addEventListener('keydown', (event) => {
    if (event.key === '/' && document.activeElement !== field) {
      event.preventDefault();
      field.focus();
    } else if (event.key === 'Escape' && document.activeElement === field) {
      field.value = '';
      filter();
      field.blur();
    }
  });
})();
</script>)JS";

}  // namespace

std::vector<ScaffoldPlanCard> plan_card_views(const std::filesystem::path& home,
                                              const std::vector<hy::control::scaffold::ScaffoldPlanSummary>& plans) {
    store::ScaffoldArtifactStore st(home);
    std::vector<ScaffoldPlanCard> cards;
    for (const auto& p : plans) cards.push_back({p, st.is_plan_reviewable(p.org, p.repo, p.day, p.plan_id)});
    return cards;
}

std::string render_plan_picker(const std::vector<ScaffoldPlanCard>& cards,
                               const std::vector<hy::control::scaffold::ScaffoldCatalogSkip>& skipped) {
    if (cards.empty() && skipped.empty()) return render_empty("No manifest-backed scaffold plans are available.");
    std::set<std::pair<std::string, std::string>> repos;
    std::size_t reviewable = 0, artifacts = 0;
    std::string grid;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        repos.emplace(cards[i].plan.org, cards[i].plan.repo);
        if (cards[i].reviewable) ++reviewable;
        artifacts += cards[i].plan.artifact_count;
        grid += plan_card(cards[i], i + 1);
    }
    std::string broken;
    if (!skipped.empty()) {
        std::string invalid;
        for (const auto& s : skipped) invalid += invalid_card(s);
        broken = "<section class=\"plan-field plan-invalid-field\" aria-labelledby=\"plan-invalid-title\">"
                 "<div class=\"plan-toolbar\"><h2 id=\"plan-invalid-title\">Broken manifests (" +
                 std::to_string(skipped.size()) +
                 ")</h2></div><p class=\"plan-index-note\">Failed to load under <code>\xE2\x80\xA6/plans/&lt;id&gt;/"
                 "manifest.json</code>. Illegal role values like <code>\"mission\"</code> must be "
                 "<code>\"other\"</code>.</p><div class=\"plan-grid\">" +
                 invalid + "</div></section>";
    }
    auto stat = [](const char* term, std::size_t value) {
        return "<div><dt>" + std::string(term) + "</dt><dd>" + std::to_string(value) + "</dd></div>";
    };
    std::string body =
        "<div class=\"plan-library\"><header class=\"plan-index-head\"><div class=\"plan-index-copy\">"
        "<p class=\"eyebrow\">Plans / Scaffold</p><h1>Plans</h1></div><dl class=\"plan-index-stats\">" +
        stat("plans", cards.size()) + stat("repositories", repos.size()) + stat("reviewable", reviewable) +
        stat("artifacts", artifacts) + stat("invalid", skipped.size()) +
        "</dl><label class=\"plan-search\"><span>Find a plan</span><input id=\"plan-search\" type=\"search\" "
        "placeholder=\"repo, date, plan\xE2\x80\xA6\" autocomplete=\"off\"><kbd>/</kbd></label></header>"
        "<section class=\"plan-field\" aria-labelledby=\"plan-field-title\"><div class=\"plan-toolbar\">"
        "<h2 id=\"plan-field-title\">Manifest index</h2><p class=\"result-count\" aria-live=\"polite\">"
        "<span id=\"visible-count\">" +
        std::to_string(cards.size()) +
        "</span> visible</p></div><div class=\"plan-grid\" id=\"plan-grid\">" + grid +
        "</div><div class=\"plan-no-results\" id=\"plan-no-results\" hidden><p class=\"eyebrow\">No match</p>"
        "<strong>No plan matches that search.</strong><button type=\"button\" id=\"clear-search\">Clear search"
        "</button></div></section>" +
        broken + "</div>";
    std::string status = cards.size() == 1 ? "1 plan" : std::to_string(cards.size()) + " plans";
    std::string head = "<style>" + std::string(SCAFFOLD_STUDIO_CSS) + "</style>";
    return chrome::render_document(
        {"scaffold plans - hy-server", status, head, body, PICKER_SCRIPT, chrome::ConsoleSection::Artifacts});
}

http::Response api::library(http::Request&) {
    auto home = hy::control::reader::halcyra_home();
    auto catalog = store::ScaffoldArtifactStore(home).catalog_detailed();
    return http::Response::text(200, render_plan_picker(plan_card_views(home, catalog.plans), catalog.skipped),
                                "text/html; charset=utf-8");
}

}  // namespace hy::web::scaffold
