// SPDX-License-Identifier: MIT
// The node recorder's picture at a moment, as colour indices: what the page's canvas must show
// there. The recorder writes it as an 8-bit palette PNG whose palette is the machine's, in
// order, so its indices are the page's.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { palettePng } from './png.mjs';

// The picture on view at `seconds` of a run started at `startTime` (HH:MM:SS).
export function recorderFrame(recorder, seconds, startTime) {
  const folder = mkdtempSync(join(tmpdir(), 'kelmori-frame-'));
  try {
    const file = join(folder, 'frame.png');
    execFileSync(process.execPath, [recorder, '--record', file, '--at', seconds.toFixed(7),
                                    '--start-time', startTime, '--quiet']);
    return palettePng(readFileSync(file));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
