// Submitting the run to a hall of fame. A page served by a hall (its API
// answers on the same origin) offers, once the game has ended and its
// recording is whole, to send the recording under a name the player types;
// the hall replays it and answers with its verdict and the game's rank.
// Served anywhere else, the page offers nothing.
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
  const form = element('form', { id: 'hall-submit' }, [
    element('p', { className: 'title', textContent: 'Submit to the hall of fame' }),
    element('label', { htmlFor: 'hall-name', textContent: 'Your name ' }), nameField, ' ', sendButton, verdict,
  ]);
  // Keys typed into the name stay there, not with the game.
  form.addEventListener('keydown', (event) => event.stopPropagation());

  // The verdict in the hall's own words, as text only.
  function show(words, board) {
    verdict.replaceChildren(words);
    if (board) verdict.append(' ', element('a', { href: '/', textContent: 'See the board' }));
    verdict.hidden = false;
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const bytes = varmixPage.recordingBytes();
    const name = nameField.value;
    if (!bytes || !name.trim()) return;
    sendButton.disabled = true;
    show('Sending the recording\u2026', false);
    try {
      const response = await fetch(`${api}?name=${encodeURIComponent(name)}`, {
        method: 'POST', body: bytes, headers: { 'Content-Type': 'application/octet-stream' },
      });
      let answer = await response.json().catch(() => ({}));
      let status = response.status;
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
    } catch (error) {
      show(`The hall could not be reached: ${error.message}`, false);
    }
    sendButton.disabled = false;
  });

  document.addEventListener('varmix-ended', async () => {
    if (varmixPage.endedAs !== 'ended' || !varmixPage.recordingBytes() || !(await hallThere)) return;
    const overlay = document.getElementById('ended');
    overlay.insertBefore(form, overlay.querySelector('button'));
    nameField.focus();
  });
})();
