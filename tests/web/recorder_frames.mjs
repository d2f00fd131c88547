// The node recorder's picture at a moment, as colour indices: what the page's canvas must show
// there. The recorder writes it as an 8-bit palette PNG whose palette is the machine's, in
// order, so its indices are the page's.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';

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

// A non-interlaced 8-bit palette PNG's indices: { width, height, pixels }.
export function palettePng(bytes) {
  let width = 0;
  let height = 0;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) {
        throw new Error('not an 8-bit palette PNG without interlace');
      }
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const pixels = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const row = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    const up = y > 0 ? pixels.subarray((y - 1) * width, y * width) : new Uint8Array(width);
    for (let x = 0; x < width; ++x) {
      const left = x > 0 ? pixels[y * width + x - 1] : 0;
      const upLeft = x > 0 ? up[x - 1] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up[x];
      else if (filter === 3) predicted = (left + up[x]) >> 1;
      else if (filter === 4) {
        const p = left + up[x] - upLeft;
        const [a, b, c] = [Math.abs(p - left), Math.abs(p - up[x]), Math.abs(p - upLeft)];
        predicted = a <= b && a <= c ? left : b <= c ? up[x] : upLeft;
      }
      pixels[y * width + x] = (row[x] + predicted) & 0xff;
    }
  }
  return { width, height, pixels: Array.from(pixels) };
}
