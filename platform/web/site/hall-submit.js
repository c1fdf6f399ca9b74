// Submitting the run to a hall of fame. A page served by a hall (its API
// answers on the same origin) offers, once the game has ended and its
// recording is whole, to send the recording under a name the player types;
// the hall replays it and answers with its verdict and the game's rank.
// A name belongs to the player who first took it: the upload is sent with
// the name's key when the page keeps one (hall-keys.js), and the form says
// which, offers to copy the key to another browser and takes one entered by
// hand. Served anywhere else, the page offers nothing.
'use strict';

(() => {
  // A hall ranks games; the guide's page has none to send.
  if (document.body.dataset.program !== 'varmix') return;
  const api = '/api/games';

  // A hall answers its list of games with JSON; a plain folder server has
  // no such path. Nothing is sent before a game has ended, so the page asks
  // once the program has started.
  const hallThere = varmixCanvas.firstFrame.then(() => fetch(`${api}?limit=1`, { headers: { Accept: 'application/json' } }))
    .then((response) => response.ok && /^application\/json/.test(response.headers.get('Content-Type') || ''))
    .catch(() => false)
    .then((there) => {
      document.body.dataset.hall = there ? 'yes' : 'no';
      return there;
    });

  function element(tag, properties = {}, children = []) {
    const made = Object.assign(document.createElement(tag), properties);
    made.append(...children);
    return made;
  }

  const nameField = element('input', {
    type: 'text', id: 'hall-name', name: 'name', maxLength: 20, required: true, autocomplete: 'nickname',
    spellcheck: false,
  });
  const sendButton = element('button', { type: 'submit', textContent: 'Submit' });
  const verdict = element('p', { className: 'verdict', hidden: true });
  verdict.setAttribute('role', 'status');

  // The key's state for the name typed, and what the player can do with it.
  const keySaid = element('span', { className: 'said' });
  const copyButton = element('button', { type: 'button', className: 'copy-key', textContent: 'Copy key' });
  const enterButton = element('button', { type: 'button', className: 'enter-key', textContent: 'Enter a key' });
  const keyState = element('p', { className: 'key-state', hidden: true }, [keySaid, ' ', copyButton, ' ', enterButton]);
  const keyField = element('input', {
    type: 'text', id: 'hall-key', name: 'key', maxLength: 200, autocomplete: 'off', spellcheck: false,
  });
  keyField.setAttribute('autocapitalize', 'off');
  const useButton = element('button', { type: 'button', className: 'use-key', textContent: 'Use key' });
  const keyEntry = element('p', { className: 'key-entry', hidden: true }, [
    element('label', { htmlFor: 'hall-key', textContent: 'Key ' }), keyField, ' ', useButton]);
  // Where the player copies the key by hand when the browser's clipboard
  // is not to be had (a page that is not a secure context).
  const keyShown = element('input', { type: 'text', className: 'key-shown', readOnly: true, hidden: true });
  keyShown.setAttribute('aria-label', 'The key');

  const form = element('form', { id: 'hall-submit' }, [
    element('p', { className: 'title', textContent: 'Submit to the hall of fame' }),
    element('label', { htmlFor: 'hall-name', textContent: 'Your name ' }), nameField, ' ', sendButton,
    keyState, keyEntry, keyShown, verdict,
  ]);
  // Keys typed into the name stay there, not with the game.
  form.addEventListener('keydown', (event) => event.stopPropagation());

  // Keys the browser would not keep, held for as long as the page is open
  // (and newer than any it kept before).
  const heldHere = new Map();
  const keyOf = (name) => heldHere.get(varmixHallKeys.identity(name)) || varmixHallKeys.get(name);
  function keep(name, key) {
    const kept = varmixHallKeys.keep(name, key);
    if (kept) heldHere.delete(varmixHallKeys.identity(name));
    else heldHere.set(varmixHallKeys.identity(name), key);
    return kept;
  }

  // The key's state for the name in the field, with `note` after it.
  function showKey(note = '') {
    const name = nameField.value;
    keyShown.hidden = true;
    keyShown.value = '';
    if (!name.trim()) {
      keyState.hidden = true;
      return;
    }
    const key = keyOf(name);
    keySaid.textContent = (key ? `Submitting as ${name}.` : 'No key for this name in this browser.') + (note ? ` ${note}` : '');
    copyButton.hidden = !key;
    keyState.hidden = false;
  }
  nameField.addEventListener('input', () => showKey());

  copyButton.addEventListener('click', async () => {
    const key = keyOf(nameField.value);
    if (!key) return;
    try {
      await navigator.clipboard.writeText(key);
      showKey('The key is copied: enter it in the other browser\'s "Enter a key".');
    } catch {
      showKey('Copy the key from here:');
      keyShown.value = key;
      keyShown.hidden = false;
      keyShown.select();
    }
  });

  enterButton.addEventListener('click', () => {
    keyEntry.hidden = false;
    keyField.focus();
  });

  function useKey() {
    const key = varmixHallKeys.keyFrom(keyField.value);
    if (!nameField.value.trim()) {
      nameField.focus();
      return;
    }
    if (!key) {
      showKey('That is not a key: a key is letters, digits, "-" and "_".');
      return;
    }
    const kept = keep(nameField.value, key);
    keyField.value = '';
    keyEntry.hidden = true;
    showKey(kept ? 'The key is kept in this browser.' : 'This browser keeps nothing: the key is held until the page closes.');
  }
  useButton.addEventListener('click', useKey);
  keyField.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    useKey();
  });

  // The verdict in the hall's own words, as text only.
  function show(words, board) {
    verdict.replaceChildren(words);
    if (board) verdict.append(' ', element('a', { href: '/', textContent: 'See the board' }));
    verdict.hidden = false;
  }

  // A name's first upload brings its key, which the hall shows only then.
  function keepGiven(name, answer) {
    if (typeof answer.key !== 'string' || !varmixHallKeys.keyFrom(answer.key)) return;
    if (keep(name, answer.key)) {
      showKey('The hall gave this browser the name\'s key and it is kept here: copy it to submit under this name ' +
        'from another browser.');
    } else {
      showKey('This browser keeps nothing: copy the key now, the hall shows it only once.');
    }
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const bytes = varmixPage.recordingBytes();
    const name = nameField.value;
    if (!bytes || !name.trim()) return;
    sendButton.disabled = true;
    show('Sending the recording\u2026', false);
    try {
      const headers = { 'Content-Type': 'application/octet-stream' };
      const key = keyOf(name);
      if (key) headers.Authorization = `Bearer ${key}`;
      const response = await fetch(`${api}?name=${encodeURIComponent(name)}`, { method: 'POST', body: bytes, headers });
      let answer = await response.json().catch(() => ({}));
      let status = response.status;
      if (status === 201 || status === 202) keepGiven(name, answer);
      // Queued by a hall whose workers replay it a little later: asked
      // again until they have.
      for (let tries = 0; status === 202 && tries < 120; ++tries) {
        show('The hall is replaying it\u2026', false);
        await new Promise((done) => setTimeout(done, 1000));
        const polled = await fetch(answer.poll, { headers: { Accept: 'application/json' } }).catch(() => null);
        const now = polled && polled.ok ? await polled.json().catch(() => ({})) : {};
        if (now.state === 'accepted') [status, answer] = [201, now];
        if (now.state === 'refused') [status, answer] = ['duplicate' in now ? 409 : 400, now];
      }
      if (status === 201) {
        show(`Accepted: ${answer.verdict}. Rank ${answer.rank} in the hall of fame.`, true);
        nameField.disabled = true;
        return;
      }
      if (status === 202) {
        show('The hall has not replayed it yet: it goes on the board once it has.', true);
        nameField.disabled = true;
        return;
      }
      show(`Refused: ${answer.error || `the hall answered ${status}`}`, status === 409);
      // Another player's name, or a key the hall no longer takes: the
      // player may have the right one from another browser.
      if (status === 403) keyEntry.hidden = false;
    } catch (error) {
      show(`The hall could not be reached: ${error.message}`, false);
    }
    sendButton.disabled = false;
  });

  document.addEventListener('varmix-ended', async () => {
    if (varmixPage.endedAs !== 'ended' || !varmixPage.recordingBytes() || !(await hallThere)) return;
    const overlay = document.getElementById('ended');
    overlay.insertBefore(form, overlay.querySelector('button'));
    showKey();
    nameField.focus();
  });
})();
