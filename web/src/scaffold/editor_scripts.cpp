#include <string>

#include "scaffold/pages.hpp"

namespace hy::web::scaffold {

namespace {

// Dirty edit forms are sent on the way out, and leaving asks first.
constexpr const char* GUARD_SCRIPT = R"JS(<script>
(() => {
  const forms = Array.from(document.querySelectorAll('form.editor-form'));
  forms.forEach((form) => {
    const area = form.querySelector('textarea');
    if (!area) return;
    form.hyBaseline = area.value;
    form.hyDirty = false;
    area.addEventListener('input', () => { form.hyDirty = area.value !== form.hyBaseline; });
    form.addEventListener('submit', () => { form.hyBaseline = area.value; form.hyDirty = false; });
  });
  const flush = () => {
    forms.forEach((form) => {
      if (!form.hyDirty || !navigator.sendBeacon) return;
      const body = new URLSearchParams(new FormData(form)).toString();
      const blob = new Blob([body], { type: 'application/x-www-form-urlencoded' });
      if (navigator.sendBeacon(form.action, blob)) form.hyDirty = false;
    });
  };
  window.addEventListener('pagehide', flush);
  window.addEventListener('beforeunload', (event) => {
    flush();
    if (forms.some((form) => form.hyDirty)) { event.preventDefault(); event.returnValue = ''; }
  });
})();
</script>)JS";

constexpr const char* RENDER_SCRIPT = R"JS(<script>
(() => {
  const KINDS = {
    ' ': ['todo', '\u00a0', 'todo'], '~': ['run', '~', 'running'], '?': ['maybe', '?', 'done?'],
    '!': ['blocked', '!', 'blocked'], 'x': ['done', 'x', 'green'], 'X': ['done', 'x', 'green'],
  };
  const CYCLE = [' ', '~', '?', '!', 'x'];
  const TOKEN = /`?\[([ xX~!?])\]`?/g;
  const esc = (s) => String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  const chip = (mark, occ) => {
    const [kind, glyph, label] = KINDS[mark];
    return '<button type="button" class="md-status md-status-' + kind + '" data-task-occ="' + occ + '" data-mark="' +
      esc(mark) + '" title="Cycle status (now: ' + label + ')" aria-label="Status ' + label +
      ', click to cycle"><span class="md-status-glyph">[' + glyph + ']</span><span class="md-status-label">' +
      label + '</span></button>';
  };
  const inlineText = (text, state) => {
    let out = '';
    let last = 0;
    text.replace(TOKEN, (m, mark, at) => {
      out += styled(text.slice(last, at)) + chip(mark, state.occ++);
      last = at + m.length;
      return m;
    });
    return out + styled(text.slice(last));
  };
  const styled = (raw) => esc(raw)
    .replace(/`([^`]+)`/g, '<code>$1</code>')
    .replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>')
    .replace(/\*([^*]+)\*/g, '<em>$1</em>')
    .replace(/\[([^\]]+)\]\((https?:\/\/[^)\s]+)\)/g, '<a href="$2" target="_blank" rel="noopener noreferrer">$1</a>');
  const render = (source) => {
    const text = source.replace(/\r\n/g, '\n');
    const state = { occ: 0 };
    const blocks = [];
    const lines = text.split('\n');
    let i = 0;
    if (lines[0] === '---') {
      const end = lines.indexOf('---', 1);
      if (end > 0) {
        const rows = lines.slice(1, end).filter((l) => l.trim()).map((l) => {
          const c = l.indexOf(':');
          if (c < 0) return '<div class="md-fm-row"><span class="md-fm-val">' + inlineText(l.trim(), state) + '</span></div>';
          return '<div class="md-fm-row"><span class="md-fm-key">' + esc(l.slice(0, c).trim()) +
            '</span><span class="md-fm-val">' + inlineText(l.slice(c + 1).trim(), state) + '</span></div>';
        });
        blocks.push('<section class="md-frontmatter">' + rows.join('') + '</section>');
        i = end + 1;
      }
    }
    const listItem = /^\s*(?:[-*+]|\d+\.)\s+(.*)$/;
    const sepLine = (l) => /^[\s|:-]+$/.test(l) && l.includes('|') && l.includes('-');
    const cells = (l) => l.trim().replace(/^\|/, '').replace(/\|$/, '').split('|').map((c) => c.trim());
    while (i < lines.length) {
      const line = lines[i];
      const fence = line.match(/^```(.*)$/);
      if (fence) {
        const body = [];
        i += 1;
        while (i < lines.length && !/^```\s*$/.test(lines[i])) body.push(lines[i++]);
        i += 1;
        const lang = fence[1].trim();
        blocks.push('<pre class="md-code"><code' + (lang ? ' data-lang="' + esc(lang) + '"' : '') + '>' +
          esc(body.join('\n')) + '</code></pre>');
        continue;
      }
      if (!line.trim()) { i += 1; continue; }
      const heading = line.match(/^(#{1,6})\s+(.*)$/);
      if (heading) {
        blocks.push('<h' + heading[1].length + '>' + inlineText(heading[2], state) + '</h' + heading[1].length + '>');
        i += 1;
        continue;
      }
      if (/^\s*([-*_])(\s*\1){2,}\s*$/.test(line)) { blocks.push('<hr>'); i += 1; continue; }
      if (line.includes('|') && i + 1 < lines.length && sepLine(lines[i + 1])) {
        const head = cells(line).map((c) => '<th>' + inlineText(c, state) + '</th>').join('');
        i += 2;
        const rows = [];
        while (i < lines.length && lines[i].includes('|')) {
          rows.push('<tr>' + cells(lines[i]).map((c) => '<td>' + inlineText(c, state) + '</td>').join('') + '</tr>');
          i += 1;
        }
        blocks.push('<div class="md-table-wrap"><table class="md-table"><thead><tr>' + head + '</tr></thead><tbody>' +
          rows.join('') + '</tbody></table></div>');
        continue;
      }
      if (/^\s*>/.test(line)) {
        const quoted = [];
        while (i < lines.length && /^\s*>/.test(lines[i])) quoted.push(inlineText(lines[i++].replace(/^\s*>\s?/, ''), state));
        blocks.push('<blockquote>' + quoted.join('<br>') + '</blockquote>');
        continue;
      }
      if (listItem.test(line)) {
        const ordered = /^\s*\d+\./.test(line);
        const items = [];
        while (i < lines.length && listItem.test(lines[i])) {
          const item = lines[i].match(listItem)[1];
          const task = item.match(/^`?\[([ xX~!?])\]`?\s(.*)$/);
          if (task) {
            const kind = KINDS[task[1]][0];
            items.push('<li class="md-task md-task-' + kind + '">' + chip(task[1], state.occ++) + ' ' +
              inlineText(task[2], state) + '</li>');
          } else {
            items.push('<li>' + inlineText(item, state) + '</li>');
          }
          i += 1;
        }
        const tag = ordered ? 'ol' : 'ul';
        blocks.push('<' + tag + ' class="md-list">' + items.join('') + '</' + tag + '>');
        continue;
      }
      const para = [];
      while (i < lines.length && lines[i].trim() && !/^```/.test(lines[i]) && !/^#{1,6}\s/.test(lines[i]) &&
             !listItem.test(lines[i]) && !/^\s*>/.test(lines[i])) {
        para.push(inlineText(lines[i++], state));
      }
      blocks.push('<p>' + para.join('<br>') + '</p>');
    }
    return blocks.join('\n');
  };
  // The occurrence-th status token outside fenced code, rewritten.
  const rewrite = (source, occurrence, mark) => {
    let occ = 0;
    let fenced = false;
    return source.split('\n').map((line) => {
      if (/^```/.test(line.replace(/\r$/, ''))) { fenced = !fenced; return line; }
      if (fenced) return line;
      return line.replace(TOKEN, (m, old) => (occ++ === occurrence ? m.replace('[' + old + ']', '[' + mark + ']') : m));
    }).join('\n');
  };
  window.hyRenderMarkdown = render;
  document.querySelectorAll('.artifact-panel').forEach((panel) => {
    const form = panel.querySelector('form.editor-form');
    const area = form && form.querySelector('textarea');
    const view = panel.querySelector('.rich-pane');
    const save = panel.querySelector('.save-artifact-btn');
    const button = panel.querySelector('.render-mode-btn');
    if (!form || !area || !view || !button) return;
    let requests = 0;
    const setMode = (mode) => {
      panel.setAttribute('data-render-mode', mode);
      if (mode === 'edit') {
        view.innerHTML = '';
        view.hidden = true;
        area.hidden = false;
        if (save) save.hidden = false;
        button.textContent = 'Save';
        button.title = 'Save and show formatted view';
        button.setAttribute('aria-label', 'Save and show formatted view');
        button.setAttribute('data-next', 'rich');
        area.focus({ preventScroll: true });
      } else {
        area.hidden = true;
        if (save) save.hidden = true;
        view.hidden = false;
        view.innerHTML = render(area.value);
        button.textContent = 'Edit';
        button.title = 'Edit markdown source';
        button.setAttribute('aria-label', 'Edit markdown source');
        button.setAttribute('data-next', 'edit');
      }
      panel.dispatchEvent(new CustomEvent('hy-mode-change', { bubbles: true }));
    };
    button.addEventListener('click', () => {
      if (button.getAttribute('data-next') === 'edit') return setMode('edit');
      if (area.value !== form.hyBaseline) { form.hyBaseline = area.value; form.hyDirty = false; form.submit(); return; }
      setMode('rich');
    });
    area.addEventListener('input', () => { requests += 1; });
    view.addEventListener('click', (event) => {
      const target = event.target.closest ? event.target.closest('.md-status') : null;
      if (!target) return;
      const occ = Number(target.getAttribute('data-task-occ'));
      const now = target.getAttribute('data-mark') === 'X' ? 'x' : target.getAttribute('data-mark');
      const next = CYCLE[(CYCLE.indexOf(now) + 1) % CYCLE.length];
      area.value = rewrite(area.value, occ, next);
      form.hyDirty = area.value !== form.hyBaseline;
      view.innerHTML = render(area.value);
      const field = (name) => { const el = form.querySelector('[name="' + name + '"]'); return el ? el.value : null; };
      const names = ['org', 'repo', 'day', 'plan_id', 'artifact_id'];
      if (names.some((n) => field(n) === null)) return;
      requests += 1;
      const mine = requests;
      const sent = area.value;
      const payload = { item_index: occ, status: next };
      names.forEach((n) => { payload[n] = field(n); });
      fetch('/api/scaffold/status', { method: 'POST', headers: { 'Content-Type': 'application/json' },
        credentials: 'same-origin', body: JSON.stringify(payload) })
        .then((r) => (r.ok ? r.json() : null))
        .then((reply) => {
          if (!reply || mine !== requests || area.value !== sent) return;
          if (reply.artifact && typeof reply.artifact.content === 'string') {
            area.value = reply.artifact.content;
            form.hyBaseline = area.value;
            form.hyDirty = false;
            view.innerHTML = render(area.value);
          }
        })
        .catch(() => {});
    });
    setMode(panel.getAttribute('data-render-mode') === 'raw' ? 'edit' : (panel.getAttribute('data-render-mode') || 'rich'));
  });
})();
</script>)JS";

constexpr const char* SHELL_SCRIPT = R"JS(<script>
(() => {
  const shell = document.querySelector('.review-shell');
  if (!shell) return;
  const panels = Array.from(document.querySelectorAll('.artifact-panel'));
  const tabs = Array.from(document.querySelectorAll('.review-sidebar .tab'));
  const byId = (id) => panels.find((p) => p.id === id);
  const $ = (id) => document.getElementById(id);
  const checkpointSlot = $('inspector-checkpoint-slot');
  const dispatchSlot = $('inspector-dispatch-slot');
  let parked = [];
  let active = null;
  const fromFragment = () => {
    const f = decodeURIComponent(location.hash.replace(/^#/, ''));
    if (!f || f.startsWith('status-')) return null;
    return f.startsWith('artifact/') ? f.slice(9) : f;
  };
  const stats = () => {
    if (!active) return;
    const area = active.querySelector('textarea');
    const text = area ? area.value : '';
    const lines = text ? text.split('\n').length - (text.endsWith('\n') ? 1 : 0) : 0;
    $('stat-mode').textContent = active.getAttribute('data-render-mode') === 'edit' ? 'edit' : 'rich';
    $('stat-chars').textContent = text.length + ' chars \u00b7 ' + lines + ' lines';
  };
  const slot = (holder, form, heading, hint) => {
    holder.innerHTML = '<h3>' + heading + '</h3>';
    if (form) holder.appendChild(form);
    else holder.insertAdjacentHTML('beforeend', '<p class="inspector-hint">' + hint + '</p>');
  };
  const activate = (id, fromHash) => {
    const panel = byId(id) || panels[0];
    if (!panel) return;
    const x = window.scrollX, y = window.scrollY;
    parked.forEach(([form, home]) => home.appendChild(form));
    parked = [];
    panels.forEach((p) => {
      const on = p === panel;
      p.classList.toggle('is-active', on);
      p.hidden = !on;
      p.setAttribute('aria-hidden', on ? 'false' : 'true');
    });
    tabs.forEach((t) => {
      const on = t.getAttribute('href') === '#' + panel.id;
      t.classList.toggle('is-active', on);
      t.setAttribute('aria-selected', on ? 'true' : 'false');
      if (on && t.parentElement) t.parentElement.scrollTop = t.offsetTop - t.parentElement.offsetTop;
    });
    active = panel;
    const head = panel.querySelector('.artifact-head');
    $('active-role').textContent = head.querySelector('.eyebrow').textContent;
    $('active-title').textContent = head.querySelector('h2').textContent;
    $('active-path').textContent = head.querySelector('.path').textContent;
    const actions = $('active-actions');
    actions.innerHTML = '';
    const real = panel.querySelector('.render-mode-btn');
    head.querySelectorAll('.artifact-head-actions > *').forEach((el) => {
      if (el === real) {
        const proxy = el.cloneNode(true);
        proxy.addEventListener('click', () => {
          real.click();
          proxy.textContent = real.textContent;
          proxy.setAttribute('data-next', real.getAttribute('data-next'));
          proxy.title = real.title;
          proxy.setAttribute('aria-label', real.getAttribute('aria-label'));
        });
        actions.appendChild(proxy);
      } else {
        actions.appendChild(el.cloneNode(true));
      }
    });
    const state = head.querySelector('.checkpoint-state');
    const pill = $('inspector-checkpoint');
    pill.textContent = state ? state.textContent : '\u2014';
    pill.classList.toggle('is-done', /checkpointed/i.test(pill.textContent) && !/needs/i.test(pill.textContent));
    $('inspector-role').textContent = 'role ' + panel.getAttribute('data-role');
    $('inspector-id').textContent = 'id ' + panel.id;
    const checkpoint = panel.querySelector('.checkpoint-form');
    const dispatchForm = panel.querySelector('.dispatch-form');
    if (checkpoint) parked.push([checkpoint, panel]);
    if (dispatchForm) parked.push([dispatchForm, panel]);
    slot(checkpointSlot, checkpoint, 'Checkpoint', 'No checkpoint controls on this artifact.');
    slot(dispatchSlot, dispatchForm, 'Dispatch',
      'This artifact is not a dispatch file. Open the dispatch artifact to run <code>halcyra dispatch</code>.');
    if (!fromHash) history.replaceState(null, '', '#artifact/' + encodeURIComponent(panel.id));
    window.scrollTo(x, y);
    requestAnimationFrame(() => window.scrollTo(x, y));
    stats();
  };
  document.addEventListener('submit', (event) => {
    const form = event.target;
    if (!form.classList || !form.classList.contains('dispatch-form')) return;
    event.preventDefault();
    const status = form.querySelector('.dispatch-status');
    const payload = {};
    form.querySelectorAll('input[name]').forEach((input) => { payload[input.name] = input.value; });
    status.textContent = 'Doctoring\u2026';
    fetch('/api/scaffold/dispatch', { method: 'POST', credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json', Accept: 'application/json' }, body: JSON.stringify(payload) })
      .then((r) => r.json().catch(() => ({})).then((body) => {
        status.textContent = r.status === 202 ? 'Accepted. Workers keep running if you close this tab. Watch the tracker.'
          : (body && body.error) || ('Dispatch refused (' + r.status + ')');
      }))
      .catch((e) => { status.textContent = 'Dispatch unavailable: ' + e; });
  });
  tabs.forEach((t) => t.addEventListener('click', (event) => {
    event.preventDefault();
    activate(decodeURIComponent(t.getAttribute('href').slice(1)), false);
  }));
  window.addEventListener('hashchange', () => { const id = fromFragment(); if (id) activate(id, true); });
  document.addEventListener('input', stats);
  document.addEventListener('hy-mode-change', stats);
  const start = fromFragment();
  if (start && byId(start)) activate(start, true);
  else if (panels.length) activate(shell.getAttribute('data-first-artifact') || panels[0].id, false);
  else panels.forEach((p) => { p.hidden = true; });
  window.scrollTo(0, 0);
})();
</script>)JS";

}  // namespace

std::string render_mode_script() { return RENDER_SCRIPT; }

std::string editor_scripts() { return std::string(GUARD_SCRIPT) + "\n" + RENDER_SCRIPT + "\n" + SHELL_SCRIPT; }

}  // namespace hy::web::scaffold
