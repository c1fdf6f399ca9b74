// Watching a recording in the page (web_watch.cpp replays it): where the
// recording comes from (?replay=URL, or a file opened with "Watch a
// recording" or dropped on the picture), the controls (pause, 1x to 8x, from
// the start, the time into the run), the verdict and the link to share.
// Loaded after page.js and before the program's own script. While watching,
// the browser's storage is left alone: the replay runs on the data files the
// recording holds.
'use strict';

const varmixWatch = (() => {
  const program = document.body.dataset.program;
  const pages = { varmix: 'index.html', varguide: 'guide.html' };
  const params = new URLSearchParams(location.search);
  const storedKey = 'varmix-watch';  // a local file's bytes, for this tab only
  const largestBytes = 3 << 20;      // far beyond a real recording; fits the tab's storage
  const source = params.has('replay') ? { url: params.get('replay') } : params.get('watch') === 'file' ? { file: true } : null;

  const bar = document.getElementById('watch-bar');
  const verdictLine = document.getElementById('replay-verdict');
  const timeShown = document.getElementById('watch-time');
  const pauseButton = document.getElementById('watch-pause');
  const copyButton = document.getElementById('watch-copy');
  const openButton = document.getElementById('watch-recording');
  const fileInput = document.getElementById('watch-file');

  let rate = 1;
  let paused = false;
  let restart = false;

  function say(text, kind) {
    verdictLine.textContent = text;
    verdictLine.dataset.verdict = kind;
    verdictLine.hidden = false;
    varmixCanvas.fit();  // the line takes room under the picture
  }

  // ---- Opening a local file: its bytes ride to the page that replays it
  // in this tab's session storage, then the page opens to watch it.
  function toText(bytes) {
    let out = '';
    for (let i = 0; i < bytes.length; i += 0x8000) out += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(out);
  }

  function fromText(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function openFile(file) {
    if (!file) return;
    if (file.size > largestBytes) {
      say(`${file.name} is too large to be a recording.`, 'refused');
      return;
    }
    try {
      sessionStorage.setItem(storedKey, toText(new Uint8Array(await file.arrayBuffer())));
    } catch (error) {
      say(`${file.name} cannot be opened here: ${error.message}`, 'refused');
      return;
    }
    location.assign(`${pages[program]}?watch=file`);
  }

  openButton.addEventListener('click', () => {
    openButton.blur();
    fileInput.click();
  });
  fileInput.addEventListener('change', () => openFile(fileInput.files[0]));
  const stage = document.getElementById('stage');
  stage.addEventListener('dragover', (event) => {
    if (!event.dataTransfer || !Array.from(event.dataTransfer.types).includes('Files')) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  stage.addEventListener('drop', (event) => {
    if (!event.dataTransfer || event.dataTransfer.files.length === 0) return;
    event.preventDefault();
    openFile(event.dataTransfer.files[0]);
  });

  if (!source) return { rate: () => 1, takeRestart: () => false, elsewhere: () => false, started() {}, ended() {} };

  // ---- The recording, in the page's memory before the program starts. A
  // recording that cannot be had leaves the program unstarted.
  async function fetchRecording() {
    if (source.file) {
      const text = sessionStorage.getItem(storedKey);
      if (text === null) throw new Error('the recording opened here is no longer in this tab; open it again');
      return fromText(text);
    }
    const address = new URL(source.url, location.href);
    if (address.protocol !== 'https:' && address.protocol !== 'http:') throw new Error('only a web address can be watched');
    const response = await fetch(address, { mode: address.origin === location.origin ? 'same-origin' : 'cors', credentials: 'same-origin' });
    if (!response.ok) throw new Error(`the recording could not be fetched (${response.status})`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    if (bytes.length > largestBytes) throw new Error('the file is too large to be a recording');
    return bytes;
  }

  // Asked for at once, beside the program's own script and WebAssembly.
  const recordingFetched = fetchRecording();
  recordingFetched.catch(() => {});  // said once the program asks for the recording

  function loadRecording() {
    Module.addRunDependency('recording');
    recordingFetched.then((bytes) => {
      const path = varmixBoundary.path.watched;
      Module.FS.mkdir(path.slice(0, path.lastIndexOf('/')));
      Module.FS.writeFile(path, bytes);
      Module.removeRunDependency('recording');
    }).catch((error) => say(`This recording cannot be watched: ${error.message}.`, 'refused'));
  }

  // ---- Controls. Their keys are the page's own: none reaches the program.
  function showRate() {
    pauseButton.textContent = paused ? 'Play' : 'Pause';
    pauseButton.setAttribute('aria-pressed', String(paused));
    for (const button of bar.querySelectorAll('[data-rate]')) button.setAttribute('aria-pressed', String(Number(button.dataset.rate) === rate));
    varmixInput.wake();
  }
  pauseButton.addEventListener('click', () => {
    paused = !paused;
    showRate();
  });
  for (const button of bar.querySelectorAll('[data-rate]')) {
    button.addEventListener('click', () => {
      rate = Number(button.dataset.rate);
      paused = false;
      showRate();
    });
  }
  document.getElementById('watch-restart').addEventListener('click', () => {
    restart = true;
    paused = false;
    varmixInput.wake();
  });
  if (source.url) {
    copyButton.hidden = false;
    copyButton.addEventListener('click', () => {
      const link = `${location.origin}${location.pathname}?replay=${encodeURIComponent(source.url)}`;
      const copied = navigator.clipboard ? navigator.clipboard.writeText(link) : Promise.reject(new Error('no clipboard'));
      copied.then(() => { copyButton.textContent = 'Link copied'; })
        .catch(() => { copyButton.textContent = link; });
    });
  }
  // The first click or key anywhere lets the page sound.
  document.addEventListener('pointerdown', () => varmixSound.start());
  document.addEventListener('keydown', () => varmixSound.start());

  function minutes(seconds) {
    const whole = Math.floor(seconds);
    return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
  }
  let runtimeReady = false;
  function showTime() {
    const shown = runtimeReady ? minutes(Module._varmixWatchSeconds()) : timeShown.textContent;
    if (shown !== timeShown.textContent) timeShown.textContent = shown;
  }
  setInterval(showTime, 250);

  // The controls and the verdict's line take their room under the picture
  // at once, so that nothing moves under a finger while the recording loads.
  bar.hidden = false;
  document.body.dataset.watching = program;
  say('Loading the recording...', 'loading');
  varmixInput.watch();
  Module.preRun = [varmixPage.loadFont, loadRecording];
  const ready = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = () => {
    runtimeReady = true;
    ready();
  };

  return {
    rate: () => (paused ? 0 : rate),
    takeRestart() {
      const asked = restart;
      restart = false;
      return asked;
    },
    // A recording of the other program plays in that program's page.
    elsewhere(name) {
      if (!pages[name] || name === program) return false;
      location.replace(`${pages[name]}${location.search}`);
      return true;
    },
    started() {
      say('Watching the recording.', 'running');
    },
    ended(verdict, text, score) {
      showTime();  // where the run ended, not up to a quarter of a second before
      let line = text.charAt(0).toUpperCase() + text.slice(1);
      if (score !== null) line += `; score ${score}`;
      say(`${line}.`, verdict);
    },
  };
})();
