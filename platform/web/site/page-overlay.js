// The end of the program's run. A page cannot exit: it says so over the
// last screen and offers to start again. The other scripts ask `ended` to
// know whether the program still runs.
'use strict';

const varmixOverlay = (() => {
  const overlay = document.getElementById('ended');
  let ended = null;  // null while the program runs, then 'ended', 'failed' or 'aborted'

  function show(status, problem) {
    ended = status === 0 ? 'ended' : 'failed';
    const name = document.body.dataset.called;
    let text = status === 0 ? `${name} has ended.` : `${name} has stopped after a failure.`;
    if (problem) text += ` ${problem}`;
    overlay.querySelector('.message').textContent = text;
    overlay.hidden = false;
    document.body.dataset.ended = ended;
    overlay.querySelector('button').focus();
    document.dispatchEvent(new Event('varmix-ended'));
  }
  overlay.querySelector('button').addEventListener('click', () => location.reload());

  return {
    show,
    // The program could not go on: the overlay says so, and nothing it left
    // behind (its audio) is used again.
    abort(problem) {
      show(1, problem);
      ended = 'aborted';
    },
    get ended() { return ended; },
  };
})();
