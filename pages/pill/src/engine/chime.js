// The optional chime when the stage climbs: more, higher beeps the higher the level.
const BEEP_GAP_S = 0.16;
const BEEP_LEN_S = 0.3;
const PEAK_GAIN = 0.16;
const FLOOR_GAIN = 0.0001; // exponential ramps cannot start from 0

export function chimePlan(lvl) {
  const beeps = Math.min(5, lvl - 1);
  const base = 500 + 90 * lvl;
  const type = lvl >= 5 ? 'sawtooth' : 'sine';
  const fade = lvl >= 5 ? 0.13 : 0.24;
  return Array.from({ length: Math.max(0, beeps) }, (_, i) => ({
    freq: base + 40 * i,
    offset: BEEP_GAP_S * i,
    type,
    fade,
  }));
}

// Schedules the beeps of `lvl` on an audio context.
export function playChime(ac, lvl) {
  const now = ac.currentTime;
  for (const beep of chimePlan(lvl)) {
    const osc = ac.createOscillator();
    const gain = ac.createGain();
    osc.type = beep.type;
    osc.frequency.value = beep.freq;
    osc.connect(gain);
    gain.connect(ac.destination);
    const s = now + beep.offset;
    gain.gain.setValueAtTime(FLOOR_GAIN, now);
    gain.gain.exponentialRampToValueAtTime(PEAK_GAIN, s + 0.02);
    gain.gain.exponentialRampToValueAtTime(FLOOR_GAIN, s + beep.fade);
    osc.start(s);
    osc.stop(s + BEEP_LEN_S);
  }
}
