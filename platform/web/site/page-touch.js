// Touches on the picture, in one of two modes the page remembers:
//   touchpad (the default): the picture is a touchpad. A finger's drag moves
//     the mouse cursor by its motion, finely enough to reach any cell; a tap
//     clicks the left button where the cursor stands; a two-finger tap or a
//     long press clicks the right button (a Time Out in the game).
//   direct: a tap clicks the cell under the finger; a long press there is a
//     right press.
// A program without the mouse is played with keys: a tap brings up the
// system keyboard.
'use strict';

const varmixTouch = (() => {
  const { event: kind, button: buttons } = varmixBoundary;
  const { canvas, cellOf } = varmixCanvas;
  const { pushPointer } = varmixInput;
  const columns = 80;
  const rows = 25;
  const longPressMillis = 500;
  const tapMillis = 400;          // a two-finger tap is over within this
  const slopPixels = 10;          // a finger that moves less is still tapping
  const pixelsPerColumn = 8;      // the least finger travel that moves the cursor one column
  const switchKey = 'varmix-touch';

  let mode = localStorage.getItem(switchKey) === 'direct' ? 'direct' : 'touchpad';

  // ---- The touchpad's cursor, in columns and rows from the top left
  // corner (the cell is the whole part, plus one), and the last cell the
  // program was told.
  const cursor = { x: columns / 2, y: rows / 2 };
  let toldCell = null;

  function cursorCell() {
    return {
      column: Math.min(columns, Math.max(1, Math.floor(cursor.x) + 1)),
      row: Math.min(rows, Math.max(1, Math.floor(cursor.y) + 1)),
    };
  }

  function moveCursor(columnsBy, rowsBy) {
    cursor.x = Math.min(columns - 0.001, Math.max(0, cursor.x + columnsBy));
    cursor.y = Math.min(rows - 0.001, Math.max(0, cursor.y + rowsBy));
    const cell = cursorCell();
    if (toldCell && toldCell.column === cell.column && toldCell.row === cell.row) return;
    toldCell = cell;
    pushPointer(kind.move, cell, buttons.left);
  }

  function click(button) {
    const cell = cursorCell();
    toldCell = cell;
    pushPointer(kind.move, cell, buttons.left);
    pushPointer(kind.press, cell, button);
    pushPointer(kind.release, cell, button);
  }

  // The program showed its cursor at a cell (it may place it itself): the
  // touchpad goes on from its middle. The program shows what it has before
  // it takes the events waiting; while some wait, the touchpad is ahead.
  function mouseCursorAt(column, row) {
    if (varmixInput.pending > 0) return;
    if (toldCell && toldCell.column === column && toldCell.row === row) return;
    cursor.x = column - 0.5;
    cursor.y = row - 0.5;
    toldCell = { column, row };
  }

  // ---- One gesture: from the first finger down to the last one up.
  let gesture = null;  // { fingers: Map id -> {x, y}, most, moved, long, timer, startedAt, cell }

  function startGesture(event) {
    gesture = {
      fingers: new Map(), most: 0, moved: false, long: false, startedAt: performance.now(),
      cell: cellOf(event), timer: null,
    };
    gesture.timer = setTimeout(() => {
      if (gesture.most !== 1 || gesture.moved) return;
      gesture.long = true;
      const cell = mode === 'touchpad' ? cursorCell() : gesture.cell;
      pushPointer(kind.move, cell, buttons.left);
      pushPointer(kind.press, cell, buttons.right);
    }, longPressMillis);
  }

  function endGesture(cancelled) {
    const { long, moved, most, startedAt } = gesture;
    clearTimeout(gesture.timer);
    gesture = null;
    const cell = mode === 'touchpad' ? cursorCell() : null;
    if (long) {
      pushPointer(kind.release, cell || lastDirectCell, buttons.right);
      return;
    }
    if (cancelled || moved) return;
    if (mode === 'direct') {
      if (most > 1) return;
      pushPointer(kind.move, lastDirectCell, buttons.left);
      pushPointer(kind.press, lastDirectCell, buttons.left);
      pushPointer(kind.release, lastDirectCell, buttons.left);
      return;
    }
    if (most === 1) click(buttons.left);
    else if (performance.now() - startedAt <= tapMillis) click(buttons.right);
  }

  let lastDirectCell = null;

  canvas.addEventListener('pointerdown', (event) => {
    if (event.pointerType !== 'touch') return;
    if (!varmixInput.usesMouse) {
      varmixInput.showKeyboard();
      return;
    }
    if (!gesture) startGesture(event);
    if (mode === 'direct') {
      if (gesture.most > 0) return;  // direct mode follows one finger
      lastDirectCell = gesture.cell;
    }
    gesture.fingers.set(event.pointerId, { x: event.clientX, y: event.clientY, fromX: event.clientX, fromY: event.clientY });
    gesture.most = Math.max(gesture.most, gesture.fingers.size);
    if (gesture.most > 1) clearTimeout(gesture.timer);
  });

  canvas.addEventListener('pointermove', (event) => {
    if (event.pointerType !== 'touch' || !gesture || mode !== 'touchpad') return;
    const finger = gesture.fingers.get(event.pointerId);
    if (!finger) return;
    if (!gesture.moved) {
      if (Math.hypot(event.clientX - finger.fromX, event.clientY - finger.fromY) < slopPixels) return;
      gesture.moved = true;
      clearTimeout(gesture.timer);
      // The motion counts from here: a tap's small wobble never moves the cursor.
      finger.x = event.clientX;
      finger.y = event.clientY;
      return;
    }
    if (gesture.fingers.size !== 1) {
      finger.x = event.clientX;
      finger.y = event.clientY;
      return;
    }
    // A cell is 8 x 16 pixels of the picture: a row is twice a column's travel.
    const box = canvas.getBoundingClientRect();
    const perColumn = Math.max(pixelsPerColumn, box.width / columns);
    moveCursor((event.clientX - finger.x) / perColumn, (event.clientY - finger.y) / (2 * perColumn));
    finger.x = event.clientX;
    finger.y = event.clientY;
  });

  for (const type of ['pointerup', 'pointercancel']) {
    canvas.addEventListener(type, (event) => {
      if (event.pointerType !== 'touch' || !gesture || !gesture.fingers.has(event.pointerId)) return;
      gesture.fingers.delete(event.pointerId);
      if (gesture.fingers.size === 0) endGesture(type === 'pointercancel');
    });
  }

  // ---- The switch, shown on touch screens to a program with the mouse.
  const switchButton = document.getElementById('touch-mode');
  function showMode() {
    switchButton.textContent = mode === 'touchpad' ? 'Touch: touchpad' : 'Touch: direct';
    switchButton.setAttribute('aria-pressed', String(mode === 'touchpad'));
    document.body.dataset.touch = mode;
  }
  switchButton.addEventListener('click', () => {
    mode = mode === 'touchpad' ? 'direct' : 'touchpad';
    localStorage.setItem(switchKey, mode);
    showMode();
    switchButton.blur();
  });
  document.addEventListener('varmix-described', () => { switchButton.hidden = !varmixInput.usesMouse; });
  showMode();

  return {
    mouseCursorAt,
    get mode() { return mode; },
    // For the tests: the cell the touchpad's cursor is on.
    get cursorCell() { return cursorCell(); },
  };
})();
