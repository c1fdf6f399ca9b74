// The recording of the run (web_recording.cpp), a file of the page's
// memory: the button saves it under the name the program gave, the one of
// kept recordings. While the program runs it first hands the file what it
// has recorded so far.
'use strict';

const varmixRecording = (() => {
  const downloadButton = document.getElementById('download-recording');
  let recording = null;  // { path, name }

  function named(path, name) {
    recording = { path, name };
    downloadButton.hidden = false;
  }

  // The recording's bytes as they stand, or null before the program named it.
  function bytes() {
    if (!recording) return null;
    if (!varmixOverlay.ended) Module._varmixRecordingFlush();
    return Module.FS.readFile(recording.path);
  }

  downloadButton.addEventListener('click', () => {
    downloadButton.blur();
    const saved = bytes();
    if (!saved) return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([saved], { type: 'application/octet-stream' }));
    link.download = recording.name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  });

  return { named, bytes };
})();
