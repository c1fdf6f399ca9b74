// The loudspeaker: the program's synthesiser (web_sound.cpp) fed into Web
// Audio, and the sound switch. The page renders buffers of samples with the
// synthesiser; an audio worklet (page-sound-worklet.js) plays them on the
// audio thread, or, in a browser without one, a script processor on this
// one. The browser lets a page sound only after a key or a click: the audio
// output starts with the first one and says nothing until then. It is
// suspended again once it has been idle a while, so a waiting page costs
// nothing.
'use strict';

const varmixSound = (() => {
  const audio = { context: null, node: null, path: 'none', started: false, idleBuffers: 0, peak: 0 };
  const bufferFrames = 1024;
  const idleBuffersBeforeSuspend = 96;  // about two seconds
  let soundOn = localStorage.getItem('varmix-sound') !== 'off';
  let programReady = false;

  function start() {
    if (audio.context || !soundOn) return;
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    audio.context = new AudioContextClass();
    audio.context.resume().catch(() => {});
    if (audio.context.audioWorklet && window.AudioWorkletNode) {
      audio.path = 'starting';
      audio.context.audioWorklet.addModule('page-sound-worklet.js').then(() => {
        audio.node = new AudioWorkletNode(audio.context, 'varmix-output', { numberOfInputs: 0, outputChannelCount: [1] });
        audio.node.port.onmessage = (event) => {
          audio.peak = Math.max(audio.peak, event.data);
          feed();
        };
        audio.node.connect(audio.context.destination);
        audio.path = 'worklet';
        connect();
      }).catch(startScriptProcessor);
    } else {
      startScriptProcessor();
    }
  }

  function startScriptProcessor() {
    audio.node = audio.context.createScriptProcessor(bufferFrames, 0, 1);
    audio.node.onaudioprocess = (event) => {
      const out = event.outputBuffer.getChannelData(0);
      render(out);
      for (let i = 0; i < out.length; ++i) audio.peak = Math.max(audio.peak, Math.abs(out[i]));
    };
    audio.node.connect(audio.context.destination);
    audio.path = 'script-processor';
    connect();
  }

  // The program's synthesiser starts once both the program and the audio
  // output are there; the worklet gets its first two buffers.
  function connect() {
    if (audio.started || !audio.node || !programReady) return;
    Module._varmixAudioStart(audio.context.sampleRate, bufferFrames);
    audio.started = true;
    if (audio.path === 'worklet') {
      feed();
      feed();
    }
  }

  // One more buffer for the worklet.
  function feed() {
    const out = new Float32Array(bufferFrames);
    render(out);
    audio.node.port.postMessage(out, [out.buffer]);
  }

  function render(out) {
    if (!audio.started || varmixOverlay.ended === 'aborted') {
      out.fill(0);
      return;
    }
    const pointer = Module._varmixAudioRender(out.length);
    out.set(Module.HEAPF32.subarray(pointer >> 2, (pointer >> 2) + out.length));
    if (Module._varmixAudioIdle()) {
      if (++audio.idleBuffers >= idleBuffersBeforeSuspend && audio.context.state === 'running') audio.context.suspend();
    } else {
      audio.idleBuffers = 0;
    }
  }

  function toneStarted() {
    audio.idleBuffers = 0;
    if (audio.context && soundOn && audio.context.state === 'suspended') audio.context.resume().catch(() => {});
  }

  const soundButton = document.getElementById('sound');
  function showSound() {
    soundButton.textContent = soundOn ? 'Sound: on' : 'Sound: off';
    soundButton.setAttribute('aria-pressed', String(soundOn));
  }
  soundButton.addEventListener('click', () => {
    soundOn = !soundOn;
    localStorage.setItem('varmix-sound', soundOn ? 'on' : 'off');
    if (soundOn) {
      start();
      if (audio.context) audio.context.resume().catch(() => {});
    } else if (audio.context) {
      audio.context.suspend().catch(() => {});
    }
    showSound();
    soundButton.blur();
  });
  showSound();

  return {
    start, toneStarted,
    programReady() {
      programReady = true;
      connect();
    },
    // For the tests: the output's state, which way samples reach it
    // ('worklet' or 'script-processor') and the loudest sample it played
    // since last asked.
    get state() { return audio.context ? audio.context.state : 'none'; },
    get path() { return audio.path; },
    takePeak() {
      const peak = audio.peak;
      audio.peak = 0;
      return peak;
    },
  };
})();
