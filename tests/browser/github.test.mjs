// Alignment, Inventory, Backlog and Accounts in a real browser, against a GitHub
// stand-in on loopback that answers with GitHub's own published bodies.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { setTimeout as delay } from 'node:timers/promises';
import { git, look, startDashboard } from './harness.mjs';

const material = path.join(import.meta.dirname, '..', '..', 'build-github-material', 'material.json');
if (!fs.existsSync(material)) {
  throw new Error(`${material} is missing: run bash scripts/github-material.sh`);
}
const { examples, declared } = JSON.parse(fs.readFileSync(material, 'utf8'));

// Test-only tokens: the one typed into the page, and the one gh would give.
const token = 'ghp_TESTONLYdashboard0000000000000000000';
const ghToken = 'gho_TESTONLYimported00000000000000000000';

// GitHub as the sync reads it: the user, the account's repositories and their
// branches, each from the published example with the names this test needs. It
// accepts `accepted` tokens only, and holds a /user request while `hold` is set.
// The page disables every action while the service is busy, and an event sent as
// an action ends can report that a moment after it: a click waits until its
// button takes clicks, as a person would.
async function press(page, selector) {
  await page.waitForFunction((s) => {
    const button = document.querySelector(s);
    return button !== null && !button.disabled;
  }, {}, selector);
  await page.click(selector);
}

function gitHubStandIn() {
  const login = examples.user.body.login;
  const repository = (id, name, extra = {}) => ({
    ...examples.repositories.body[0], id, name, full_name: `${login}/${name}`,
    owner: { ...examples.repositories.body[0].owner, login }, default_branch: 'main',
    pushed_at: new Date().toISOString(), ...extra,
  });
  const stand = {
    accepted: new Set([ghToken]),
    hold: null,
    repos: [repository(1, 'app'), repository(2, 'lib'), repository(3, 'cloud-only', { private: true }),
      repository(4, 'old', { archived: true })],
  };
  const send = (answer, status, body) => {
    answer.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8' });
    answer.end(JSON.stringify(body));
  };
  stand.server = http.createServer(async (request, answer) => {
    const given = (request.headers.authorization ?? '').replace(/^Bearer /, '');
    if (!stand.accepted.has(given)) {
      return send(answer, 401, declared.requiresAuthentication.body);
    }
    const url = new URL(request.url, 'http://stand-in');
    if (url.pathname === '/user') {
      await stand.hold?.promise;
      return send(answer, 200, examples.user.body);
    }
    if (url.pathname === '/user/repos') return send(answer, 200, stand.repos);
    const branches = url.pathname.match(/^\/repos\/[^/]+\/([^/]+)\/branches$/);
    if (branches) return send(answer, 200, [{ ...examples.branches.body[0], name: 'main' }]);
    send(answer, 404, { message: 'Not Found' });
  });
  return stand;
}

let ctx;
let stand;
let base;

before(async () => {
  stand = gitHubStandIn();
  await new Promise((resolve) => stand.server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${stand.server.address().port}`;
  ctx = await startDashboard({
    prepare(c) {
      c.trackFixture();
      // app and lib read as GitHub's; notes stays local only.
      for (const name of ['app', 'lib']) {
        git(c.fixture[name], 'remote', 'set-url', 'origin', `https://github.com/octocat/${name}.git`);
      }
      c.q('config', 'set', 'sync.syncArchived', 'true');
      // No desktop's secret store: the token lands in secrets.json, where the test
      // can see that it went there and nowhere else.
      c.env.DBUS_SESSION_BUS_ADDRESS = `unix:path=${path.join(c.home, 'no-bus')}`;
      c.env.GITHUB_TOKEN = ghToken;
      // A terminal that is not there, and a VS Code that writes down what it opened.
      c.env.TERMINAL = path.join(c.home, 'no-such-terminal');
      const bin = path.join(c.home, 'bin');
      fs.mkdirSync(bin);
      fs.writeFileSync(path.join(bin, 'code'), `#!/bin/sh\necho "$1" > '${path.join(c.home, 'opened')}'\n`,
        { mode: 0o755 });
      c.env.PATH = `${bin}:${c.env.PATH}`;
      c.q('scan');
    },
  });
});

after(async () => {
  await ctx?.close();
  stand?.server.close();
});

// What a program started detached writes to `file`, once it has: it runs on after
// the daemon's answer.
async function written(file) {
  const deadline = Date.now() + 10_000;
  while (!fs.existsSync(file) || !fs.readFileSync(file, 'utf8').endsWith('\n')) {
    assert.ok(Date.now() < deadline, `nothing was written to ${file}`);
    await delay(50);
  }
  return fs.readFileSync(file, 'utf8').trim();
}

const noticeOf = (page, id) => page.$eval(`#${id}`, (p) => p.textContent);
const waitNotice = (page, id, pattern) => page.waitForFunction((i, source) =>
  new RegExp(source).test(document.getElementById(i).textContent), {}, id, pattern.source);

test('before any account, Alignment is derived from the scan and offers no command', async () => {
  const page = await ctx.open('alignment');
  const view = await ctx.read(page, '/api/v1/alignment');
  assert.deepEqual(view, ctx.json('alignment'));
  assert.equal(view.derivedOffline, true);
  assert.equal(await page.$eval('#alignment-derived', (p) => p.hidden), false);
  assert.equal(await page.$$eval('#alignment-sections pre', (all) => all.length), 0);
  const backlog = await ctx.open('backlog');
  assert.equal(await backlog.$eval('#backlog-empty', (p) => p.hidden), false, 'nothing synced yet');
  const accounts = await ctx.open('accounts');
  assert.equal(await accounts.$eval('#accounts-empty', (p) => p.hidden), false);
  for (const open of [page, backlog, accounts]) await open.close();
});

test('Accounts imports, removes, adds, revalidates and syncs, keeping the token out of sight', async () => {
  const page = await ctx.open('accounts');
  await page.click('#accounts-server summary');
  await page.type('#accounts-api-url', base);
  await press(page, '#accounts-import');
  await waitNotice(page, 'accounts-notice', /octocat: Connected/);
  assert.deepEqual((await ctx.read(page, '/api/v1/accounts')).rows, ctx.json('accounts', 'list'));

  // Removing asks first; Cancel keeps the account.
  await press(page, '#accounts-table button[aria-label="Remove octocat"]');
  assert.equal(await page.$eval('#accounts-remove-title', (h) => h.textContent), 'Remove this account?');
  await page.click('#accounts-remove button[value="cancel"]');
  assert.equal(ctx.json('accounts', 'list').length, 1);
  await press(page, '#accounts-table button[aria-label="Remove octocat"]');
  await press(page, '#accounts-remove-confirm');
  await waitNotice(page, 'accounts-notice', /Removed octocat/);
  await page.waitForFunction(() => !document.getElementById('accounts-empty').hidden);
  assert.deepEqual(ctx.json('accounts', 'list'), []);

  // A token GitHub refuses still adds the account, as Token Invalid.
  await press(page, '#accounts-add');
  assert.equal(await page.$eval('#accounts-token', (input) => input.type), 'password');
  await page.type('#accounts-name', 'Work');
  await page.type('#accounts-token', token);
  await press(page, '#accounts-add-confirm');
  await waitNotice(page, 'accounts-notice', /Work: Token Invalid — /);
  assert.equal(await page.$eval('#accounts-add-form', (form) => form.hidden), true);
  assert.equal(await page.$eval('#accounts-token', (input) => input.value), '');

  // Revalidate once GitHub takes it: busy while GitHub answers, and a second action
  // meanwhile is refused.
  stand.accepted.add(token);
  let release;
  stand.hold = { promise: new Promise((resolve) => { release = resolve; }) };
  await press(page, '#accounts-table button[aria-label="Revalidate Work"]');
  await page.waitForFunction(() => document.getElementById('accounts-sync').disabled);
  assert.equal((await ctx.read(page, '/api/v1/accounts')).isBusy, true);
  const refused = await page.evaluate(async () => {
    const { change } = await import('/assets/common.js');
    return change('/api/v1/accounts/sync').then(() => 'ran', (error) => error.message);
  });
  assert.match(refused, /another account action is still running/);
  release();
  stand.hold = null;
  await waitNotice(page, 'accounts-notice', /Work \(octocat\): Connected\./);
  assert.equal(await page.$eval('#accounts-sync', (button) => button.disabled), false);

  await press(page, '#accounts-sync');
  await waitNotice(page, 'accounts-notice', /Synced 1 of 1 accounts/);
  const state = await ctx.read(page, '/api/v1/accounts');
  assert.deepEqual(state.rows, ctx.json('accounts', 'list'));
  assert.deepEqual([state.rows[0].reposCount, state.rows[0].mappedCount], [4, 2]);
  const shown = await page.$$eval('#accounts-table tbody tr', (rows) =>
    rows.map((row) => [...row.cells].slice(0, 5).map((c) => c.textContent)));
  assert.deepEqual(shown, [['Work', 'octocat', 'Connected', '4', '2']]);

  // The token is in the secret store's file and in no answer nor other file.
  const answers = await Promise.all(['/api/v1/accounts', '/api/v1/alignment', '/api/v1/inventory',
    '/api/v1/backlog', '/api/v1/settings', '/api/v1/audit'].map((address) =>
    page.evaluate((a) => fetch(a).then((answer) => answer.text()), address)));
  for (const secret of [token, ghToken]) {
    assert.ok(answers.every((text) => !text.includes(secret)), 'no answer holds a token');
  }
  const holding = (secret) => fs.readdirSync(ctx.data, { recursive: true })
    .map((name) => path.join(ctx.data, name))
    .filter((file) => {
      // A file the service replaces meanwhile is gone by the time it is read.
      try {
        return fs.statSync(file).isFile() && fs.readFileSync(file, 'latin1').includes(secret);
      } catch {
        return false;
      }
    })
    .map((file) => path.relative(ctx.data, file));
  assert.deepEqual(holding(token), ['secrets.json']);
  assert.deepEqual(holding(ghToken), [], 'gh\'s token is asked for, never kept');
  await page.close();
});

test('after a sync, Alignment, Inventory and Backlog show what their commands print', async () => {
  const alignment = await ctx.open('alignment');
  const view = await ctx.read(alignment, '/api/v1/alignment');
  assert.deepEqual(view, ctx.json('alignment'));
  assert.equal(view.derivedOffline, false);
  assert.equal(await alignment.$eval('#alignment-derived', (p) => p.hidden), true);
  assert.deepEqual(await alignment.$$eval('#alignment-sections h2', (all) => all.map((h) => h.textContent)),
    view.sections.map((section) => section.title));
  const counts = await alignment.$eval('#alignment-counts', (list) => list.textContent);
  assert.ok(counts.includes(`On GitHub ${view.overview.withRemote}`), counts);
  assert.ok(counts.includes(`Needs push ${view.overview.needsPush}`), counts);

  // app has a commit to push: its command is copied, and its folder opens in VS
  // Code; the missing terminal is said plainly.
  const entry = view.sections.flatMap((s) => s.entries).find((e) => e.line.name === 'app');
  assert.ok(entry?.suggestion, JSON.stringify(view.sections));
  await ctx.browser.defaultBrowserContext().overridePermissions(`http://127.0.0.1:${ctx.port}`,
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const card = `#alignment-sections li[data-repo="${entry.line.repoID}"]`;
  await alignment.click(`${card} button[aria-label="Copy Command for app"]`);
  await waitNotice(alignment, 'alignment-notice', /^Copied the command for app/);
  assert.equal(await alignment.evaluate(() => navigator.clipboard.readText()), entry.suggestion.command);
  await alignment.click(`${card} button[aria-label="Open in VS Code for app"]`);
  await waitNotice(alignment, 'alignment-notice', /^Opened app in VS Code/);
  assert.equal(await written(path.join(ctx.home, 'opened')), entry.line.repoID);
  await alignment.click(`${card} button[aria-label="Open Terminal for app"]`);
  await waitNotice(alignment, 'alignment-notice', /no terminal to open: TERMINAL names/);
  const stranger = await alignment.evaluate(async () => {
    const { change } = await import('/assets/common.js');
    return change('/api/v1/alignment/terminal', { repoID: '/etc' }).then(() => 'opened', (e) => e.message);
  });
  assert.match(stranger, /no tracked repository has the id \/etc/);

  // Inventory: each filter in its order reads what inventory --json --filter prints;
  // the search narrows what was read.
  const inventory = await ctx.open('inventory');
  const filters = await inventory.$$eval('#inventory-filter option', (all) =>
    all.map((o) => [o.value, o.textContent]));
  assert.deepEqual(filters.map(([, label]) => label),
    ['All', 'Mapped', 'Remote Only', 'Local Only', 'Private', 'Stale', 'Active', 'Archived']);
  for (const [filter] of filters) {
    await inventory.select('#inventory-filter', filter);
    await inventory.waitForSelector(`#inventory-rows[data-filter="${filter}"]`);
    const state = await ctx.read(inventory, '/api/v1/inventory');
    assert.equal(state.filter, filter);
    assert.deepEqual(state.rows, ctx.json('inventory', '--filter', filter), filter);
    await inventory.waitForFunction((n) => document.getElementById('inventory-count').textContent
      === `${n} repositories (remote + local).`, {}, state.filtered.length);
  }
  await inventory.select('#inventory-filter', 'all');
  await inventory.waitForSelector('#inventory-rows[data-filter="all"]');
  await inventory.type('#inventory-search', 'CLOUD');
  await inventory.waitForFunction(() => document.querySelectorAll('#inventory-table tbody tr').length === 1);
  const row = await inventory.$eval('#inventory-table tbody tr', (tr) => [...tr.cells].map((c) => c.textContent));
  assert.deepEqual(row.slice(0, 4), ['cloud-only', 'Remote', 'Work', 'Private']);
  assert.deepEqual((await ctx.read(inventory, '/api/v1/inventory')).filtered,
    ctx.json('inventory', '--search', 'CLOUD'));
  await inventory.type('#inventory-search', 'zzz');
  await inventory.waitForFunction(() => !document.getElementById('inventory-empty').hidden);
  assert.equal(await noticeOf(inventory, 'inventory-empty'), 'No repository matches this filter.');
  await inventory.$eval('#inventory-search', (input) => { input.value = '   '; });
  await inventory.type('#inventory-search', ' ');
  await inventory.waitForFunction((n) => document.querySelectorAll('#inventory-table tbody tr').length === n,
    {}, ctx.json('inventory').length);

  // Backlog: each group's title and count, as backlog --json sorts them.
  const backlog = await ctx.open('backlog');
  const groups = await ctx.read(backlog, '/api/v1/backlog');
  assert.deepEqual(groups, ctx.json('backlog'));
  const headings = await backlog.$$eval('#backlog-groups h2', (all) => all.map((h) => h.textContent));
  const expected = [['active', 'Active'], ['needsCleanup', 'Needs Cleanup'], ['remoteOnly', 'Remote Only'],
    ['stale', 'Stale'], ['localOnly', 'Local Only']].map(([key, title]) => `${title} (${groups[key].length})`);
  assert.deepEqual(headings.slice(0, 5), expected);
  // Archived, but only GitHub has it: remote only comes first.
  assert.ok(groups.remoteOnly.some((item) => item.name === 'old' && item.isArchived));
  assert.deepEqual(await backlog.$$eval('[data-group="remoteOnly"] li', (all) =>
    all.filter((li) => li.textContent.includes('Archived')).map((li) => li.querySelector('strong').textContent)),
  ['old']);
  for (const open of [alignment, inventory, backlog]) await open.close();
});

test('Alignment, Inventory, Backlog and Accounts are readable light and dark, wide and narrow', async () => {
  for (const [screen, ready] of [['alignment', '#alignment-sections .card'],
    ['inventory', '#inventory-table tbody tr'], ['backlog', '#backlog-groups section'],
    ['accounts', '#accounts-table tbody tr']]) {
    const page = await ctx.open(screen);
    await look(page, screen, ready);
    const wide = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(wide <= 390, `${screen} is no wider than a phone (${wide} px)`);
    await page.close();
  }
});
