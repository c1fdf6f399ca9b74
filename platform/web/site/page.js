// The page around either program, loaded after its parts (boundary.js and
// page-*.js) and before the program's own script, which finds its settings
// in `Module`: `varmixPage` is what the program's calls into the page
// (web_*.cpp) and the tests reach, and the console font is fetched here.
'use strict';

const varmixPage = (() => {
  const program = document.body.dataset.program;  // "varmix" or "varguide", for messages
  const fontPath = varmixBoundary.path.font;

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

  // Asked for as soon as the page's scripts run, beside the program's own
  // script and WebAssembly.
  const fontFetched = fetchFont();
  fontFetched.catch(() => {});  // said once the program asks for the font

  function loadFont() {
    Module.addRunDependency('font');
    fontFetched.then((bytes) => {
      Module.FS.mkdir(fontPath.slice(0, fontPath.lastIndexOf('/')));
      Module.FS.writeFile(fontPath, bytes);
    }).catch((error) => console.warn(`${program}: ${error}`)).finally(() => Module.removeRunDependency('font'));
  }

  return {
    describeProgram: varmixInput.describeProgram,
    draw: varmixCanvas.draw,
    mouseCursorAt: varmixTouch.mouseCursorAt,
    takeEvent: varmixInput.takeEvent,
    sleep: varmixInput.sleep,
    keepFiles: varmixStorage.keepFiles,
    toneStarted: varmixSound.toneStarted,
    ended(status, problem) {
      varmixOverlay.show(status, problem);
      varmixInput.wake();
    },
    recordingNamed: varmixRecording.named,
    recordingBytes: varmixRecording.bytes,
    loadFont,
    mountStorage: varmixStorage.mount,
    // For the tests and benchmarks: what the page has seen.
    get firstDrawAt() { return varmixCanvas.firstDrawAt; },
    firstFrame: varmixCanvas.firstFrame,
    get audioState() { return varmixSound.state; },
    get audioPath() { return varmixSound.path; },
    takeAudioPeak: varmixSound.takePeak,
    get endedAs() { return varmixOverlay.ended; },
    get touchpadCell() { return varmixTouch.cursorCell; },
    onRuntimeReady() {
      varmixStorage.programReady();
      varmixSound.programReady();
    },
    onAbort() {
      varmixOverlay.abort('It could not go on in this browser.');
      varmixInput.wake();
    },
  };
})();

// Files go into the program's file system only once its WebAssembly, and
// with it the memory they are kept in, is ready (preRun); what they are made
// of is asked for before.
var Module = {
  preRun: [varmixPage.loadFont, varmixPage.mountStorage],
  onRuntimeInitialized: varmixPage.onRuntimeReady,
  onAbort: varmixPage.onAbort,
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};
