// The page around the game (kovalmi.js, the WebAssembly program, and
// kovalmi-data.js, its data): the canvas scaled to the page, the loading
// bar, the sound note, the file system with the save and settings kept in
// IndexedDB, and what ESC's save leads to. docs/web.md describes it.
//
// The game runs in the installed layout: the program is /kovalmi/games/kovalmi
// (what /proc/self/exe names), its game folder /kovalmi/share/kovalmi (the
// packed data), the machine saved in $XDG_DATA_HOME/kovalmi/Savedata.dat and
// the settings in $XDG_CONFIG_HOME/kovalmi/settings, both below /save, the
// folder kept in the browser's IndexedDB.
'use strict';

(function () {
  const canvas = document.getElementById('canvas');
  const status = document.getElementById('status');
  const bar = document.querySelector('#bar > div');
  const params = new URLSearchParams(location.search);

  // What the page's tests read (tests/web): where the game is, and its log.
  const page = window.kovalmiPage = { state: 'loading', log: [], exitCode: null, persisted: 0 };

  function fit() {
    const scale = Math.max(0.25, Math.min(innerWidth / 640, innerHeight / 480));
    canvas.style.width = Math.floor(640 * scale) + 'px';
    canvas.style.height = Math.floor(480 * scale) + 'px';
  }
  addEventListener('resize', fit);
  fit();

  // Keys the game reads, or that the desktop game keeps for itself (the
  // function keys, F11's full screen), never reach the browser: no reload on
  // F5, no scrolling on the arrows.
  const kept = /^(F\d+|Arrow\w+|Escape|Tab|Space|Backspace|Minus|Equal|NumpadAdd|NumpadSubtract)$/;
  addEventListener('keyup', (e) => { if (e.code === 'F11') { e.preventDefault(); e.stopPropagation(); } }, true);
  addEventListener('keydown', (e) => {
    if (kept.test(e.code) || e.key === ' ') e.preventDefault();
    // F11 is the browser's full screen (a page may ask for it only within a
    // key press), and so never reaches the game's own F11.
    if (e.code === 'F11') {
      e.stopPropagation();
      if (e.repeat) return;
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen().catch(() => {});
    }
  }, true);

  // Browsers start sound only after the player has pressed a key or
  // clicked: the note stays until then.
  function firstTouch() {
    document.getElementById('sound').style.display = 'none';
    removeEventListener('keydown', firstTouch, true);
    removeEventListener('mousedown', firstTouch, true);
  }
  addEventListener('keydown', firstTouch, true);
  addEventListener('mousedown', firstTouch, true);

  // Writes the save folder to IndexedDB (the game has written its files in
  // memory); one at a time, and again when asked meanwhile.
  let syncing = false, again = false;
  function persist(done) {
    if (syncing) { again = true; if (done) setTimeout(() => persist(done), 50); return; }
    syncing = true;
    FS.syncfs(false, (err) => {
      syncing = false;
      if (err) page.log.push('save folder: ' + err);
      else page.persisted++;
      if (again) { again = false; persist(); }
      if (done) done(err);
    });
  }
  page.persist = persist;
  addEventListener('visibilitychange', () => { if (document.hidden && page.state === 'running') persist(); });
  addEventListener('pagehide', () => { if (page.state === 'running') persist(); });

  // Emscripten's sleeps of no time (SDL's turn for the browser at each
  // picture's flip) are timers of 0 ms, which browsers hold back to 4 ms once
  // timers nest, as the game's always do: 4 ms a frame. A message the page
  // posts itself is taken as soon as what the browser has waiting is done.
  function quickZeroSleeps() {
    const timer = window.safeSetTimeout;
    if (typeof timer !== 'function') return;
    const channel = new MessageChannel();
    const waiting = [];
    channel.port1.onmessage = () => { const f = waiting.shift(); if (f) f(); };
    window.safeSetTimeout = (func, ms) => {
      if (ms > 0) return timer(func, ms);
      runtimeKeepalivePush();
      waiting.push(() => { runtimeKeepalivePop(); callUserCallback(func); });
      channel.port2.postMessage(0);
      return 0;
    };
  }

  function show(id, on) { document.getElementById(id).style.display = on ? 'block' : 'none'; }

  const args = ['--log', '-'].concat(params.getAll('arg'));
  window.Module = {
    canvas: canvas,
    arguments: args,
    // The file layer's word that a folder changed (src/files/files_sync_web.cpp):
    // the save was written.
    onFolderChanged: () => setTimeout(persist, 0),
    print: (text) => { page.log.push(text); console.log(text); },
    printErr: (text) => { page.log.push(text); console.warn(text); },
    setStatus: (text) => {
      // "Downloading data... (received/total)" from the data script.
      const m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text);
      if (m) {
        const [got, all] = [Number(m[1]), Number(m[2])];
        bar.style.width = (100 * got / all).toFixed(1) + '%';
        status.textContent = `Loading the machine… ${(got / 1e6).toFixed(1)} of ${(all / 1e6).toFixed(1)} MB`;
      } else if (text) {
        status.textContent = 'Starting…';
      }
    },
    preRun: [() => {
      quickZeroSleeps();
      FS.mkdirTree('/save');
      FS.mount(IDBFS, {}, '/save');
      FS.mkdirTree('/kovalmi/games');
      FS.writeFile('/kovalmi/games/kovalmi', '');
      try { FS.mkdirTree('/proc/self'); } catch (e) { /* there already */ }
      FS.symlink('/kovalmi/games/kovalmi', '/proc/self/exe');
      ENV.HOME = '/save';
      ENV.XDG_DATA_HOME = '/save/data';
      ENV.XDG_CONFIG_HOME = '/save/config';
      Module.addRunDependency('save folder');
      FS.syncfs(true, (err) => {
        if (err) page.log.push('save folder: ' + err);
        // A first visit: the canvas is drawn at 640 x 480 and scaled up
        // (WebGL does not tell the software rasterizer from a graphics card);
        // the player's settings file keeps the line from then on.
        const settings = '/save/config/kovalmi/settings';
        if (!FS.analyzePath(settings).exists) {
          FS.mkdirTree('/save/config/kovalmi');
          FS.writeFile(settings, '# kovalmi settings\nresolution = 640x480\n');
        }
        const save = FS.analyzePath('/save/data/kovalmi/Savedata.dat');
        page.startSave = save.exists ? Array.from(FS.readFile(save.path)) : null;
        if (params.has('autosave')) ENV.KOVALMI_AUTOSAVE_MS = params.get('autosave');
        // Benchmarks put their machine and key script in place here
        // (bench/web): a function of the file system, before the game starts.
        if (typeof window.kovalmiBeforeStart === 'function') window.kovalmiBeforeStart(FS);
        Module.removeRunDependency('save folder');
      });
    }],
    onRuntimeInitialized: () => {
      show('loading', false);
      page.state = 'running';
      canvas.focus();
      // The game writes its save at ESC and every minute of play: the folder
      // goes to IndexedDB every few seconds, and when the page is hidden.
      page.timer = setInterval(() => { if (page.state === 'running') persist(); }, 3000);
    },
    // ESC (or the game ending otherwise): the save is kept, the page says so,
    // and any key plays on from it.
    onExit: (code) => {
      page.exitCode = code;
      clearInterval(page.timer);
      persist(() => {
        page.state = code === 0 ? 'saved' : 'ended';
        if (code !== 0) {
          document.getElementById('failed').textContent =
            'The game stopped (exit ' + code + '): ' + page.log.slice(-3).join(' ');
          show('failed', true);
          return;
        }
        show('saved', true);
        const playOn = (e) => { e.preventDefault(); location.reload(); };
        setTimeout(() => {
          addEventListener('keydown', playOn, true);
          addEventListener('mousedown', playOn, true);
        }, 300);
      });
    },
  };
  window.addEventListener('error', (e) => {
    document.getElementById('failed').textContent = 'The game could not start: ' + e.message;
    show('failed', true);
  });
})();
