// The browser game in headless chromium (software WebGL 2), played as a
// player would, one fresh profile:
//   1. the page loads its data and draws the machine: the picture of frame 60
//      (the game's own --screenshot, in the page's file system) is the Linux
//      headless picture of the same frame within a small tolerance (the
//      rasterizers differ);
//   2. 20 quick taps of X launch 20 coins;
//   3. a held Z fires on its own, a coin every fifth frame;
//   4. P pauses: nothing moves and nothing is launched until P again; the
//      function keys reach the game (F4's payout) and not the browser (F5
//      reloads nothing);
//   5. ESC saves and shows "saved — press any key to play on"; a key reloads
//      the page, which resumes exactly that machine (its save from
//      IndexedDB, byte for byte: the same hand, the same coins);
//   6. a hidden page saves and ends the same way, and the next visit resumes.
// The machine is read from its save, which the game writes every half
// second of play here (KOVALMI_AUTOSAVE_MS through the page's autosave=).
//
//   node page_test.mjs DIST_WEB LINUX_FRAME60_PNG OUT_DIR
//
// Writes the page's screenshots into OUT_DIR. Exit 0 when all pass.
import fs from 'node:fs';
import path from 'node:path';
import { serve, startBrowser, waitInPage } from './browser.mjs';

const [dist, linuxPng, out] = process.argv.slice(2);
fs.mkdirSync(out, { recursive: true });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const failures = [];
function check(what, ok, detail) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}`);
  if (!ok) failures.push(what);
}

// The save's fields the tests read (core/game_state.h's offsets): coin slots
// in use, coins launched, coins in the hand.
function machineOf(bytes) {
  const view = new DataView(Uint8Array.from(bytes).buffer);
  let coins = 0;
  for (let i = 0; i < 1000; i++) if (view.getInt32(16 + 4 * i, true) !== 0) coins++;
  return { coins, launched: view.getInt32(28024, true), payout: view.getInt32(28028, true),
    hand: view.getInt32(28112, true) };
}
const savePath = '/save/data/kovalmi/Savedata.dat';
const readSave = (page) => page.evaluate((p) => {
  const f = FS.analyzePath(p);
  return f.exists ? Array.from(FS.readFile(p)) : null;
}, savePath);
// The machine after the next autosave (written at least every half second of play).
async function nextMachine(page) {
  const mtime = (p) => FS.analyzePath(p).exists && FS.stat(p).mtime.getTime();
  const before = await page.evaluate(mtime, savePath);
  await page.waitForFunction((p, t) => FS.analyzePath(p).exists && FS.stat(p).mtime.getTime() !== t,
    { timeout: 30000, polling: 50 }, savePath, before);
  return machineOf(await readSave(page));
}
// Waits (up to 30 s) until the save says at least `target` coins were
// launched; true when it does.
function launchedAtLeast(page, target) {
  return page.waitForFunction((p, target) => {
    if (!FS.analyzePath(p).exists) return false;
    const bytes = FS.readFile(p);
    return new DataView(bytes.buffer, bytes.byteOffset).getInt32(28024, true) >= target;
  }, { timeout: 30000, polling: 50 }, savePath, target).then(() => true, () => false);
}
async function tap(page, code, times, gapMs) {
  for (let i = 0; i < times; i++) {
    await page.keyboard.down(code);
    await sleep(30);
    await page.keyboard.up(code);
    await sleep(gapMs);
  }
}
// Mean difference per channel (0..255) and the share of pixels that differ
// by more than 64 in a channel, of two PNG pictures of the same size.
async function compare(page, a, b) {
  return page.evaluate(async (a, b) => {
    const load = async (bytes) => {
      const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)], { type: 'image/png' }));
      const c = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = c.getContext('2d');
      g.drawImage(bitmap, 0, 0);
      return g.getImageData(0, 0, bitmap.width, bitmap.height);
    };
    const [x, y] = [await load(a), await load(b)];
    if (x.width !== y.width || x.height !== y.height) return { size: `${x.width}x${x.height} vs ${y.width}x${y.height}` };
    let sum = 0, far = 0;
    for (let i = 0; i < x.data.length; i += 4) {
      let worst = 0;
      for (let k = 0; k < 3; k++) {
        const d = Math.abs(x.data[i + k] - y.data[i + k]);
        sum += d;
        worst = Math.max(worst, d);
      }
      if (worst > 64) far++;
    }
    const pixels = x.width * x.height;
    return { mean: sum / (3 * pixels), far: far / pixels };
  }, a, b);
}

const server = await serve(path.resolve(dist));
const { browser, close } = await startBrowser();
const started = Date.now();
try {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.log('page error:', e.message));
  const url = `http://127.0.0.1:${server.address().port}/?autosave=500&arg=--seed&arg=1` +
    '&arg=--screenshot&arg=60:/tmp/frame60.png';
  await page.goto(url);

  // 1. Loading, then the machine at frame 60. (A run with --seed and
  // --screenshot is not plain play: no help page opens by itself. Enter, a
  // key the game does not read, would close one.)
  await waitInPage(page, 'the game to start', () => window.kovalmiPage && kovalmiPage.state === 'running', null, 180000);
  await sleep(1500);
  await page.screenshot({ path: path.join(out, 'first-visit.png') });
  await page.keyboard.press('Enter');
  await waitInPage(page, 'frame 60', () => FS.analyzePath('/tmp/frame60.png').exists, null, 180000);
  await sleep(500);
  await page.screenshot({ path: path.join(out, 'playing.png') });
  const shot = await page.evaluate(() => Array.from(FS.readFile('/tmp/frame60.png')));
  fs.writeFileSync(path.join(out, 'frame60-web.png'), Uint8Array.from(shot));
  const diff = await compare(page, shot, Array.from(fs.readFileSync(linuxPng)));
  check('frame 60 is the Linux picture (mean difference < 6, pixels far off < 3 %)',
    diff.mean < 6 && diff.far < 0.03, JSON.stringify(diff));

  // 2. 20 quick taps of X.
  const m0 = await nextMachine(page);
  await tap(page, 'KeyX', 20, 70);
  // Every tap is read by a frame of its own: on a slow machine they take a
  // while. Then one more autosave, to see no more than 20 went.
  await launchedAtLeast(page, m0.launched + 20);
  await nextMachine(page);
  const m1 = await nextMachine(page);
  check('20 taps of X launch 20 coins', m1.launched - m0.launched === 20,
    `launched ${m0.launched} -> ${m1.launched}, hand ${m0.hand} -> ${m1.hand}`);

  // 3. Z held: coins go on being launched (one every fifth frame) until it
  // is let go; the test holds it until five have gone or 20 s have passed.
  await page.keyboard.down('KeyZ');
  const heldSince = Date.now();
  const fired = await launchedAtLeast(page, m1.launched + 5);
  await page.keyboard.up('KeyZ');
  await sleep(600);
  const m2 = await nextMachine(page);
  check('a held Z fires on its own (5 coins from one press)', fired && m2.launched - m1.launched >= 5,
    `launched ${m1.launched} -> ${m2.launched} in ${((Date.now() - heldSince) / 1000).toFixed(1)} s`);

  // 4. P: the picture holds, X launches nothing, the save is not written.
  await page.keyboard.press('KeyP');
  await sleep(800);
  const pausedSave = await readSave(page);
  const still1 = await page.screenshot({ encoding: 'binary' });
  await tap(page, 'KeyX', 3, 100);
  await sleep(1500);
  const still2 = await page.screenshot({ encoding: 'binary' });
  fs.writeFileSync(path.join(out, 'paused.png'), still2);
  const held = JSON.stringify(await readSave(page)) === JSON.stringify(pausedSave);
  check('P pauses (the picture and the machine hold)', held && Buffer.compare(still1, still2) === 0,
    `save unchanged ${held}`);
  await page.keyboard.press('KeyP');
  await sleep(300);
  const m3 = await nextMachine(page);
  await tap(page, 'KeyX', 1, 100);
  await launchedAtLeast(page, m2.launched + 1);
  const m4 = await nextMachine(page);
  check('P again plays on (the taps while paused are gone, X launches again)',
    m3.launched === m2.launched && m4.launched === m2.launched + 1, `launched ${m2.launched} -> ${m3.launched} -> ${m4.launched}`);

  // The function keys are the game's: F4 adds 500 to the payout, F5 does
  // not reload the page.
  await page.evaluate(() => { window.stillThisPage = true; });
  const f0 = await nextMachine(page);
  await page.keyboard.press('F4');
  await page.keyboard.press('F5');
  await sleep(600);
  const f1 = await nextMachine(page);
  const samePage = await page.evaluate(() => window.stillThisPage === true);
  check('F4 reaches the game, F5 does not reload the page', samePage && f1.payout - f0.payout > 400,
    `payout ${f0.payout} -> ${f1.payout}, same page ${samePage}`);

  // 5. ESC saves; a key reloads the page and resumes that machine.
  await page.keyboard.press('Escape');
  await waitInPage(page, 'the saved note', () => kovalmiPage.state === 'saved', null, 60000);
  await page.screenshot({ path: path.join(out, 'saved.png') });
  const atEsc = await readSave(page);
  const visible = await page.evaluate(() => getComputedStyle(document.getElementById('saved')).display !== 'none');
  check('ESC saves and says so', Array.isArray(atEsc) && atEsc.length === 28128 && visible, `exit ${await page.evaluate(() => kovalmiPage.exitCode)}`);
  await sleep(500);
  await Promise.all([page.waitForNavigation({ timeout: 60000 }), page.keyboard.press('KeyA')]);
  await waitInPage(page, 'the game to start again', () => window.kovalmiPage && kovalmiPage.state === 'running', null, 180000);
  const resumed = await page.evaluate(() => kovalmiPage.startSave);
  const same = JSON.stringify(resumed) === JSON.stringify(atEsc);
  const a = machineOf(atEsc), b = resumed ? machineOf(resumed) : {};
  check('a reload resumes the machine (the save at ESC, byte for byte)', same,
    `hand ${a.hand} -> ${b.hand}, coins ${a.coins} -> ${b.coins}`);
  await waitInPage(page, 'frame 60 again', () => FS.analyzePath('/tmp/frame60.png').exists, null, 180000);
  const after = await nextMachine(page);
  check('the resumed game plays from it', after.launched === a.launched, `launched ${after.launched}`);
  await page.screenshot({ path: path.join(out, 'resumed.png') });

  // 6. The page hidden (another tab, the window minimized, the tab about to
  // close): the game saves and ends as after ESC, and the next visit resumes
  // from there.
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await waitInPage(page, 'the save at hiding', () => kovalmiPage.state === 'saved', null, 60000);
  const atHide = await readSave(page);
  const persisted = await page.evaluate(() => kovalmiPage.persisted > 0);
  await page.evaluate(() => {
    delete document.hidden;
    delete document.visibilityState;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await sleep(500);
  await Promise.all([page.waitForNavigation({ timeout: 60000 }), page.keyboard.press('KeyA')]);
  await waitInPage(page, 'the game after hiding', () => window.kovalmiPage && kovalmiPage.state === 'running', null, 180000);
  const afterHide = await page.evaluate(() => kovalmiPage.startSave);
  check('hiding the page saves the machine, and the next visit resumes it',
    persisted && Array.isArray(atHide) && JSON.stringify(afterHide) === JSON.stringify(atHide),
    `launched ${machineOf(atHide).launched}`);
} catch (e) {
  check('the page test ran to its end', false, e.message);
} finally {
  await close();
  server.close();
}
console.log(`browser tests: ${failures.length ? failures.length + ' failed' : 'all passed'} in ${((Date.now() - started) / 1000).toFixed(1)} s`);
process.exit(failures.length ? 1 : 0);
