#include "scaffold/context.hpp"

namespace hy::web::scaffold {

const std::string_view SCAFFOLD_STUDIO_CSS = R"css(
/* The studio palette is a projection of the shared chrome tokens, so every
   studio state follows the navigation bar's theme toggle. Element selectors
   are scoped with :where() (zero specificity) so that they never reach the
   loom's navigation bar or sidebar. */
.server-route-document {
  --bg: var(--surface-page); --panel: var(--surface-card); --panel-lift: var(--surface-elevated);
  --line: var(--border-subtle); --line-strong: var(--border-active); --text: var(--text-primary);
  --muted: var(--text-secondary); --accent: var(--amber); --warn: var(--status-warning); --bad: var(--status-danger);
  font: 14px/1.45 var(--font-body, system-ui, sans-serif); color: var(--text);
}
:where(.plan-library, .review-shell, .blocked-plan-shell) :where(a) { color: var(--accent); }
.plan-library { display: grid; gap: 16px; }
.plan-index-head, .plan-toolbar { display: flex; gap: 12px; align-items: center; flex-wrap: wrap; }
.plan-search { flex: 1 1 240px; padding: 6px 10px; border: 1px solid var(--line); background: var(--panel); color: var(--text); border-radius: 6px; }
.plan-grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(260px, 1fr)); gap: 12px; }
.plan-card { border: 1px solid var(--line); background: var(--panel); border-radius: 8px; padding: 12px; display: grid; gap: 6px; }
.plan-card:hover { border-color: var(--line-strong); background: var(--panel-lift); }
.plan-card-invalid { border-color: var(--warn); }
.plan-card-blocked { border-color: var(--bad); }
.plan-number { color: var(--muted); font-variant-numeric: tabular-nums; }
.plan-card-title { font-weight: 600; }
.plan-card-meta, .result-count, .plan-access { color: var(--muted); font-size: 12px; }
.plan-skip-list { color: var(--muted); }
.plan-skip-item { border-left: 3px solid var(--warn); padding-left: 8px; }
.plan-no-results { color: var(--muted); font-style: italic; }
.review-shell { display: grid; grid-template-columns: 240px 1fr 280px; gap: 12px; }
.review-topbar, .review-statusbar { grid-column: 1 / -1; display: flex; gap: 12px; align-items: center; }
.review-sidebar, .review-inspector { border: 1px solid var(--line); background: var(--panel); border-radius: 8px; padding: 8px; }
.review-main, .review-workspace { min-width: 0; }
.tabs { display: flex; flex-direction: column; gap: 4px; }
.tab { display: block; padding: 6px 8px; border-radius: 6px; color: var(--text); text-decoration: none; }
.tab.is-active { background: var(--panel-lift); border: 1px solid var(--line-strong); }
.tab.is-done::after { content: " \2713"; color: var(--accent); }
.artifact-head { display: flex; justify-content: space-between; gap: 8px; }
.artifact-panel { border: 1px solid var(--line); background: var(--panel); border-radius: 8px; padding: 12px; }
.editor-form, .checkpoint-form, .dispatch-form { display: grid; gap: 8px; }
.editor-body, .raw-pane { width: 100%; min-height: 420px; font-family: var(--font-mono, monospace); background: var(--bg); color: var(--text); border: 1px solid var(--line); }
.rich-pane { overflow: auto; }
.render-mode-btn, .save-artifact-btn { padding: 4px 10px; border-radius: 6px; border: 1px solid var(--line-strong); background: var(--panel-lift); color: var(--text); }
.checkpoint-state { color: var(--muted); }
.review-main > .status { display: none; padding: 8px 12px; border-radius: 6px; border: 1px solid var(--line-strong); }
.review-main > .status:target { display: block; }
.review-main > .status-error { border-color: var(--bad); color: var(--bad); }
.md-status { border: 1px solid var(--line); background: var(--panel-lift); color: var(--text); border-radius: 4px; font: inherit; cursor: pointer; }
.md-status-done { color: var(--accent); }
.md-status-blocked { color: var(--bad); }
.inspector-section { display: grid; gap: 6px; margin-bottom: 12px; }
.inspector-label { color: var(--muted); font-size: 12px; }
.md-heading { font-weight: 600; }
.md-task { list-style: none; }
.md-code { font-family: var(--font-mono, monospace); background: var(--bg); padding: 8px; }
.blocked-plan-shell { display: grid; gap: 12px; }
.blocked-findings { display: grid; gap: 6px; }
.blocked-findings-item { border-left: 3px solid var(--bad); padding-left: 8px; }
.blocked-pill { color: var(--bad); border: 1px solid var(--bad); border-radius: 999px; padding: 0 8px; }
.blocked-explainer { color: var(--muted); }
@media (max-width: 1100px) { .review-shell { grid-template-columns: 200px 1fr; } .review-inspector { grid-column: 1 / -1; } }
@media (max-width: 820px) { .review-shell { grid-template-columns: 1fr; } }
@media (max-width: 620px) { .plan-grid { grid-template-columns: 1fr; } }
@media (prefers-reduced-motion: reduce) { .plan-card, .tab { transition: none; } }
@media (prefers-contrast: more) { .plan-card, .artifact-panel, .review-sidebar, .review-inspector { border-color: var(--line-strong); } }
)css";

}  // namespace hy::web::scaffold
