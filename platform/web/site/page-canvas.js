// The picture: the canvas the program draws its 640 x 400 pixels on, its
// size on the page and in full screen, and which cell a point of it is.
'use strict';

const varmixCanvas = (() => {
  const canvas = document.getElementById('screen');
  const player = document.getElementById('player');  // the picture and the touch screen's keys
  const context = canvas.getContext('2d', { alpha: false });
  const columns = 80;
  const rows = 25;
  let firstDrawAt = null;
  let firstFrameDrawn;
  // Settles when the program has drawn its first picture: work the page can
  // put off (the offline copy, asking for a hall) waits for it, so as not to
  // hold up the start.
  const firstFrame = new Promise((resolve) => { firstFrameDrawn = resolve; });

  function draw(pointer, x, y, width, height) {
    const bytes = new Uint8ClampedArray(Module.HEAPU8.buffer, pointer, width * height * 4);
    context.putImageData(new ImageData(bytes, width, height), x, y);
    if (firstDrawAt === null) {
      firstDrawAt = performance.now();
      firstFrameDrawn(firstDrawAt);
    }
  }

  // The largest whole number of device pixels per picture pixel that fits,
  // so that every pixel of a glyph is as wide as the others; the page
  // centres the picture. Where not even one fits, the largest size whose
  // cells are all of one whole number of device pixels. A touch screen
  // where the whole number would leave much of the room empty (a phone) gets
  // the fraction that fills it, for fingers to aim at. Full screen leaves
  // room for the touch screen's keys beside the picture or under it.
  function fit() {
    const full = document.fullscreenElement === player;
    const ratio = window.devicePixelRatio || 1;
    const keys = document.getElementById('touch-keys');
    let width = full ? window.innerWidth : player.parentElement.clientWidth;
    let height = window.innerHeight;
    if (full && getComputedStyle(player).flexDirection === 'row') width -= keys.offsetWidth + 16;
    else height -= keys.offsetHeight + (keys.offsetHeight > 0 ? 16 : 0);
    if (!full) {
      // Below the picture: the page's buttons and, while a recording plays,
      // its controls and verdict, each 10 px under the last.
      const below = ['controls', 'watch-bar', 'replay-verdict'].reduce((sum, id) => {
        const element = document.getElementById(id);
        return sum + (element.offsetHeight > 0 ? element.offsetHeight + 10 : 0);
      }, 0);
      height = Math.max(200, height - below - 14);
    }
    const room = Math.min((width * ratio) / 640, (height * ratio) / 400);
    let scale = Math.floor(room);
    if (scale < 1) scale = Math.max(1, Math.floor(room * 8)) / 8;
    else if (scale < room * 0.8 && window.matchMedia('(pointer: coarse)').matches) scale = room;
    canvas.style.width = `${(640 * scale) / ratio}px`;
    canvas.style.height = `${(400 * scale) / ratio}px`;
  }

  // The cell (1-based) under a pointer event's point, the nearest one when
  // the point is outside the picture.
  function cellOf(event) {
    const box = canvas.getBoundingClientRect();
    const column = Math.floor(((event.clientX - box.left) * columns) / box.width) + 1;
    const row = Math.floor(((event.clientY - box.top) * rows) / box.height) + 1;
    return { column: Math.min(columns, Math.max(1, column)), row: Math.min(rows, Math.max(1, row)) };
  }

  // ---- Full screen. In full screen the browser takes Escape to leave it;
  // where the keyboard can be locked, a short Escape goes to the program and
  // holding it leaves full screen. A touch screen turns sideways where it can.
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
      return;
    }
    if (!player.requestFullscreen) return;
    player.requestFullscreen().then(() => {
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(() => {});
      if (window.matchMedia('(pointer: coarse)').matches && screen.orientation && screen.orientation.lock)
        screen.orientation.lock('landscape').catch(() => {});
    }).catch(() => {});
  }
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    fit();
  });
  window.addEventListener('resize', fit);
  document.getElementById('full-screen').addEventListener('click', (event) => {
    toggleFullScreen();
    event.currentTarget.blur();
  });
  fit();

  return {
    canvas, draw, fit, cellOf, toggleFullScreen, firstFrame,
    get firstDrawAt() { return firstDrawAt; },
  };
})();
