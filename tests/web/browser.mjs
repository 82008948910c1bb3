// What the browser tests share: a static server for dist/web on 127.0.0.1
// and Debian's chromium started headless through puppeteer-core, with a new
// profile each time (removed at the end). No browser is ever downloaded.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png',
};

export function serve(root) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export async function startBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kovalmi-chromium-'));
  const args = [...(process.env.KOVALMI_WEBGL === 'llvmpipe' ? [] : ['--disable-gpu']), '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--no-default-browser-check', `--user-data-dir=${profile}`,
    // WebGL 2 on a software rasterizer, as on a machine without a GPU:
    // chromium's own SwiftShader, or (KOVALMI_WEBGL=llvmpipe) Mesa's llvmpipe
    // through ANGLE and EGL, the desktop game's rasterizer.
    ...(process.env.KOVALMI_WEBGL === 'llvmpipe'
      ? ['--use-gl=angle', '--use-angle=gl-egl', '--ignore-gpu-blocklist']
      : ['--use-angle=swiftshader', '--enable-unsafe-swiftshader']),
    // A page in the background keeps its pace: the tests' page is never shown.
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows', '--autoplay-policy=no-user-gesture-required',
    '--window-size=800,600'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: process.env.KOVALMI_CHROMIUM || '/usr/bin/chromium', headless: true, args,
    defaultViewport: { width: 800, height: 600 }, protocolTimeout: 300000,
  });
  const close = async () => {
    await browser.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// Waits until fn() in the page is truthy; fails after timeoutMs with what.
export async function waitInPage(page, what, fn, arg, timeoutMs = 120000) {
  try {
    return await page.waitForFunction(fn, { timeout: timeoutMs, polling: 100 }, arg);
  } catch (e) {
    const log = await page.evaluate(() => (window.kovalmiPage ? window.kovalmiPage.log.slice(-15) : []))
      .catch(() => []);
    throw new Error(`timed out waiting for ${what}; the page's last log lines:\n  ${log.join('\n  ')}`);
  }
}
