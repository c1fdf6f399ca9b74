// What the program takes in: one queue of key and pointer events, filled
// from the page's keys, mouse, touches (page-touch.js) and on-screen keys
// and emptied by the program whenever it polls (web_frontend.cpp), and the
// sleep the program yields to the browser in until input arrives.
'use strict';

const varmixInput = (() => {
  const { event: kind, keyField, keyFlag, pointerField, button: buttons } = varmixBoundary;
  const { canvas, cellOf, toggleFullScreen } = varmixCanvas;
  let usesMouse = true;  // as the program says when it starts

  // ---- The queue.
  const queue = [];
  let wake = null;
  let watching = false;  // a recording plays (watch.js): the program takes no input

  function push(event) {
    if (watching) return;
    queue.push(event);
    if (wake) wake();
  }

  function pushKey(key, code, flags) {
    push({ kind: kind.key, key: Array.from(key, (c) => c.codePointAt(0)), code: Array.from(code, (c) => c.charCodeAt(0)), flags });
  }

  function pushPointer(what, cell, button) {
    push({ kind: what, column: cell.column, row: cell.row, button });
  }

  // Fills the program's `count` fields at `pointer` for the oldest event;
  // kind.none when there is none.
  function takeEvent(pointer, count) {
    const event = queue.shift();
    if (!event) return kind.none;
    const fields = Module.HEAP32.subarray(pointer >> 2, (pointer >> 2) + count);
    fields.fill(0);
    fields[0] = event.kind;
    if (event.kind === kind.key) {
      const key = event.key.slice(0, count - keyField.text);
      const code = event.code.slice(0, count - keyField.text - key.length);
      fields[keyField.flags] = event.flags;
      fields[keyField.keyLength] = key.length;
      fields[keyField.codeLength] = code.length;
      fields.set(key, keyField.text);
      fields.set(code, keyField.text + key.length);
    } else {
      fields[pointerField.column] = event.column;
      fields[pointerField.row] = event.row;
      fields[pointerField.button] = event.button;
    }
    return event.kind;
  }

  // ---- Sleeping: until input arrives or the time is up. Short sleeps go
  // through a message to the page itself, which the browser does not stretch
  // to 4 ms as it does nested timers. A timer counts whole milliseconds and
  // drops the fraction: it is rounded up, or it would end just short of the
  // deadline and the program would come back for the rest through messages,
  // a handful of wake-ups at every change of a blinking screen.
  const shortWaits = new MessageChannel();
  let shortWake = null;
  shortWaits.port1.onmessage = () => {
    const done = shortWake;
    shortWake = null;
    if (done) done();
  };

  function sleep(millis) {
    if (queue.length > 0 || varmixOverlay.ended) return Promise.resolve();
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
        timer = setTimeout(done, Math.ceil(millis));
      }
    });
  }

  // ---- The mouse. Touches are page-touch.js's.
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  canvas.addEventListener('pointerdown', (event) => {
    varmixSound.start();
    if (watching) return;
    event.preventDefault();
    if (event.pointerType === 'touch') return;
    if (event.button !== 0 && event.button !== 2) return;
    const cell = cellOf(event);
    canvas.setPointerCapture(event.pointerId);
    pushPointer(kind.move, cell, buttons.left);
    pushPointer(kind.press, cell, event.button === 2 ? buttons.right : buttons.left);
  });
  canvas.addEventListener('pointermove', (event) => {
    if (event.pointerType === 'touch') return;
    pushPointer(kind.move, cellOf(event), buttons.left);
  });
  canvas.addEventListener('pointerup', (event) => {
    if (event.pointerType === 'touch') return;
    if (event.button !== 0 && event.button !== 2) return;
    pushPointer(kind.release, cellOf(event), event.button === 2 ? buttons.right : buttons.left);
  });

  // ---- Keys. The page keeps every key the programs can use from the
  // browser; Ctrl and Meta combinations stay the browser's (Ctrl+R, Ctrl+W).
  // Alt+Enter switches full screen, as in the window.
  window.addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLButtonElement && (event.key === 'Enter' || event.key === ' ')) return;
    varmixSound.start();
    if (watching) return;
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
    if (event.shiftKey) flags |= keyFlag.shift;
    if (event.ctrlKey) flags |= keyFlag.ctrl;
    if (event.altKey) flags |= keyFlag.alt;
    if (altGraph) flags |= keyFlag.altGraph;
    if (event.repeat) flags |= keyFlag.repeat;
    pushKey(event.key, event.code, flags);
  });

  // The system keyboard of a touch screen types into this field; what it
  // types goes to the program character by character.
  const keyboardInput = document.getElementById('keyboard-input');
  if (keyboardInput) {
    keyboardInput.addEventListener('input', () => {
      for (const character of keyboardInput.value) pushKey(character, '', keyFlag.shiftUnknown);
      keyboardInput.value = '';
    });
  }

  // On-screen keys for touch screens: the "press a key" screens.
  for (const button of document.querySelectorAll('[data-key]')) {
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      varmixSound.start();
      pushKey(button.dataset.key, '', 0);
    });
  }

  return {
    takeEvent, sleep, pushPointer,
    describeProgram(description) {
      usesMouse = description.usesMouse;
      document.dispatchEvent(new Event('varmix-described'));
    },
    get usesMouse() { return usesMouse; },
    // Events the program has not taken yet.
    get pending() { return queue.length; },
    // Brings up a touch screen's system keyboard.
    showKeyboard() { if (keyboardInput) keyboardInput.focus(); },
    // Ends the program's sleep now.
    wake() { if (wake) wake(); },
    // Watching a recording: the page's keys and mouse stay the page's.
    watch() { watching = true; },
  };
})();
