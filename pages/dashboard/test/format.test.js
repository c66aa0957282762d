import test from 'node:test';
import assert from 'node:assert/strict';
import { clock, dur, fmtShort, fmtDHM, fmtHour, fmtLong, hourShort } from '../src/format.js';
import { esc } from '../../shared/esc.js';

test('duration formats', () => {
  const cases = [
    [fmtShort, 59, '0:59'], [fmtShort, 605, '10:05'], [fmtShort, 3600, '1h 00m'], [fmtShort, 90000, '25h 00m'],
    [fmtShort, 363600, '101h 00m'], [fmtShort, 59.9, '0:59'], [fmtShort, null, '0:00'], [fmtShort, undefined, '0:00'],
    [clock, 3725, '62:05'], [clock, 0, '0:00'],
    [dur, 3599, '59:59'], [dur, 5400, '1h 30m'],
    [fmtLong, 59, '0m'], [fmtLong, 3660, '1h 1m'], [fmtLong, 86460, '1d 0h'], [fmtLong, 363600, '4d 5h'],
    [fmtLong, 5400, '1h 30m'],
    [fmtDHM, 0, '0m'], [fmtDHM, 3600, '1h'], [fmtDHM, 86460, '1d 1m'], [fmtDHM, 363600, '4d 5h'],
    [fmtDHM, null, '0m'],
  ];
  for (const [f, sec, want] of cases) assert.equal(f(sec), want, `${f.name}(${sec})`);
});

test('hour labels', () => {
  const cases = [
    [0, '12am', '12a'], [11, '11am', '11a'], [12, '12pm', '12p'], [13, '1pm', '1p'], [15, '3pm', '3p'],
    [23, '11pm', '11p'], [-1, '', ''],
  ];
  for (const [h, long, short] of cases) {
    assert.equal(fmtHour(h), long, `fmtHour(${h})`);
    assert.equal(hourShort(h), short, `hourShort(${h})`);
  }
});

