// One windowed run of the browser game in headless chromium (software WebGL
// 2), its machine and key script put in place before it starts; writes its
// trace. For bench/web/compare.sh.
//
//   node browser_run.mjs DIST_WEB SAVE KEYS FRAMES OUT_TRACE
import fs from 'node:fs';
import path from 'node:path';
import { serve, startBrowser, waitInPage } from '../../tests/web/browser.mjs';

const [dist, save, keys, frames, out] = process.argv.slice(2);
const server = await serve(path.resolve(dist));
const { browser, close } = await startBrowser();
try {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument((save, keys) => {
    window.kovalmiBeforeStart = (FS) => {
      FS.mkdirTree('/save/data/kovalmi');
      FS.writeFile('/save/data/kovalmi/Savedata.dat', new Uint8Array(save));
      FS.writeFile('/save/config/kovalmi/settings', '# kovalmi settings\nresolution = 640x480\nhelp_shown = 1\n');
      FS.writeFile('/tmp/keys.txt', keys);
    };
  }, Array.from(fs.readFileSync(save)), fs.readFileSync(keys, 'utf8'));
  await page.goto(`http://127.0.0.1:${server.address().port}/?arg=--seed&arg=1&arg=--frames&arg=${frames}` +
    '&arg=--keys&arg=/tmp/keys.txt&arg=--trace&arg=/tmp/run.trace');
  await waitInPage(page, 'the run to end', () => window.kovalmiPage && kovalmiPage.state === 'saved', null,
    180000 + 200 * Number(frames));
  fs.writeFileSync(out, Uint8Array.from(await page.evaluate(() => Array.from(FS.readFile('/tmp/run.trace')))));
  // What the game's log says of the renderer and the frames' pace.
  for (const line of await page.evaluate(() => kovalmiPage.log)) {
    if (/pacing|renderer|picture|video/i.test(line)) console.log(`  page log: ${line}`);
  }
} finally {
  await close();
  server.close();
}
