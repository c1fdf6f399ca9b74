// The picture: the canvas the program draws its 640 x 400 pixels on, its
// size on the page and in full screen, and which cell a point of it is.
'use strict';

const varmixCanvas = (() => {
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const context = canvas.getContext('2d', { alpha: false });
  const columns = 80;
  const rows = 25;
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
  document.getElementById('full-screen').addEventListener('click', (event) => {
    toggleFullScreen();
    event.currentTarget.blur();
  });
  fit();

  return {
    canvas, draw, fit, cellOf, toggleFullScreen,
    get firstDrawAt() { return firstDrawAt; },
  };
})();
