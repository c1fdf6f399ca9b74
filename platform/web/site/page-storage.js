// The data files: the program's data folder is kept in IndexedDB. A browser
// that refuses the storage (a private window, no quota) is noted; the
// program's first write then ends in its failure report rather than losing
// the files silently. Another tab of the same page that saved its files has
// them read in again here, so that neither tab's top ten overwrites the
// other's with an old one.
'use strict';

const varmixStorage = (() => {
  const { storage, path } = varmixBoundary;
  let problem = storage.kept;  // what became of the first reading
  let queue = Promise.resolve();  // one synchronisation at a time
  let programReady = false;
  const otherTabs = typeof BroadcastChannel === 'function' ? new BroadcastChannel('varmix-data-files') : null;

  function problemOf(error) {
    if (!error) return storage.kept;
    const name = error.name || (error.target && error.target.error && error.target.error.name) || '';
    if (name === 'QuotaExceededError') return storage.full;
    if (name === 'SecurityError' || name === 'InvalidStateError' || name === 'NotAllowedError') return storage.refused;
    return storage.failed;
  }

  // Copies the data folder from the storage (`populate`) or to it; resolves
  // to what became of it.
  function synchronise(populate) {
    const done = queue.then(() => new Promise((resolve) => {
      try {
        Module.FS.syncfs(populate, (error) => resolve(problemOf(error)));
      } catch (error) {
        const found = problemOf(error);
        resolve(found === storage.kept ? storage.refused : found);
      }
    }));
    queue = done;
    return done;
  }

  // Before the program starts: the folder, mounted and read in.
  function mount() {
    const FS = Module.FS;
    FS.mkdir(path.data);
    FS.mount(FS.filesystems.IDBFS, {}, path.data);
    Module.addRunDependency('storage');
    synchronise(true).then((found) => {
      problem = found;
      Module.removeRunDependency('storage');
    });
  }

  // After the program replaced a file: the folder, copied to the storage.
  async function keepFiles() {
    if (problem !== storage.kept) return problem;
    const found = await synchronise(false);
    if (found === storage.kept && otherTabs) otherTabs.postMessage('saved');
    return found;
  }

  if (otherTabs) {
    otherTabs.onmessage = () => {
      if (problem === storage.kept && programReady) synchronise(true);
    };
  }

  return {
    mount, keepFiles,
    programReady() { programReady = true; },
  };
})();
