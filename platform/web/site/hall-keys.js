// The player's keys to names on a hall's board. The hall gives a key once,
// in its answer to the upload that first takes a name, and takes later
// uploads under that name only with it. The page keeps each key in the
// browser's local storage, under the hall's origin and the name, and gives
// it to nothing but the hall's upload (an Authorization header) and the
// player (copied or entered by hand): never to an address, the console or a
// message the page logs.
'use strict';

const varmixHallKeys = (() => {
  // A hall's keys are base64url; anything else typed as a key is a mistake
  // and would not make a header.
  const keyShape = /^[A-Za-z0-9_-]{16,128}$/;

  // The name near enough as the hall reads it when it compares (the same
  // letters however they were composed, in either case): "Ada" and "ADA"
  // are one name there, and one key here.
  const identity = (name) => name.normalize('NFKC').toLowerCase();
  function slot(name) {
    return `varmix-hall-key ${JSON.stringify([location.origin, identity(name)])}`;
  }

  return {
    identity,
    // What a player typed or pasted as a key, without the spaces a copy
    // brings along; nothing when it is no key.
    keyFrom(text) {
      const key = text.trim();
      return keyShape.test(key) ? key : null;
    },
    // The key kept for `name`, or nothing (none kept, or no storage).
    get(name) {
      try {
        const key = localStorage.getItem(slot(name));
        return key && keyShape.test(key) ? key : null;
      } catch {
        return null;
      }
    },
    // Keeps `key` for `name`; false when the browser keeps nothing (a
    // private window, storage turned off), so that the page says so.
    keep(name, key) {
      if (!keyShape.test(key)) return false;
      try {
        localStorage.setItem(slot(name), key);
        return localStorage.getItem(slot(name)) === key;
      } catch {
        return false;
      }
    },
  };
})();
