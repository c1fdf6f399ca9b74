// The page around either program: the canvas and its scale, the queue of
// keys and pointer events the program takes in, the sleep it yields in, the
// audio output, the data files in IndexedDB, full screen, the sound switch,
// the recording's download and the overlay shown when the program has ended.
// Loaded before the program's own script, which finds its settings in
// `Module`.
'use strict';

const varmixPage = (() => {
  const program = document.body.dataset.program;  // "varmix" or "varguide", for messages
  let usesMouse = true;  // as the program says when it starts
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const context = canvas.getContext('2d', { alpha: false });
  const columns = 80;
  const rows = 25;

  // ---- Input: one queue, taken in by the program whenever it polls or wakes.
  const queue = [];
  let wake = null;

  function push(event) {
    queue.push(event);
    if (wake) wake();
  }

  const keyFlags = { shift: 1, ctrl: 2, alt: 4, altGraph: 8, repeat: 16, shiftUnknown: 32 };

  function pushKey(key, code, flags) {
    push({ kind: 1, key: Array.from(key, (c) => c.codePointAt(0)), code: Array.from(code, (c) => c.charCodeAt(0)), flags });
  }

  // Fills the program's fields for the oldest event (web_frontend.cpp reads
  // them); 0 when there is none.
  function takeEvent(pointer, count) {
    const event = queue.shift();
    if (!event) return 0;
    const fields = Module.HEAP32.subarray(pointer >> 2, (pointer >> 2) + count);
    fields.fill(0);
    fields[0] = event.kind;
    if (event.kind === 1) {
      const key = event.key.slice(0, count - 4);
      const code = event.code.slice(0, count - 4 - key.length);
      fields[1] = event.flags;
      fields[2] = key.length;
      fields[3] = code.length;
      fields.set(key, 4);
      fields.set(code, 4 + key.length);
    } else {
      fields[1] = event.column;
      fields[2] = event.row;
      fields[3] = event.button;
    }
    return event.kind;
  }

  // ---- Sleeping: until input arrives or the time is up. Short sleeps go
  // through a message to the page itself, which the browser does not stretch
  // to 4 ms as it does nested timers.
  const shortWaits = new MessageChannel();
  let shortWake = null;
  shortWaits.port1.onmessage = () => {
    const done = shortWake;
    shortWake = null;
    if (done) done();
  };

  function sleep(millis) {
    if (queue.length > 0 || ended) return Promise.resolve();
    return new Promise((resolve) => {
      let timer = null;
      const done = () => {
        if (timer !== null) clearTimeout(timer);
        wake = null;
        shortWake = null;
        resolve();
      };
      wake = done;
      if (millis < 4) {
        shortWake = done;
        shortWaits.port2.postMessage(0);
      } else if (millis < 2147483647) {
        timer = setTimeout(done, millis);
      }
    });
  }

  // ---- Picture.
  let firstDrawAt = null;

  function draw(pointer, x, y, width, height) {
    const bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, pointer, width * height * 4);
    context.putImageData(new ImageData(bytes, width, height), x, y);
    if (firstDrawAt === null) firstDrawAt = performance.now();
  }

  // The largest whole number of device pixels per picture pixel that fits;
  // a screen where that would leave much of the room empty (a phone) gets
  // the fraction that fills it.
  function fit() {
    const full = document.fullscreenElement === stage;
    const ratio = window.devicePixelRatio || 1;
    const width = full ? window.innerWidth : stage.parentElement.clientWidth;
    const reserved = full ? 0 : document.getElementById('controls').offsetHeight + 24;
    const height = full ? window.innerHeight : Math.max(200, window.innerHeight - reserved);
    const room = Math.min((width * ratio) / 640, (height * ratio) / 400);
    let scale = Math.floor(room);
    if (scale < 1 || scale < room * 0.8) scale = room;
    canvas.style.width = `${(640 * scale) / ratio}px`;
    canvas.style.height = `${(400 * scale) / ratio}px`;
  }

  function cellOf(event) {
    const box = canvas.getBoundingClientRect();
    const column = Math.floor(((event.clientX - box.left) * columns) / box.width) + 1;
    const row = Math.floor(((event.clientY - box.top) * rows) / box.height) + 1;
    return { column: Math.min(columns, Math.max(1, column)), row: Math.min(rows, Math.max(1, row)) };
  }

  function pushPointer(kind, cell, button) {
    push({ kind, column: cell.column, row: cell.row, button });
  }

  // ---- Mouse and touch. A tap is a left press; a press held half a second
  // is a right press (a Time Out in the game).
  const longPressMillis = 500;
  let touch = null;  // { id, cell, timer, long }

  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  canvas.addEventListener('pointerdown', (event) => {
    startAudio();
    event.preventDefault();
    const cell = cellOf(event);
    if (event.pointerType === 'touch') {
      if (touch) return;
      touch = { id: event.pointerId, cell, long: false, timer: null };
      touch.timer = setTimeout(() => {
        touch.long = true;
        pushPointer(2, touch.cell, 0);
        pushPointer(3, touch.cell, 1);
      }, longPressMillis);
      // A program without the mouse is played with keys: a tap brings up
      // the system keyboard.
      if (!usesMouse) keyboardInput.focus();
      return;
    }
    if (event.button !== 0 && event.button !== 2) return;
    canvas.setPointerCapture(event.pointerId);
    pushPointer(2, cell, 0);
    pushPointer(3, cell, event.button === 2 ? 1 : 0);
  });
  canvas.addEventListener('pointermove', (event) => {
    if (event.pointerType === 'touch') return;
    pushPointer(2, cellOf(event), 0);
  });
  canvas.addEventListener('pointerup', (event) => {
    const cell = cellOf(event);
    if (event.pointerType === 'touch') {
      if (!touch || touch.id !== event.pointerId) return;
      clearTimeout(touch.timer);
      if (touch.long) {
        pushPointer(4, touch.cell, 1);
      } else {
        pushPointer(2, touch.cell, 0);
        pushPointer(3, touch.cell, 0);
        pushPointer(4, touch.cell, 0);
      }
      touch = null;
      return;
    }
    if (event.button !== 0 && event.button !== 2) return;
    pushPointer(4, cell, event.button === 2 ? 1 : 0);
  });
  canvas.addEventListener('pointercancel', () => {
    if (!touch) return;
    clearTimeout(touch.timer);
    if (touch.long) pushPointer(4, touch.cell, 1);
    touch = null;
  });

  // ---- Keys. The page keeps every key the programs can use from the
  // browser; Ctrl and Meta combinations stay the browser's (Ctrl+R, Ctrl+W).
  // Alt+Enter switches full screen, as in the window.
  window.addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' ')) return;
    startAudio();
    if (event.isComposing || event.key === 'Unidentified' || event.key === 'Process') return;
    if (event.altKey && !event.ctrlKey && event.key === 'Enter') {
      event.preventDefault();
      if (!event.repeat) toggleFullScreen();
      return;
    }
    const altGraph = event.getModifierState('AltGraph');
    if (event.metaKey) return;
    if (!(event.ctrlKey && !altGraph)) event.preventDefault();
    let flags = 0;
    if (event.shiftKey) flags |= keyFlags.shift;
    if (event.ctrlKey) flags |= keyFlags.ctrl;
    if (event.altKey) flags |= keyFlags.alt;
    if (altGraph) flags |= keyFlags.altGraph;
    if (event.repeat) flags |= keyFlags.repeat;
    pushKey(event.key, event.code, flags);
  });

  // The system keyboard of a touch screen types into this field; what it
  // types goes to the program character by character.
  const keyboardInput = document.getElementById('keyboard-input');
  if (keyboardInput) {
    keyboardInput.addEventListener('input', () => {
      for (const character of keyboardInput.value) pushKey(character, '', keyFlags.shiftUnknown);
      keyboardInput.value = '';
    });
  }

  // On-screen keys for touch screens: the "press a key" screens.
  for (const button of document.querySelectorAll('[data-key]')) {
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      startAudio();
      pushKey(button.dataset.key, '', 0);
    });
  }

  // ---- Full screen. In full screen the browser takes Escape to leave it;
  // where the keyboard can be locked, a short Escape goes to the program and
  // holding it leaves full screen.
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    if (!stage.requestFullscreen) return;
    stage.requestFullscreen().then(() => {
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
    }).catch(() => {});
  }
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    fit();
  });
  window.addEventListener('resize', fit);

  // ---- Sound. The browser lets a page sound only after a key or a click:
  // the audio output starts with the first one and says nothing until then.
  // It is suspended again once it has been idle a while, so a waiting page
  // costs nothing.
  const audio = { context: null, node: null, started: false, idleBuffers: 0, peak: 0 };
  const bufferFrames = 1024;
  const idleBuffersBeforeSuspend = 96;  // about two seconds
  let soundOn = localStorage.getItem('varmix-sound') !== 'off';

  function startAudio() {
    if (audio.context || !soundOn) return;
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    audio.context = new AudioContextClass();
    audio.node = audio.context.createScriptProcessor(bufferFrames, 0, 1);
    audio.node.onaudioprocess = render;
    audio.node.connect(audio.context.destination);
    audio.context.resume().catch(() => {});
    connectAudio();
  }

  // The program's synthesiser starts once both the program and the audio are there.
  function connectAudio() {
    if (audio.started || !audio.context || !runtimeReady) return;
    Module._varmixAudioStart(audio.context.sampleRate, bufferFrames);
    audio.started = true;
  }

  function render(event) {
    const out = event.outputBuffer.getChannelData(0);
    if (!audio.started || ended === 'aborted') {
      out.fill(0);
      return;
    }
    const pointer = Module._varmixAudioRender(out.length);
    out.set(Module.HEAPF32.subarray(pointer >> 2, (pointer >> 2) + out.length));
    for (let i = 0; i < out.length; ++i) audio.peak = Math.max(audio.peak, Math.abs(out[i]));
    if (Module._varmixAudioIdle()) {
      if (++audio.idleBuffers >= idleBuffersBeforeSuspend && audio.context.state === 'running') audio.context.suspend();
    } else {
      audio.idleBuffers = 0;
    }
  }

  function toneStarted() {
    audio.idleBuffers = 0;
    if (audio.context && soundOn && audio.context.state === 'suspended') audio.context.resume().catch(() => {});
  }

  const soundButton = document.getElementById('sound');
  function showSound() {
    soundButton.textContent = soundOn ? 'Sound: on' : 'Sound: off';
    soundButton.setAttribute('aria-pressed', String(soundOn));
  }
  soundButton.addEventListener('click', () => {
    soundOn = !soundOn;
    localStorage.setItem('varmix-sound', soundOn ? 'on' : 'off');
    if (soundOn) {
      startAudio();
      if (audio.context) audio.context.resume().catch(() => {});
    } else if (audio.context) {
      audio.context.suspend().catch(() => {});
    }
    showSound();
    soundButton.blur();
  });
  document.getElementById('full-screen').addEventListener('click', (event) => {
    toggleFullScreen();
    event.currentTarget.blur();
  });

  // ---- Data files: /data is kept in IndexedDB. A browser that refuses the
  // storage (a private window, no quota) is noted; the program's first write
  // then ends in its failure report rather than losing the files silently.
  // Another tab of the same page that saved its files has them read in again
  // here, so that neither tab's top ten overwrites the other's with an old one.
  let storageProblem = 0;  // 0 none, 1 refused, 2 full, 3 other
  let storageQueue = Promise.resolve();  // one synchronisation at a time
  const otherTabs = typeof BroadcastChannel === 'function' ? new BroadcastChannel('varmix-data-files') : null;

  function problemOf(error) {
    if (!error) return 0;
    const name = error.name || (error.target && error.target.error && error.target.error.name) || '';
    if (name === 'QuotaExceededError') return 2;
    if (name === 'SecurityError' || name === 'InvalidStateError' || name === 'NotAllowedError') return 1;
    return 3;
  }

  // Copies /data from the storage (`populate`) or to it; resolves to a problem code.
  function synchronise(populate) {
    const done = storageQueue.then(() => new Promise((resolve) => {
      try {
        Module.FS.syncfs(populate, (error) => resolve(problemOf(error)));
      } catch (error) {
        resolve(problemOf(error) || 1);
      }
    }));
    storageQueue = done;
    return done;
  }

  function mountStorage() {
    const FS = Module.FS;
    FS.mkdir('/data');
    FS.mount(FS.filesystems.IDBFS, {}, '/data');
    Module.addRunDependency('storage');
    synchronise(true).then((problem) => {
      storageProblem = problem;
      Module.removeRunDependency('storage');
    });
  }

  async function keepFiles() {
    if (storageProblem !== 0) return storageProblem;
    const problem = await synchronise(false);
    if (problem === 0 && otherTabs) otherTabs.postMessage('saved');
    return problem;
  }

  if (otherTabs) {
    otherTabs.onmessage = () => {
      if (storageProblem === 0 && runtimeReady) synchronise(true);
    };
  }

  // ---- The recording of the run (web_recording.cpp), a file of the page's
  // memory: the button saves it under the name the program gave, the one of
  // kept recordings. While the program runs it first hands the file what it
  // has recorded so far.
  const downloadButton = document.getElementById('download-recording');
  let recording = null;  // { path, name }

  function recordingNamed(path, name) {
    recording = { path, name };
    downloadButton.hidden = false;
  }

  downloadButton.addEventListener('click', () => {
    downloadButton.blur();
    const bytes = recordingBytes();
    if (!bytes) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = recording.name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  });

  // The recording's bytes as they stand, or null before the program named it.
  function recordingBytes() {
    if (!recording) return null;
    if (!ended) Module._varmixRecordingFlush();
    return Module.FS.readFile(recording.path);
  }

  // ---- The console font, as Debian installs it; a host that serves the
  // file already unpacked is fine too.
  async function fetchFont() {
    const response = await fetch('default8x16.psf.gz');
    if (!response.ok) throw new Error(`the font could not be fetched (${response.status})`);
    let bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes[0] === 0x1f && bytes[1] === 0x8b) {
      const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
      bytes = new Uint8Array(await new Response(stream).arrayBuffer());
    }
    return bytes;
  }

  function loadFont() {
    Module.addRunDependency('font');
    fetchFont().then((bytes) => {
      Module.FS.mkdir('/font');
      Module.FS.writeFile('/font/default8x16.psf', bytes);
    }).catch((error) => console.warn(`${program}: ${error}`)).finally(() => Module.removeRunDependency('font'));
  }

  // ---- The end. A page cannot exit: it says so over the last screen and
  // offers to start again.
  let ended = null;
  let runtimeReady = false;

  function ended_(status, problem) {
    ended = status === 0 ? 'ended' : 'failed';
    if (wake) wake();
    const overlay = document.getElementById('ended');
    const name = document.body.dataset.called;
    let text = status === 0 ? `${name} has ended.` : `${name} has stopped after a failure.`;
    if (problem) text += ` ${problem}`;
    overlay.querySelector('.message').textContent = text;
    overlay.hidden = false;
    document.body.dataset.ended = ended;
    overlay.querySelector('button').focus();
    document.dispatchEvent(new Event('varmix-ended'));
  }
  document.querySelector('#ended button').addEventListener('click', () => location.reload());

  showSound();
  fit();

  return {
    describeProgram(description) { usesMouse = description.usesMouse; },
    draw, takeEvent, sleep, keepFiles, toneStarted, ended: ended_, recordingNamed, recordingBytes,
    loadFont, mountStorage,
    // For the tests and benchmarks: what the page has seen.
    get firstDrawAt() { return firstDrawAt; },
    get audioState() { return audio.context ? audio.context.state : 'none'; },
    takeAudioPeak() { const peak = audio.peak; audio.peak = 0; return peak; },
    get endedAs() { return ended; },
    onRuntimeReady() { runtimeReady = true; connectAudio(); },
    onAbort() {
      ended_(1, 'It could not go on in this browser.');
      ended = 'aborted';
    },
  };
})();

var Module = {
  preRun: [varmixPage.loadFont, varmixPage.mountStorage],
  onRuntimeInitialized: varmixPage.onRuntimeReady,
  onAbort: varmixPage.onAbort,
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};
