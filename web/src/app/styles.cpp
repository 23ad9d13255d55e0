// The console's three style blocks: design tokens, font faces and the
// stylesheet of the frame and the page families.
#include "app/assets.hpp"

namespace hy::web::app {

const std::string_view TOKENS_CSS = R"CSS(:root{--ink:#181818;--ink2:#101010;--ink3:#242424;--bone:#d8d8d8;--bone-dim:#a3a3a3;--bone-mute:#6b6b6b;--bone-faint:#3a3a3a;--amber:#6a9fb5;--status-danger:#ac4242;--status-success:#90a959;--status-warning:#f4bf75;--border-subtle:#3a3a3a;--border-active:#6b6b6b;--btn-border:#524d45;--nav-bg:rgba(33,33,31,0.92);--nav-bg-mobile:rgba(33,33,31,0.96);--nav-bg-strip:rgba(33,33,31,0.98);--btn-bg-hover:rgba(237,230,214,0.06);--modal-backdrop:rgba(18,18,15,0.82);--icon-box-bg:rgba(237,230,214,0.035);--icon-box-border:rgba(237,230,214,0.08);--icon-color-default:rgba(237,230,214,0.68);--icon-color-stack:rgba(237,230,214,0.74);color-scheme:dark;
--ink-card:var(--ink2);--surface-page:var(--ink);--surface-section:var(--ink2);--surface-card:var(--ink-card);--surface-elevated:var(--ink3);--ink-card-code:var(--ink3);--text-primary:var(--bone);--text-secondary:var(--bone-dim);--text-muted:var(--bone-mute);--text-faint:var(--bone-faint);--teal:var(--amber);--accent:var(--teal);--accent-narrative:var(--accent);--accent-interaction:var(--accent);--focus-ring:var(--accent);--status-info:var(--bone-dim);
--stroke-width:1px;--radius-surface:8px;--radius-sm:8px;--radius-md:12px;--radius-lg:16px;--radius-xl:24px;--card-radius:var(--radius-surface);--card-border-color:var(--border-subtle);--card-border-hover:var(--border-active);--card-border:var(--stroke-width) solid var(--card-border-color);--card-transition:border-color 160ms ease,background 160ms ease,transform 160ms ease;--icon-color-card:var(--accent);--icon-color-active:var(--accent);--icon-color-success:var(--status-success);
--shadow-rest:none;--shadow-hover:0 8px 24px rgba(0,0,0,0.28);--shadow-modal:0 24px 64px rgba(0,0,0,0.45);--motion-fast:160ms;--motion-base:220ms;--motion-slow:420ms;--ease-ui:ease;--ease-editorial:cubic-bezier(0.2,0.8,0.2,1);
--font-display:"Inter","Inter Fallback",system-ui,-apple-system,"Segoe UI",sans-serif;--font-body:"Inter","Inter Fallback",system-ui,-apple-system,"Segoe UI",sans-serif;--font-mono:"JetBrains Mono",ui-monospace,"SFMono-Regular",Menlo,Consolas,monospace;
--space-1:0.25rem;--space-2:0.5rem;--space-3:0.75rem;--space-4:1rem;--space-5:1.25rem;--space-6:1.5rem;--space-8:2rem;--space-10:2.5rem;--space-12:3rem;--space-16:4rem;--space-20:5rem;--space-24:6rem;
--deck-pad-card:28px;--deck-gap-block:16px;--deck-gap-control:10px;--deck-gap-inline:8px;--deck-pad-chrome:12px;--deck-title:1.0625rem;--deck-headline:0.8125rem;--deck-body:0.8125rem;--deck-caption:0.6875rem;
--text-xs:0.75rem;--text-sm:0.875rem;--text-base:1rem;--text-lg:1.125rem;--text-xl:1.25rem;--text-2xl:1.5rem;--text-3xl:1.875rem;--text-4xl:2.25rem;--text-5xl:3rem;--text-6xl:3.75rem;--text-7xl:4.5rem;--type-h1:clamp(var(--text-4xl),6vw,var(--text-7xl));--type-h2:clamp(var(--text-3xl),4vw,var(--text-5xl));--type-h3:clamp(var(--text-xl),1.6vw,var(--text-2xl));--type-body:clamp(var(--text-base),0.35vw + 0.94rem,var(--text-lg));--type-meta:var(--text-sm);--type-mono:var(--text-sm);--type-mono-cap:var(--text-xs);
--tracking-tight:-0.02em;--tracking-normal:0em;--tracking-wide:0.04em;--tracking-wider:0.08em;--tracking-widest:0.16em;--leading-none:1;--leading-tight:1.15;--leading-snug:1.3;--leading-normal:1.5;--leading-relaxed:1.7;--lh-tight:1.12;--lh-default:1.55;--lh-loose:1.7;
--max-w-page:1152px;--max-w-content:1088px;--max-w-docs:820px;--max-w-terminal:720px;--max-w-card:520px;--max-w-section-header:640px;--container-gutter-fluid:clamp(1rem,4vw,2.5rem);
--icon-default:20px;--icon-sm:14px;--icon-chip:16px;--icon-card:24px;--icon-lg:32px;--icon-stroke:1.5;--icon-box:40px;--icon-box-radius:var(--radius-surface);--icon-box-bg-hover:rgba(227,158,56,0.12);--icon-box-border-hover:rgba(227,158,56,0.3);--chip-stack-height:34px;--chip-stack-gap:var(--space-2);--chip-stack-pad-x:10px;--chip-stack-radius:var(--radius-surface);
--space-section:80px;--space-section-compact:52px;--space-section-mobile:48px;--space-heading-content:26px;--space-card-gap:22px;--space-hero-content-tight:18px;--space-hero-cta-gap:30px;--pad-card:24px;--pad-card-lg:32px;--max-w-hero-terminal:820px;--card-feature-icon-bg:rgba(227,158,56,0.1);--card-feature-icon-border:rgba(227,158,56,0.2);--section-padding-current:var(--space-section);}
:root[data-theme="light"]{--ink:#f4f4f4;--ink2:#e8e8e8;--ink3:#dcdcdc;--bone:#181818;--bone-dim:#3a3a3a;--bone-mute:#6b6b6b;--bone-faint:#b0b0b0;--amber:#3d6f86;--status-danger:#b82924;--status-success:#4f7a35;--border-subtle:#c8c8c8;--border-active:#6b6b6b;--btn-border:#c7bdad;--nav-bg:rgba(245,240,227,0.92);--nav-bg-mobile:rgba(245,240,227,0.96);--nav-bg-strip:rgba(245,240,227,0.98);--btn-bg-hover:rgba(46,43,38,0.05);--modal-backdrop:rgba(245,240,227,0.82);--icon-box-bg:rgba(46,43,38,0.035);--icon-box-border:rgba(46,43,38,0.08);--icon-color-default:rgba(46,43,38,0.68);--icon-color-stack:rgba(46,43,38,0.74);color-scheme:light;}
@media (prefers-contrast: more){:root{--ink:#12120f;--ink2:#1f1f1a;--ink3:#2b2b24;--bone:#faf5eb;--bone-dim:#d1ccbd;--bone-mute:#a8a394;--bone-faint:#9e9480;--amber:#ffb82e;--status-danger:#f25c52;--border-subtle:#9e9480;--border-active:#bdb3a0;--btn-border:#9e9480;--nav-bg:rgba(18,18,15,0.96);--nav-bg-mobile:rgba(18,18,15,0.98);--nav-bg-strip:rgba(18,18,15,0.99);--stroke-width:1.5px;}:root[data-theme="light"]{--ink:#fffcf5;--ink2:#fcfaf2;--ink3:#fffdf7;--bone:#14120f;--bone-dim:#332f2a;--bone-mute:#47423d;--bone-faint:#61594d;--amber:#945705;--status-danger:#9e1414;--border-subtle:#61594d;--border-active:#47423d;--btn-border:#61594d;--nav-bg:rgba(255,252,245,0.96);--nav-bg-mobile:rgba(255,252,245,0.98);--nav-bg-strip:rgba(255,252,245,0.99);}}
@media (max-width:768px){:root{--section-padding-current:var(--space-section-mobile);}}
@media (prefers-reduced-motion: no-preference){body{transition:background-color var(--motion-base),color var(--motion-base);}}
.mono-cap{font-family:var(--font-mono);text-transform:uppercase;letter-spacing:var(--tracking-wider);font-size:var(--type-mono-cap);color:var(--bone-mute);font-weight:500;}
em.warm,em.cool{font-style:italic;color:var(--bone);font-family:var(--font-display);}
.sr-only{position:absolute;width:1px;height:1px;padding:0;margin:-1px;overflow:hidden;clip:rect(0,0,0,0);white-space:nowrap;border:0;})CSS";

const std::string_view FONTS_CSS = R"CSS(@font-face{font-family:"Instrument Serif";src:url("/fonts/instrument-serif-latin.woff2") format("woff2");font-weight:400;font-style:normal;font-display:swap;unicode-range:U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+2000-206F,U+2074,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD;}
@font-face{font-family:"Instrument Serif";src:url("/fonts/instrument-serif-italic-latin.woff2") format("woff2");font-weight:400;font-style:italic;font-display:swap;unicode-range:U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+2000-206F,U+2074,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD;}
@font-face{font-family:"Instrument Serif";src:url("/fonts/instrument-serif-latin-ext.woff2") format("woff2");font-weight:400;font-style:normal;font-display:swap;unicode-range:U+0100-024F,U+0259,U+1E00-1EFF,U+2020,U+20A0-20AB,U+20AD-20CF,U+2113,U+2C60-2C7F,U+A720-A7FF;}
@font-face{font-family:"Instrument Serif";src:url("/fonts/instrument-serif-italic-latin-ext.woff2") format("woff2");font-weight:400;font-style:italic;font-display:swap;unicode-range:U+0100-024F,U+0259,U+1E00-1EFF,U+2020,U+20A0-20AB,U+20AD-20CF,U+2113,U+2C60-2C7F,U+A720-A7FF;}
@font-face{font-family:"Inter";src:url("/fonts/inter-var-latin.woff2") format("woff2-variations"),url("/fonts/inter-var-latin.woff2") format("woff2");font-weight:100 900;font-style:normal;font-display:swap;unicode-range:U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+2000-206F,U+2074,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD;}
@font-face{font-family:"Inter";src:url("/fonts/inter-var-latin-ext.woff2") format("woff2-variations"),url("/fonts/inter-var-latin-ext.woff2") format("woff2");font-weight:100 900;font-style:normal;font-display:swap;unicode-range:U+0100-024F,U+0259,U+1E00-1EFF,U+2020,U+20A0-20AB,U+20AD-20CF,U+2113,U+2C60-2C7F,U+A720-A7FF;}
@font-face{font-family:"JetBrains Mono";src:url("/fonts/jetbrains-mono-var-latin.woff2") format("woff2-variations"),url("/fonts/jetbrains-mono-var-latin.woff2") format("woff2");font-weight:100 800;font-style:normal;font-display:optional;unicode-range:U+0000-00FF;}
@font-face{font-family:"Inter Fallback";src:local("Arial"),local("Helvetica");size-adjust:107%;ascent-override:90%;descent-override:22%;line-gap-override:0%;}
@font-face{font-family:"Instrument Serif Fallback";src:local("Georgia"),local("Times New Roman");size-adjust:100%;ascent-override:95%;descent-override:25%;line-gap-override:0%;}
body{font-family:var(--font-body);text-rendering:optimizeLegibility;-webkit-font-smoothing:antialiased;}
h1,h2,h3,.display{font-family:var(--font-display);}
code,pre,kbd,samp,.mono,.term{font-family:var(--font-mono);})CSS";

const std::string_view CONSOLE_CSS = R"CSS(:root{--bg-deep:var(--ink);--bg-surface:var(--ink2);--bg-elevated:var(--ink3);--bg-black:var(--ink);--bg-dark:var(--ink2);--bg-mid:var(--ink3);--text-tertiary:var(--bone-mute);--text-bright:var(--bone);--text-dim:var(--bone-dim);--accent:var(--bone-dim);--border:var(--bone-faint);--border-strong:rgba(245,244,239,0.18);--radius-lg:20px;--radius-md:12px;--radius-sm:6px;--sidebar-width:280px;--header-height:68px;--font-mono:"JetBrains Mono","Fira Code",ui-monospace,Menlo,Consolas,monospace;--font-sans:var(--font-body);--container-max:var(--max-w-page);--container-gutter:var(--container-gutter-fluid);}
*,*::before,*::after{box-sizing:border-box;margin:0;padding:0;}
html{scroll-behavior:auto;}
body{background:var(--surface-page);color:var(--text-primary);font-size:var(--type-body);line-height:var(--lh-default);min-height:100vh;overflow-x:hidden;}
::selection{background:rgba(245,241,231,0.22);}
::-webkit-scrollbar{width:10px;height:10px;}::-webkit-scrollbar-thumb{background:var(--bone-mute);border-radius:999px;}::-webkit-scrollbar-thumb:hover{background:var(--bone-dim);}
a{color:inherit;}
.server-app-shell{display:grid;grid-template-columns:232px minmax(0,1fr);grid-template-rows:auto minmax(0,1fr);height:100dvh;overflow:hidden;font-size:13px;}
.server-app-body{display:contents;}
.server-sidebar{grid-column:1;grid-row:1 / span 2;background:var(--ink2);border-right:var(--stroke-width) solid var(--border-subtle);display:flex;flex-direction:column;overflow-y:auto;padding:var(--deck-pad-chrome);gap:var(--deck-gap-inline);}
.server-navbar{grid-column:2;grid-row:1;border-bottom:var(--stroke-width) solid var(--border-subtle);background:var(--nav-bg);}
.server-navbar-inner{height:40px;padding:0 12px;display:flex;align-items:center;justify-content:space-between;gap:var(--deck-gap-inline);}
.server-navbar-brand{display:flex;align-items:center;text-decoration:none;}
.server-brand-copy{display:flex;align-items:baseline;gap:6px;}
.server-brand-copy small{color:var(--text-muted);font-family:var(--font-mono);font-size:11px;}
.server-navbar-actions{display:flex;align-items:center;gap:6px;}
.server-route-main{grid-column:2;grid-row:2;overflow-y:auto;min-width:0;}
.server-mobile-nav{display:none;}
.server-app-shell a,.server-app-shell button,.server-app-shell summary,.server-app-shell [role="button"],.server-app-shell [role="link"],.server-app-shell [role="menuitem"],.run-table tr{cursor:default;}
.server-app-shell :focus-visible{outline:2px solid var(--focus-ring);outline-offset:2px;border-radius:var(--radius-surface);}
@media (prefers-contrast: more){.server-app-shell :focus-visible{outline-width:3px;}}
.server-sidebar-toggle,.server-navbar-action,.server-theme-toggle,.server-status-pill{display:inline-flex;align-items:center;gap:6px;height:26px;padding:0 10px;border:var(--stroke-width) solid var(--btn-border);border-radius:var(--radius-surface);background:transparent;color:var(--text-secondary);font:inherit;font-size:12px;}
.server-sidebar-toggle:hover,.server-navbar-action:hover,.server-theme-toggle:hover{background:var(--btn-bg-hover);}
.server-navbar-action.is-active{background:var(--surface-elevated);color:var(--text-primary);}
.server-focus-toggle{display:inline-flex;gap:4px;}
.server-status-dot{display:inline-block;width:6px;height:6px;border-radius:50%;background:var(--status-success);}
.server-sidebar-nav,.server-sidebar-footer{display:flex;flex-direction:column;gap:2px;}
.server-sidebar-footer{margin-top:auto;}
.server-nav-label{margin:10px 8px 4px;font-size:var(--deck-caption);text-transform:uppercase;letter-spacing:var(--tracking-wider);color:var(--text-muted);}
.server-nav-link{display:block;padding:6px 8px;border-radius:var(--radius-surface);text-decoration:none;color:var(--text-secondary);}
.server-nav-link strong{font-weight:500;}
.server-nav-link:hover{background:var(--btn-bg-hover);}
.server-nav-link.is-active{background:var(--surface-elevated);color:var(--text-primary);}
.server-sidebar-note{display:flex;align-items:center;gap:8px;padding:8px;border-top:var(--stroke-width) solid var(--border-subtle);}
.server-sidebar-note p{display:flex;flex-direction:column;}
.server-focus-status{color:var(--text-muted);}
:root[data-native-shell="1"] .server-sidebar,:root[data-native-shell="1"] .server-navbar,:root[data-native-shell="1"] .server-mobile-nav,:root[data-native-shell="1"] #overview-inspector,:root[data-native-shell="1"] .server-sidebar-toggle,:root[data-native-shell="1"] .server-theme-toggle{display:none;}
:root[data-native-shell="1"] .server-app-shell{grid-template-columns:minmax(0,1fr);grid-template-rows:minmax(0,1fr);}
:root[data-native-shell="1"] .server-route-main{grid-column:1;grid-row:1;}
:root[data-native-shell="1"] .overview-split,:root[data-native-shell="1"] .usage-split{grid-template-columns:minmax(0,1fr);}
:root[data-sidebar="hidden"] .server-app-shell{grid-template-columns:minmax(0,1fr);}
:root[data-sidebar="hidden"] .server-sidebar{display:none;}
:root[data-sidebar="hidden"] .server-navbar,:root[data-sidebar="hidden"] .server-route-main{grid-column:1;}
:root[data-inspector="hidden"] #overview-inspector{display:none;}
:root[data-inspector="hidden"] .overview-split,:root[data-inspector="hidden"] .usage-split,.overview-split:has(> #overview-inspector[hidden]){grid-template-columns:minmax(0,1fr);}
@media (max-width:960px){.overview-split{grid-template-columns:minmax(0,1fr);}#overview-inspector{border-left:0;border-top:var(--stroke-width) solid var(--border-subtle);}}
@media (max-width:920px){.server-app-shell{grid-template-columns:196px minmax(0,1fr);}}
@media (max-width:820px){.control-grid{grid-template-columns:repeat(2,minmax(0,1fr));}}
@media (max-width:720px){.server-app-shell{grid-template-columns:minmax(0,1fr);grid-template-rows:auto minmax(0,1fr) auto;}.server-sidebar,.server-brand-copy small,.server-status-pill,.server-navbar-actions{display:none;}.server-navbar,.server-route-main{grid-column:1;}.server-route-main{padding-bottom:calc(64px + env(safe-area-inset-bottom));}.server-mobile-nav{display:grid;grid-template-columns:repeat(5,minmax(0,1fr));position:fixed;left:0;right:0;bottom:0;min-height:58px;background:var(--nav-bg-mobile);border-top:var(--stroke-width) solid var(--border-subtle);overflow-x:auto;}.server-mobile-nav .server-nav-link{border-radius:0;text-align:center;font-size:11px;}.server-mobile-nav .server-nav-link.is-active{box-shadow:inset 0 2px 0 var(--text-primary);}.control-grid{grid-template-columns:minmax(0,1fr);}}
@media (max-width:620px){.overview-desk{grid-template-columns:minmax(0,1fr);}}
@media (prefers-reduced-motion: reduce){.server-app-shell *,.server-app-shell *::before,.server-app-shell *::after{transition-duration:0.01ms !important;animation-duration:0.01ms !important;animation-iteration-count:1 !important;scroll-behavior:auto !important;}.server-app-shell button:active{transform:none !important;}}
.hy-ppm{position:absolute;z-index:40;min-width:196px;padding:6px;border:var(--stroke-width) solid var(--border-subtle);border-radius:var(--radius-surface);background:var(--surface-card);display:flex;flex-direction:column;}
.hy-ppm[hidden]{display:none;}
.hy-ppm button{width:100%;text-align:left;padding:6px 8px;border:0;border-radius:var(--radius-surface);background:transparent;color:var(--text-primary);font-family:var(--font-body);font-size:12px;font-weight:550;}
.hy-ppm button:hover,.hy-ppm button:focus{background:var(--surface-elevated);}
.server-console-shell{padding:var(--deck-pad-card);display:flex;flex-direction:column;gap:var(--deck-gap-block);max-width:var(--max-w-page);}
.route-page-header h1,.run-detail-title{font-size:var(--deck-title);font-weight:600;}
.section-eyebrow{font-size:var(--deck-caption);text-transform:uppercase;letter-spacing:var(--tracking-wider);color:var(--text-muted);}
.route-page-description,.page-description{color:var(--text-secondary);font-size:var(--deck-body);max-width:var(--max-w-section-header);}
.control-panel{border:var(--card-border);border-radius:var(--card-radius);background:var(--surface-card);padding:16px;display:flex;flex-direction:column;gap:var(--deck-gap-control);}
.control-panel-head{display:flex;align-items:baseline;justify-content:space-between;gap:8px;}
.control-panel-head h2{font-size:var(--deck-headline);font-weight:600;}
.control-panel-head span{color:var(--text-muted);font-family:var(--font-mono);font-size:11px;}
.control-grid{display:grid;grid-template-columns:repeat(4,minmax(0,1fr));gap:var(--deck-gap-control);}
.control-stat{border:var(--card-border);border-radius:var(--card-radius);padding:12px;display:flex;flex-direction:column;gap:4px;}
.control-stat strong{font-size:var(--deck-title);font-family:var(--font-mono);}
.control-empty{color:var(--text-muted);font-size:var(--deck-body);}
.control-error{color:var(--status-danger);}
.control-badge{display:inline-block;padding:1px 6px;border:var(--stroke-width) solid var(--border-subtle);border-radius:var(--radius-surface);font-family:var(--font-mono);font-size:11px;color:var(--text-secondary);}
.control-run-list,.control-warning-list,.control-event-list{list-style:none;display:flex;flex-direction:column;gap:6px;}
.control-run-primary{display:flex;gap:8px;align-items:baseline;}
.control-run-tags{display:flex;flex-wrap:wrap;gap:4px;}
.control-run-meta,.control-plane-meta{color:var(--text-muted);font-size:12px;}
.workspace-card{border:var(--card-border);border-radius:var(--card-radius);padding:12px;display:flex;flex-direction:column;gap:6px;transition:var(--card-transition);}
.workspace-card:hover{border-color:var(--card-border-hover);}
.run-table{width:100%;border-collapse:collapse;font-family:var(--font-mono);font-size:12px;table-layout:fixed;}
.run-table th,.run-table td{padding:6px 8px;text-align:left;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;border-bottom:var(--stroke-width) solid var(--border-subtle);}
.run-table tbody tr:hover,.run-table tbody tr.is-selected{background:var(--surface-elevated);}
.overview-split,.usage-split{display:grid;grid-template-columns:minmax(0,1fr) 320px;gap:var(--deck-gap-block);}
.overview-desk{display:grid;grid-template-columns:repeat(2,minmax(0,1fr));gap:var(--deck-gap-block);}
#overview-inspector{border-left:var(--stroke-width) solid var(--border-subtle);padding:12px;display:flex;flex-direction:column;gap:8px;}
.inspector-tail{white-space:pre-wrap;font-family:var(--font-mono);font-size:11px;max-height:320px;overflow:auto;}
.operator-guide-list{display:flex;flex-direction:column;gap:8px;padding-left:1.25rem;}
.operator-guide-list li strong{margin-right:8px;}
.server-console-links{display:flex;flex-wrap:wrap;gap:8px;}
.server-console-link{display:inline-flex;align-items:center;height:28px;padding:0 12px;border:var(--stroke-width) solid var(--btn-border);border-radius:var(--radius-surface);background:transparent;color:var(--text-secondary);text-decoration:none;font:inherit;font-size:12px;}
.server-console-link-primary{background:var(--surface-elevated);color:var(--text-primary);}
.run-detail-header{display:flex;flex-direction:column;gap:4px;}
.run-detail-grid{display:grid;grid-template-columns:160px minmax(0,1fr);gap:4px 12px;font-size:12px;}
.run-detail-grid dt{color:var(--text-muted);}
.run-detail-grid dd{font-family:var(--font-mono);overflow-wrap:anywhere;}
.transcript-preview,.doc-sheet{white-space:pre-wrap;font-family:var(--font-mono);font-size:12px;background:var(--ink-card-code);border-radius:var(--radius-surface);padding:12px;max-height:520px;overflow:auto;}
.is-attention{color:var(--status-warning);}.is-signal{color:var(--status-success);}.is-unknown{color:var(--text-muted);}
)CSS";

std::size_t assets_size() {
    return THEME_BOOT_JS.size() + FOCUS_BOOT_JS.size() + THEME_TOGGLE_JS.size() + CONSOLE_JS.size() +
           TOKENS_CSS.size() + FONTS_CSS.size() + CONSOLE_CSS.size();
}

}  // namespace hy::web::app
