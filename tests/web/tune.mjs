// SPDX-License-Identifier: MIT
// The closing screen's tune as the player sounds it: each note's square-wave frequency and its
// sounding and silent parts in music ticks, from the two music strings (the commands they
// use: T, L, O and plain notes).
const octave6 = { c: 4186, 'c#': 4435, d: 4699, 'd#': 4978, e: 5274, f: 5588, 'f#': 5920,
                  g: 6272, 'g#': 6645, a: 7040, 'a#': 7459, b: 7902 };
export const tunePhrases = [
  'T200l8o3gfego4ceo3go4cegl4eeel8egl4el8egl4el8eggfdo3bl4g',
  'T200o3l8ggfgbo4do3gbo4dfl4bbbl8afl4bl8afl4bl8afageco3l4g',
];
export const timerHz = 1193180;
export const countsPerMusicTick = 2048;

export function tuneNotes() {
  const notes = [];
  let tempo = 120;
  let length = 4;
  let octave = 4;
  for (const phrase of tunePhrases) {
    const text = phrase.toLowerCase();
    for (let i = 0; i < text.length;) {
      const command = text[i++];
      let digits = '';
      while (i < text.length && /[0-9]/.test(text[i])) digits += text[i++];
      if (command === 't') tempo = Number(digits);
      else if (command === 'l') length = Number(digits);
      else if (command === 'o') octave = Number(digits);
      else {
        const top = octave6[command];
        const shift = 6 - octave;
        const hz = shift === 0 ? top : (top >> shift) + ((top >> (shift - 1)) & 1);
        const d = Math.floor(96000 / (tempo * (Number(digits) || length)));
        const ticks = u => u + Math.floor(u / 2);
        notes.push({
          hz: timerHz / Math.floor(timerHz / hz),
          sounding: ticks(Math.max(1, Math.floor(7 * d / 8))),
          silent: ticks(Math.floor(d / 8)),
        });
      }
    }
  }
  return notes;
}

// The stretches of sound in a stream of samples: [first, last] of each run of samples at
// least `threshold` in magnitude, runs apart by at most `bridge` quieter samples merged.
export function soundRuns(samples, threshold, bridge) {
  const runs = [];
  for (let i = 0; i < samples.length; ++i) {
    if (Math.abs(samples[i]) < threshold) continue;
    const last = runs[runs.length - 1];
    if (last && i - last.last <= bridge) last.last = i;
    else runs.push({ first: i, last: i });
  }
  return runs;
}

// The frequency of a periodic stretch, from its rising zero crossings.
export function measuredFrequency(samples, rate) {
  const crossings = [];
  for (let i = 1; i < samples.length; ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      crossings.push(i - 1 + samples[i - 1] / (samples[i - 1] - samples[i]));
    }
  }
  if (crossings.length < 2) return 0;
  return ((crossings.length - 1) * rate) / (crossings[crossings.length - 1] - crossings[0]);
}
