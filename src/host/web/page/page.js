// SPDX-License-Identifier: MIT
// The page around the demo: the start screen, the canvas, the controls, the keyboard and the
// touch gestures, what a screen reader hears, Web Audio, and the loading of the program itself.
// The program (kelmori.js and kelmori.wasm) calls in through Module.page; everything shown to
// the reader goes in as text, never markup.
'use strict';
(() => {
  const $ = id => document.getElementById(id);
  const canvas = $('screen');
  const start = $('start');
  const how = $('how');
  const end = $('end');
  const status = $('status');
  const muteButton = $('mute');
  const fullscreenButton = $('fullscreen');
  const announcer = $('announce');
  const onView = $('on-view');

  // ?embed lays the page out for a frame: the picture, Start and the controls, no long text.
  // It is read here for the first layout, by the rule the program reads the address with
  // (which then says how it reads it, page.embedded).
  const embedWord = new URLSearchParams(location.search).get('embed');
  const setEmbedded = on => document.documentElement.toggleAttribute('data-embed', on);
  setEmbedded(embedWord !== null && ['', '1', 'true', 'yes', 'on'].includes(embedWord));
  // The start screen offers only what the page may do: in a frame without full screen, none.
  if (!document.fullscreenEnabled) {
    $('fullscreen-keys').hidden = true;
    $('touch-buttons').textContent = 'the buttons by the picture: the speed, the look and mute';
  }

  const controls = new KelmoriControls($('controls'), $('paused-sign'), canvas);
  const bar = new KelmoriTimelineBar($('bar-slot'), {
    ready: () => phase !== 'loading' && phase !== 'failed' && Module._kelmori_run_length() > 0,
    seekTo: (seconds, arrival) => Module._kelmori_seek_to(seconds, arrival),
    position: () => (phase === 'running' ? Module._kelmori_position() : -1),
    ended: () => phase === 'ended',
    paused: () => Module._kelmori_paused() === 1,
    length: () => Module._kelmori_run_length(),
    partStart: part => Module._kelmori_part_start(part),
  }, () => controls.poke());
  controls.placeTimeline = (mode, picture, size) => bar.place(mode, picture, size);
  controls.layout();

  // 'loading', 'ready' (start screen), 'running', 'ended', 'failed'
  let phase = 'loading';
  function setPhase(next) {
    phase = next;
    controls.setPhase(next);
  }
  let startWhenReady = false;
  let audio = null;  // { ctx, gain }
  let muted = false;
  let statusTimer = 0;

  // What a screen reader hears: one polite line at a time. The test hook keeps them all.
  const announced = [];
  function announce(line) {
    announcer.textContent = line;
    announced.push(line);
  }

  function say(line) {
    status.textContent = line;
    status.hidden = false;
    announce(line);
    clearTimeout(statusTimer);
    statusTimer = setTimeout(() => { status.hidden = true; }, 6000);
  }

  // On a touch screen the start screen speaks of taps first, and of keys not at all.
  const touchFirst = window.matchMedia && matchMedia('(pointer: coarse)').matches;
  if (touchFirst) {
    $('touch-hints').hidden = false;
    $('keys').hidden = true;
    how.textContent = 'Tap to start, with sound.';
  }

  // A line for the start screen; while the demo plays it shows at the bottom for a while.
  function notice(line) {
    const item = document.createElement('li');
    item.textContent = line;
    $('notices').append(item);
    if (phase === 'running') say(line);
  }

  // Loading failed or cannot work here: one clear message where the start screen was.
  function fail(message) {
    if (phase === 'failed') return;
    setPhase('failed');
    start.hidden = false;
    start.style.cursor = 'default';
    start.classList.add('failed');
    how.textContent = message;
    for (const id of ['keys', 'touch-hints', 'start-button', 'loading']) $(id).hidden = true;
    end.hidden = true;
  }

  // Opened from a file the browser makes neither the drawing worker nor the program's fetch:
  // the page says at once how to open it instead.
  if (location.protocol === 'file:') {
    fail('Opened from a file, the page cannot load the demo: serve this folder, for example ' +
         'with make web-serve, and open the address it prints.');
    return;
  }

  // ---- The screenshot's file --------------------------------------------------------------

  // A picture of colour indices as the PNG file the program's recorder writes for it: 8-bit
  // indexed with the 16-colour palette, its pixel aspect in a pHYs chunk (so that viewers show
  // it at 4:3), rows unfiltered. The browser's own deflate compresses it, so the bytes may
  // differ from the recorder's file; the picture and the chunks are the same.
  const crcTable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length);
    const view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  }

  // A Blob of the PNG for `pixels` (width x height indices), the pixel aspect aspectX:aspectY,
  // `palette` 16 times red, green and blue.
  async function pictureFile(pixels, width, height, aspectX, aspectY, palette) {
    const rows = new Uint8Array((width + 1) * height);
    for (let y = 0; y < height; ++y) {
      rows.set(pixels.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
    }
    const deflated = new Uint8Array(await new Response(
        new Blob([rows]).stream().pipeThrough(new CompressionStream('deflate'))).arrayBuffer());
    const header = new Uint8Array(13);
    const h = new DataView(header.buffer);
    h.setUint32(0, width);
    h.setUint32(4, height);
    header.set([8, 3, 0, 0, 0], 8);  // 8 bits, indexed, deflate, no filter choice, no interlace
    // Pixels per unit along x and y: a pixel aspect of x : y is y : x per unit.
    const phys = new Uint8Array(9);
    const p = new DataView(phys.buffer);
    p.setUint32(0, aspectY);
    p.setUint32(4, aspectX);
    const signature = new Uint8Array([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]);
    return new Blob([signature, chunk('IHDR', header), chunk('PLTE', new Uint8Array(palette)),
                     chunk('pHYs', phys), chunk('IDAT', deflated), chunk('IEND', new Uint8Array(0))],
                    { type: 'image/png' });
  }

  // The browser downloads the picture as `name`.
  async function downloadPicture(name, pixels, width, height, aspectX, aspectY, palette) {
    const blob = await pictureFile(pixels, width, height, aspectX, aspectY, palette);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // ---- The site's files ---------------------------------------------------------------------

  // The build names each file the page loads with its version ("kelmori.js?v=…", in
  // index.html's kelmori-files), so that no cache on the way answers with another build's.
  const versions = new Map();
  for (const file of (document.querySelector('meta[name="kelmori-files"]')?.content || '').split(' ')) {
    if (file) versions.set(file.split('?')[0], file);
  }
  const siteFile = name => versions.get(name) || name;

  // A host that requires Trusted Types for scripts ("require-trusted-types-for 'script'") takes
  // a script's address only from a policy: the page's own lets through its own scripts and
  // nothing else. Where the host allows no policy of that name, the page goes on with plain
  // addresses, which such a host refuses; the start screen then says so.
  const scripts = ['kelmori.js', 'draw_worker.js', 'picture_drawer.js', 'service_worker.js'];
  let scriptPolicy = null;
  let policyRefused = false;
  if (window.trustedTypes) {
    try {
      scriptPolicy = trustedTypes.createPolicy('kelmori', {
        createScriptURL(url) {
          if (scripts.some(name => siteFile(name) === url)) return url;
          throw new TypeError(`not a script of the page: ${url}`);
        },
      });
    } catch (error) {
      policyRefused = true;
    }
  }
  const scriptUrl = name => (scriptPolicy ? scriptPolicy.createScriptURL(siteFile(name)) : siteFile(name));

  // Why a file could not be loaded, in words for the start screen.
  function loadFailure(file, error) {
    if (policyRefused && error instanceof TypeError) {
      return "The demo could not be loaded: the host's Trusted Types allow no policy named " +
             'kelmori, which its scripts need.';
    }
    return `The demo could not be loaded: ${file} (${String(error && error.message || error)}).`;
  }

  // Whatever else stops the page as it loads is said too, never an endless "Loading…".
  const fileOf = url => String(url || '').split('/').pop().split('?')[0] || 'the page';
  window.addEventListener('error', event => {
    if (phase === 'loading') fail(loadFailure(fileOf(event.filename), event.error || event.message));
  });
  window.addEventListener('unhandledrejection', event => {
    if (phase === 'loading') fail(loadFailure('the page', event.reason));
  });

  // ---- Sound -------------------------------------------------------------------------------

  // Made on the first gesture, which is what lets a browser play it.
  let soundWanted = true;  // not with ?mute
  function openAudio() {
    if (audio !== null || !soundWanted) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      audio = false;
      notice('This browser has no Web Audio: the demo plays silently.');
      return;
    }
    try {
      let ctx;
      try {
        ctx = new Context({ sampleRate: 48000 });
      } catch (error) {
        ctx = new Context();
      }
      const gain = ctx.createGain();
      gain.gain.value = muted ? 0 : 1;
      gain.connect(ctx.destination);
      // tone: the worklet that plays the stream on the audio thread, once it is loaded (the
      // sound waits for it meanwhile); without one the program schedules buffers instead.
      audio = { ctx, gain, tone: null, loading: null, stream: 0, heldOrigin: NaN, held: 0 };
      if (ctx.audioWorklet && typeof AudioWorkletNode === 'function') openTone(audio);
    } catch (error) {
      audio = false;
      notice('The browser refused sound (' + String(error && error.message || error) +
             '): the demo plays silently.');
    }
  }

  function openTone(sound) {
    sound.loading = sound.ctx.audioWorklet.addModule(siteFile('sound_worklet.js')).then(() => {
      const tone = new AudioWorkletNode(sound.ctx, 'kelmori-tone',
                                        { numberOfInputs: 0, outputChannelCount: [1] });
      tone.port.onmessage = ({ data }) => {
        if (data.stream !== sound.stream) return;
        sound.heldOrigin = data.origin;
        sound.held = data.held;
      };
      tone.connect(sound.gain);
      sound.tone = tone;
    }).catch(error => {
      console.warn('The sound is made on the main thread: ' + String(error && error.message || error));
    }).finally(() => { sound.loading = null; });
  }

  // While the page suspends the context (a hidden tab) or resumes it, what the program would
  // make now would go unheard: it waits (audioTime), for a few seconds at most, which is
  // what a browser may take to open its sound device (Firefox over PulseAudio: about 2 s).
  let audioHeldUntil = 0;
  const resumeGraceMs = 3000;
  function resumeAudio() {
    if (!audio) return;
    audioHeldUntil = performance.now() + resumeGraceMs;
    const { ctx } = audio;
    ctx.resume().catch(() => {}).then(() => { audioHeldUntil = 0; });
    setTimeout(() => {
      if (audio && ctx.state !== 'running' && !document.hidden && phase === 'running') {
        say('The browser holds back the sound: the demo plays silently.');
      }
    }, resumeGraceMs);
  }

  function setMuted(on) {
    if (!soundWanted) return;
    muted = on;
    if (audio) audio.gain.gain.value = on ? 0 : 1;
    muteButton.setAttribute('aria-pressed', String(on));
  }

  const captured = [];  // what was handed to Web Audio, for the browser tests
  let firstSound = null;
  function capture(samples, first, when) {
    // The first sound's moment: the picture then on view and the demo's clock.
    if (captured.length === 0) {
      firstSound = { frame: window.kelmoriTest.frame(), elapsed: Module._kelmori_test_elapsed() };
    }
    captured.push({ first, when, samples: Int16Array.from(samples) });
  }

  // ---- Full screen -------------------------------------------------------------------------

  function toggleFullscreen() {
    const root = document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (root.requestFullscreen) {
      root.requestFullscreen().catch(() => {});
    }
  }
  // The button's name says what it does now.
  document.addEventListener('fullscreenchange', () => {
    const on = document.fullscreenElement !== null;
    fullscreenButton.classList.toggle('on', on);
    $('fullscreen-name').textContent = on ? 'Exit full screen' : 'Full screen';
  });
  if (!document.fullscreenEnabled) fullscreenButton.hidden = true;

  // ---- What is on view, for the eye and the ear -----------------------------------------

  const partText = {
    'title': 'the title: its texts over a background that changes colour every second',
    'blob': 'the blob: a wobbling filled blob',
    'star': 'the star: a turning, pulsing twelve-pointed star',
    'cube': 'the cube: a turning wireframe cube under its caption',
    'closing screen': 'the closing screen: the greetings, with a tune',
  };
  let shownPart = '';
  let shownPaused = false;
  let shownMessage = '';
  function describe(text) { onView.textContent = text; }

  function viewChanged(part, paused, message) {
    const lines = [];
    if (part !== shownPart) lines.push(part);
    if (paused !== shownPaused) lines.push(paused ? 'paused' : 'playing');
    // The message and its prompt: "*Break*  Hit any key to return to system" reads "Break.
    // Hit any key to return to system".
    if (message && message !== shownMessage) {
      lines.push(message.split(/\s{2,}/).map(part => part.replace(/^\*(.+)\*$/, '$1')).join('. '));
    }
    if (paused !== shownPaused) parentWindow.tell(paused ? 'pause' : 'play', { t: demoTime() });
    if (part !== shownPart) parentWindow.tell('part', { t: demoTime(), part });
    shownPart = part;
    shownPaused = paused;
    shownMessage = message;
    controls.setPaused(paused);
    describe((partText[part] || part) + (paused ? ' (paused)' : ''));
    if (lines.length > 0) announce(lines.join('. '));
  }

  // ---- What the program calls --------------------------------------------------------------

  // The drawing goes to draw_worker.js, off the main thread, once it has started and taken
  // the canvas; where it cannot (no worker, no OffscreenCanvas), the main thread draws.
  let drawer = null;  // the worker that has the canvas
  let drawHere = null;  // or: draws here
  // The worker draws one picture at a time. What comes meanwhile does not queue up behind
  // it: only the newest picture waits, and goes once the worker says it drew the last one.
  // Where a draw takes longer than the program takes to make a picture (a software GPU on a
  // busy machine), the canvas shows the newest picture a draw late, not a backlog that grows
  // seconds behind the demo.
  let drawing = false;
  let waiting = null;  // the newest picture not yet handed to a drawer
  // Each picture the program hands is numbered; onCanvas: the newest one drawn; glowing:
  // whether a mono look's afterglow still fades on the canvas.
  let pictureNumber = 0;
  let onCanvas = 0;
  let glowing = false;
  let lastPicture = null;  // the newest picture's size and place, for a test's own pictures
  const drawerAnswers = [];  // a test's questions to the drawer, answered in turn

  // What a drawer says: a picture drawn (number > 0), and whether its look still glows.
  function told(number, glowingNow, drawnAt) {
    glowing = glowingNow;
    if (number === 0) return;
    onCanvas = number;
    if (drawnAt) page.firstFrameAt = drawnAt;
    drawing = false;
    handWaiting();
  }

  let paletteRgb = [];
  let lookTables = null;  // the look's tables for the picture's size, once the program gave some
  function drawOnMainThread() {
    const script = document.createElement('script');
    try {
      script.src = scriptUrl('picture_drawer.js');
    } catch (error) {
      fail(loadFailure('picture_drawer.js', error));
      return;
    }
    script.onload = () => {
      const pictures = new PictureDrawer(canvas, (picture, glowingNow) => {
        told(picture ? picture.number : 0, glowingNow, picture && picture.report ? performance.now() : 0);
      });
      pictures.setPalette(paletteRgb);
      if (lookTables) pictures.setLook(lookTables);
      drawHere = picture => pictures.draw(picture);
      drawHere.pictures = pictures;
      handWaiting();
    };
    script.onerror = () => fail('The demo could not be loaded: picture_drawer.js did not arrive.');
    document.body.append(script);
  }

  function draw(picture) {
    picture.number = ++pictureNumber;
    // The first picture after a gesture reports when it was drawn, or the one in its place.
    if (waiting && waiting.report) picture.report = true;
    waiting = picture;
    handWaiting();
  }

  function handWaiting() {
    if (!waiting || drawing || !(drawer || drawHere)) return;
    const picture = waiting;
    waiting = null;
    if (drawer) {
      drawing = true;
      drawer.postMessage(picture, [picture.pixels.buffer]);
    } else {
      drawHere(picture);
    }
  }

  // The worker loads the drawer first (the build's version of it), and takes the canvas only
  // once it has: a worker that fails before leaves the canvas to the main thread.
  function drawInWorker() {
    const worker = new Worker(scriptUrl('draw_worker.js'));
    worker.postMessage({ drawer: siteFile('picture_drawer.js') });
    worker.onmessage = ({ data }) => {
      if (data === 'ready') {
        const offscreen = canvas.transferControlToOffscreen();
        worker.postMessage({ canvas: offscreen, palette: paletteRgb, lookTables }, [offscreen]);
        drawer = worker;
        handWaiting();
        return;
      }
      if (data.state) {
        drawerAnswers.shift()?.(data.state);
        return;
      }
      // A picture drawn: the next may go.
      told(data.drawn, data.glowing, data.drawnAt ? data.drawnAt - performance.timeOrigin : 0);
    };
    worker.onerror = event => {
      event.preventDefault();
      if (!drawer) drawOnMainThread();
    };
  }
  let workerMade = false;
  if (typeof Worker === 'function' && canvas.transferControlToOffscreen) {
    try {
      drawInWorker();
      workerMade = true;
    } catch (error) {
      // A host that refuses the worker's address: the main thread draws.
    }
  }
  if (!workerMade) {
    drawOnMainThread();
  }

  let webglFound;  // undefined until asked
  let lastPlace = '';
  let firstFrameAsked = false;
  const turns = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => { const resume = turns.shift(); if (resume) resume(); };
  let wakeProgram = null;

  const page = {
    gestureAt: 0,
    firstFrameAt: 0,
    endedAt: 0,  // the demo's clock when the run ended, in seconds

    // The program sleeps until woken, or `ms` milliseconds at most (none when negative).
    sleep(ms) {
      return new Promise(resolve => {
        wakeProgram = resolve;
        if (ms >= 0) setTimeout(resolve, ms);
      }).then(() => { wakeProgram = null; });
    },
    wake() {
      if (wakeProgram) wakeProgram();
    },
    // A copy of `text` in the program's memory, as a C string it frees.
    copyString(text) {
      const bytes = new TextEncoder().encode(text);
      const copy = Module._malloc(bytes.length + 1);
      Module.HEAPU8.set(bytes, copy);
      Module.HEAPU8[copy + bytes.length] = 0;
      return copy;
    },

    yieldTurn() {
      return new Promise(resolve => { turns.push(resolve); channel.port2.postMessage(0); });
    },
    notice,
    // With ?mute the page opens no sound at all: the button shows it, and does nothing.
    wantSound(wanted) {
      soundWanted = wanted;
      if (wanted) return;
      muted = true;
      muteButton.setAttribute('aria-pressed', 'true');
      muteButton.setAttribute('aria-disabled', 'true');
      muteButton.title = 'The address asks for no sound (mute)';
    },
    started() {
      setPhase('running');
      start.hidden = true;
      // The page's heading stays for a screen reader while the start screen is gone.
      $('title-heard').hidden = false;
      end.hidden = true;
      shownPart = '';
      shownPaused = false;
      shownMessage = '';
      if (audio === false) say($('notices').lastChild.textContent);
      parentWindow.tell('play', { t: demoTime() });
    },
    ended(exitCode) {
      page.endedAt = Module._kelmori_test_elapsed();
      setPhase('ended');
      controls.setPaused(false);
      $('end-error').hidden = exitCode === 0;
      end.hidden = false;
      describe('the end: the blank text screen');
      announce(exitCode === 0 ? 'the end' : 'the end, after an error');
      soundSign(false);
      parentWindow.tell('ended');
    },
    embedded(on) {
      setEmbedded(on);
      controls.layout();
    },
    viewChanged,

    // The viewport's size in device pixels, into heap[at] and heap[at + 1].
    canvasSize(heap, at) {
      const ratio = window.devicePixelRatio || 1;
      heap[at] = Math.max(1, Math.round(document.documentElement.clientWidth * ratio));
      heap[at + 1] = Math.max(1, Math.round(document.documentElement.clientHeight * ratio));
    },

    // How much of the picture's height, from its foot, the controls cover while they show over
    // it: the position line goes above that.
    covered() { return controls.covered; },

    // Whether the drawer can have WebGL 2, which draws every look: asked once, of a canvas of
    // the page's own (a worker's OffscreenCanvas has it where the page has).
    webgl() {
      if (webglFound === undefined) {
        webglFound = false;
        try {
          const gl = typeof WebGL2RenderingContext === 'function' &&
                     document.createElement('canvas').getContext('webgl2');
          webglFound = Boolean(gl);
          if (gl) gl.getExtension('WEBGL_lose_context')?.loseContext();
        } catch (error) {
          // No WebGL 2: the 2D canvas draws.
        }
      }
      return webglFound;
    },
    // A look's tables for the picture's size (see web_presenter.cpp), drawn from the next
    // picture on.
    lookTables(tables) {
      lookTables = tables;
      if (drawer) drawer.postMessage({ lookTables });
      if (drawHere) drawHere.pictures.setLook(lookTables);
    },
    // The look shown now, by name: the look button says it.
    lookChanged(name) {
      controls.setLook(name);
    },
    // The speed the demo plays at ("0.5"): the speed button says it; a change while the demo
    // plays is heard as well.
    speedChanged(speed) {
      controls.setSpeed(speed);
      if (phase === 'running') announce(`Speed ×${speed}`);
    },
    // The A-B loop's marks, in seconds (negative: not set), on the timeline bar.
    loopChanged(a, b) {
      bar.loopMarks(a, b);
    },
    // The screenshot key: the browser downloads the native picture as `name`.
    downloadPicture(name, pixels, width, height, aspectX, aspectY) {
      downloadPicture(name, pixels.slice(), width, height, aspectX, aspectY, paletteRgb)
          .catch(error => say('No screenshot: ' + String(error && error.message || error)));
    },

    // The colours of the pictures' indices: 16 times red, green and blue.
    palette(rgb) {
      paletteRgb = Array.from(rgb);
      if (drawer) drawer.postMessage({ palette: paletteRgb });
      if (drawHere) drawHere.pictures.setPalette(paletteRgb);
    },

    // `at`: the viewport's width and height, the picture's x, y, width and height in it (all in
    // device pixels), the pre-scale across and down, smooth or not. The canvas holds the
    // native picture repeated into whole blocks; where that is a little larger than the
    // picture's place, the browser shrinks it smoothly into its place as it composites the
    // page, off the main thread.
    present(pixels, width, height, at) {
      const [viewW, viewH, x, y, w, h, prescaleX, prescaleY, , look] = at;
      const place = [viewW, viewH, x, y, w, h].join();
      if (place !== lastPlace) {
        const ratio = window.devicePixelRatio || 1;
        canvas.style.left = `${x / ratio}px`;
        canvas.style.top = `${y / ratio}px`;
        canvas.style.width = `${w / ratio}px`;
        canvas.style.height = `${h / ratio}px`;
        controls.placePicture({ x: x / ratio, y: y / ratio, w: w / ratio, h: h / ratio });
        lastPlace = place;
      }
      // A copy: the program's memory stays where it is. The first picture after a gesture
      // reports when it was drawn.
      const report = page.gestureAt > 0 && !firstFrameAsked;
      firstFrameAsked ||= report;
      // A look is drawn at the picture's size, one canvas pixel a device pixel.
      lastPicture = { width, height, look: look === 1, blocksW: look ? w : width * prescaleX,
                      blocksH: look ? h : height * prescaleY };
      draw({ ...lastPicture, pixels: new Uint8Array(pixels), report });
    },

    audioRate() { return audio ? audio.ctx.sampleRate : 0; },
    // The context's time; -2 while the page holds it (hidden, resuming); -1 without one.
    audioTime() {
      if (!audio) return -1;
      if (document.hidden || audio.loading) return -2;
      if (audio.ctx.state === 'running') return audio.ctx.currentTime;
      return performance.now() < audioHeldUntil ? -2 : -1;
    },
    audioWorklet() { return Boolean(audio && audio.tone); },
    // A piece of the worklet's stream (see sound_worklet.js); samples null for silence.
    audioStream(restart, origin, first, samples, count) {
      if (restart) {
        audio.stream += 1;
        audio.heldOrigin = NaN;
        audio.held = 0;
      }
      const copy = samples ? samples.slice() : null;
      audio.tone.port.postMessage({ restart, stream: audio.stream, origin, first, samples: copy, count },
                                  copy ? [copy.buffer] : []);
    },
    // The samples made with their music ticks, which the worklet has in its stream.
    audioMade(samples, first, when) {
      if (window.kelmoriTestCapture && samples.some(sample => sample !== 0)) capture(samples, first, when);
    },
    // Where the worklet moved the stream's origin as it held it; NaN while it has not.
    audioOrigin() { return audio.heldOrigin; },
    audioPlay(samples, first, when) {
      const buffer = audio.ctx.createBuffer(1, samples.length, audio.ctx.sampleRate);
      const data = buffer.getChannelData(0);
      for (let i = 0; i < samples.length; ++i) data[i] = samples[i] / 32768;
      const node = audio.ctx.createBufferSource();
      node.buffer = buffer;
      node.connect(audio.gain);
      node.start(when);
      if (window.kelmoriTestCapture) capture(samples, first, when);
    },
  };

  // ---- The parent window, in a frame -------------------------------------------------------

  // Where the demo stands, in seconds to the millisecond, for the parent.
  const demoTime = () => Math.round(Math.max(Module._kelmori_position(), 0) * 1000) / 1000;

  // The parent's Play starts the demo with no gesture in the frame. Where the browser holds the
  // sound until one, the demo plays silently, with a sign that says so, and the first tap or
  // key in the frame turns the sound on (and does nothing else).
  let soundWaits = false;
  function soundSign(on) {
    soundWaits = on;
    $('sound-sign').hidden = !on;
  }
  function playFromParent() {
    if (phase === 'running') {
      // A key that types nothing ends the pause.
      if (Module._kelmori_paused() === 1) Module._kelmori_key(-1);
      return;
    }
    if (phase !== 'ready' && phase !== 'ended') return;
    page.gestureAt = performance.now();
    page.firstFrameAt = 0;
    firstFrameAsked = false;
    openAudio();
    if (audio && audio.ctx.state !== 'running') soundSign(true); else resumeAudio();
    Module._kelmori_start();
  }
  const soundGesture = event => {
    if (!soundWaits) return false;
    soundSign(false);
    resumeAudio();
    event.preventDefault();
    event.stopImmediatePropagation();
    return true;
  };
  window.addEventListener('pointerdown', event => {
    if (soundWaits && !event.target.closest('button, #controls')) soundGesture(event);
  }, true);
  window.addEventListener('touchend', event => {
    if (soundWaits && !event.target.closest('button, #controls')) soundGesture(event);
  }, { capture: true, passive: false });

  const parentWindow = new KelmoriParent({
    play: playFromParent,
    pause: () => {
      if (phase === 'running' && Module._kelmori_paused() !== 1) Module._kelmori_pause();
    },
    seek: t => {
      if (phase === 'running') Module._kelmori_seek_to(t, 0);
    },
    mute: () => setMuted(true),
    unmute: () => setMuted(false),
  });
  if (parentWindow.framed) {
    setInterval(() => {
      if (phase === 'running' && Module._kelmori_paused() !== 1) parentWindow.time(demoTime());
    }, KelmoriParent.timeMs);
  }

  // ---- Gestures ----------------------------------------------------------------------------

  // The gesture that starts the demo, or plays it again.
  function gesture(event) {
    if (phase !== 'ready' && phase !== 'ended' && phase !== 'loading') return;
    page.gestureAt = event && event.timeStamp ? event.timeStamp : performance.now();
    page.firstFrameAt = 0;
    firstFrameAsked = false;
    openAudio();
    resumeAudio();
    if (phase === 'loading') {
      startWhenReady = true;
      $('loading').textContent = 'Loading… the demo starts when it is ready.';
      return;
    }
    // After the end a seek key starts the demo from where it asks, as in the window.
    if (phase === 'ended' && event && typeof event.key === 'string') {
      Module._kelmori_start_at_key(page.copyString(event.key));
    } else {
      Module._kelmori_start();
    }
  }

  const modifiers = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'NumLock']);
  // Before the program's own key handler (capture on window): the keyboard's way through the
  // buttons, the page's own keys, and the start. Every other key is the demo's.
  window.addEventListener('keydown', event => {
    // The first key after the parent started the demo without sound turns the sound on.
    if (!modifiers.has(event.key) && event.key !== 'Tab' && soundGesture(event)) return;
    // A modifier alone (Shift of Shift+Tab, Ctrl, Alt) is no key of the demo's: it neither
    // ends a pause nor takes the keyboard back to the picture.
    if (modifiers.has(event.key)) {
      event.stopImmediatePropagation();
      return;
    }
    // Tab and Shift+Tab move the focus, as anywhere, and show the controls. From the picture,
    // where a key for the demo left the keyboard, Shift+Tab goes back to the last control.
    if (event.key === 'Tab') {
      event.stopImmediatePropagation();
      controls.poke();
      if (event.shiftKey && (document.activeElement === canvas ||
                             document.activeElement === document.body)) {
        const last = controls.lastControl();
        if (last) {
          event.preventDefault();
          last.focus();
        }
      }
      return;
    }
    // Enter or Space on a button works it (the browser's own), and is not the demo's.
    const focused = document.activeElement;
    if ((event.key === 'Enter' || event.key === ' ') && focused instanceof HTMLButtonElement) {
      event.stopImmediatePropagation();
      return;
    }
    if (event.key === 'F11' && document.fullscreenEnabled) {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if ((event.key === 'm' || event.key === 'M') && !event.ctrlKey && !event.metaKey &&
        !event.altKey) {
      event.stopImmediatePropagation();
      if (!event.repeat) setMuted(!muted);
      return;
    }
    // The timeline's slider has its own keys while it has the focus.
    if (bar.ownsKey(event)) return;
    if (phase === 'running') {
      controls.demoKey();
      return;
    }
    if (phase === 'failed') return;
    if (event.repeat || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    gesture(event);
  }, true);

  start.addEventListener('click', gesture);
  $('again').addEventListener('click', gesture);
  fullscreenButton.addEventListener('click', event => { event.stopPropagation(); toggleFullscreen(); });
  muteButton.addEventListener('click', event => { event.stopPropagation(); setMuted(!muted); });
  $('speed').addEventListener('click', event => {
    event.stopPropagation();
    if (phase !== 'loading' && phase !== 'failed') Module._kelmori_next_speed();
  });
  $('look').addEventListener('click', event => {
    event.stopPropagation();
    if (phase !== 'loading' && phase !== 'failed') Module._kelmori_next_look();
  });
  document.addEventListener('dblclick', () => {
    if (phase === 'running' && document.fullscreenEnabled) toggleFullscreen();
  });
  canvas.addEventListener('click', event => { if (phase === 'ended') gesture(event); });

  // Touch: a tap is a key (space), a long press the break. The start waits for the touch's
  // end, which is what lets a browser play sound.
  let pressTimer = 0;
  // The controls' own bar takes no tap for the demo.
  const onControls = event => event.target.closest('button, #controls');
  document.addEventListener('touchstart', event => {
    if (onControls(event)) return;
    event.preventDefault();
    if (phase !== 'running') return;
    clearTimeout(pressTimer);
    pressTimer = setTimeout(() => { pressTimer = 0; Module._kelmori_break(); }, 1000);
  }, { passive: false });
  document.addEventListener('touchend', event => {
    if (onControls(event)) return;
    event.preventDefault();
    if (phase !== 'running') {
      gesture(event);
    } else if (pressTimer) {
      clearTimeout(pressTimer);
      pressTimer = 0;
      Module._kelmori_key(32);
    }
  }, { passive: false });

  // A hidden tab holds the demo (the program's side stops its clock); the sound holds too,
  // and goes on from the same sample when the tab is shown again.
  document.addEventListener('visibilitychange', () => {
    if (!audio || phase !== 'running') return;
    if (document.hidden) audio.ctx.suspend().catch(() => {}); else resumeAudio();
  });

  // ---- Loading -----------------------------------------------------------------------------

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    fail('This browser cannot run WebAssembly, which the demo needs.');
    return;
  }

  window.Module = {
    page,
    // The .wasm is fetched here, so a failure gets a clear message; any static server's
    // content type will do.
    instantiateWasm(imports, receive) {
      fetch(siteFile('kelmori.wasm'))
          .then(response => {
            if (!response.ok) throw new Error('HTTP ' + response.status);
            return response.arrayBuffer();
          })
          .then(bytes => WebAssembly.instantiate(bytes, imports))
          .then(result => receive(result.instance))
          .catch(error => fail('The demo could not be loaded: kelmori.wasm (' +
                               String(error && error.message || error) + ').'));
      return {};
    },
    onRuntimeInitialized() {
      setPhase('ready');
      $('loading').classList.add('done');
      parentWindow.tell('ready');
      if (startWhenReady) setTimeout(() => Module._kelmori_start(), 0);
      keepForOffline();
    },
    onAbort(what) { fail('The demo stopped: ' + String(what) + '.'); },
    print: () => {},
    printErr: line => console.warn(line),
  };

  // What the browser tests look at (see tests/web).
  window.kelmoriTest = {
    status() {
      if (phase === 'loading' || phase === 'failed') return { phase };
      const M = Module;
      return {
        phase,
        state: M._kelmori_test_state(),
        exitCode: M._kelmori_test_exit_code(),
        elapsed: M._kelmori_test_elapsed(),
        speed: M._kelmori_test_speed(),
        pageCopies: M._kelmori_test_page_copies(),
        framesShown: M._kelmori_test_frames_shown(),
        held: M._kelmori_test_held() === 1,
        gestureAt: page.gestureAt,
        firstFrameAt: page.firstFrameAt,
        endedAt: page.endedAt,
        audioState: audio ? audio.ctx.state : 'none',
        // Where the tune is played: 'worklet' (the audio thread) or 'buffers'.
        soundPath: audio && audio.loading ? 'loading' : audio && audio.tone ? 'worklet' : 'buffers',
        // The frames the worklet held its stream for, having run out of samples.
        soundHeld: audio ? audio.held : 0,
        audioRate: audio ? audio.ctx.sampleRate : 0,
        muted,
        soundPieces: captured.length,
        // The demo's clock when the first sound was made (-1 before it).
        firstSoundAt: firstSound ? firstSound.elapsed : -1,
        runLength: M._kelmori_test_run_length(),
        demoKeys: M._kelmori_test_demo_keys(),
        // The number of the newest picture handed to the drawer, of the newest one drawn, and
        // whether a mono look's afterglow still fades on the canvas.
        pictures: pictureNumber,
        onCanvas,
        glowing,
        controls: { mode: controls.bar.dataset.mode, shown: controls.bar.dataset.shown === 'true' },
      };
    },
    // Every line the live region has said, in order.
    announced() { return [...announced]; },
    holdAt(seconds) { Module._kelmori_test_hold_at(seconds); },
    holdNow() { Module._kelmori_test_hold_now(); },
    // A picture of the test's own (colour indices of the program's newest picture's size),
    // handed to the drawer as the program hands one, in the look and place of that one.
    show(pixels) {
      draw({ ...lastPicture, pixels: Uint8Array.from(pixels), report: false });
    },
    // The drawer's glowing look, refresh by refresh: step(true) draws a refresh only at
    // refresh(), step(false) at every animation frame again. Each answers, as state() does,
    // the refreshes drawn so far and whether the glow still fades (or a picture waits).
    step(on) { return askDrawer({ step: on }, pictures => pictures.step(on)); },
    refresh() { return askDrawer({ refresh: true }, pictures => pictures.refresh()); },
    drawerState() { return askDrawer({ ask: true }, () => {}); },
    release() { Module._kelmori_test_release(); },
    // The demo's newest picture; drawn(): the one on the canvas, with the page's line over it.
    frame(which = Module._kelmori_test_frame) {
      const size = Module._malloc(8);
      const pixels = which(size, size + 4);
      const width = Module.HEAP32[size >> 2];
      const height = Module.HEAP32[(size >> 2) + 1];
      Module._free(size);
      if (!pixels) return null;
      return { width, height, pixels: Array.from(Module.HEAPU8.subarray(pixels, pixels + width * height)) };
    },
    drawn() { return this.frame(Module._kelmori_test_drawn); },
    font(height) {
      const glyphs = Module._kelmori_test_font(height);
      return Array.from(Module.HEAPU8.subarray(glyphs, glyphs + 256 * height));
    },
    // What was handed to Web Audio: the pieces, each with its first sample's place in the
    // stream and its time on the context's clock, and the first sound's moment.
    audio() {
      return {
        pieces: captured.map(piece => ({ first: piece.first, when: piece.when,
                                         samples: Array.from(piece.samples) })),
        firstSound,
      };
    },
  };

  // A test's question to the drawer, in the worker or here.
  function askDrawer(message, here) {
    if (drawHere) {
      here(drawHere.pictures);
      return Promise.resolve(drawHere.pictures.state());
    }
    return new Promise(resolve => {
      drawerAnswers.push(resolve);
      drawer.postMessage(message);
    });
  }

  // After one visit the site plays with no network: a service worker keeps this build's files.
  function keepForOffline() {
    if (!('serviceWorker' in navigator)) return;
    const warn = error => console.warn('The page will not play offline: ' + String(error && error.message || error));
    try {
      navigator.serviceWorker.register(scriptUrl('service_worker.js')).catch(warn);
    } catch (error) {
      warn(error);
    }
  }

  const program = document.createElement('script');
  program.onerror = () => fail('The demo could not be loaded: kelmori.js did not arrive.');
  try {
    program.src = scriptUrl('kelmori.js');
    document.body.append(program);
  } catch (error) {
    fail(loadFailure('kelmori.js', error));
  }
})();
