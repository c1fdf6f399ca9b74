// The clock of the test browsers' sound card: takes the samples the card is
// given on its standard input and throws them away at the pace a card would
// play them, `bytesPerSecond`, so that the audio output runs in real time.
const bytesPerSecond = Number(process.argv[2]);
let playedUntil = 0;
process.stdin.on('data', (chunk) => {
  const now = Date.now();
  playedUntil = Math.max(playedUntil, now) + (chunk.length / bytesPerSecond) * 1000;
  if (playedUntil > now) {
    process.stdin.pause();
    setTimeout(() => process.stdin.resume(), playedUntil - now);
  }
});
