// SPDX-License-Identifier: MIT
// The site's icons, drawn from one of the program's own frames: a square out of the middle of
// the picture as it is shown (4:3, so 240 of its 320 columns and all 200 rows), its native
// pixels repeated to each icon's size, in the palette's exact colours.
//   node make_icons.mjs FRAME.png SITE_DIR
// FRAME.png is an indexed PNG the recorder wrote (kelmori-node --record DIR).
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync, inflateSync } from 'node:zlib';

const sizes = [32, 192, 512];
const [framePath, siteDir] = process.argv.slice(2);
if (!framePath || !siteDir) {
  console.error('usage: node make_icons.mjs FRAME.png SITE_DIR');
  process.exit(2);
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The chunks of a PNG file, by type, in order.
function chunks(bytes) {
  const found = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    found.push({ type: bytes.toString('latin1', at + 4, at + 8), data: bytes.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return found;
}

// An 8-bit indexed PNG: its size, its palette (RGB bytes) and one index a pixel.
function readIndexed(path) {
  const all = chunks(readFileSync(path));
  const header = all.find(chunk => chunk.type === 'IHDR').data;
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  if (header[8] !== 8 || header[9] !== 3 || header[12] !== 0) {
    throw new Error(`${path}: not an 8-bit indexed PNG without interlace`);
  }
  const palette = all.find(chunk => chunk.type === 'PLTE').data;
  const raw = inflateSync(Buffer.concat(all.filter(chunk => chunk.type === 'IDAT').map(chunk => chunk.data)));
  const pixels = new Uint8Array(width * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (width + 1)];
    const row = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    for (let x = 0; x < width; ++x) {
      const left = x > 0 ? pixels[y * width + x - 1] : 0;
      const up = y > 0 ? pixels[(y - 1) * width + x] : 0;
      const corner = x > 0 && y > 0 ? pixels[(y - 1) * width + x - 1] : 0;
      const paeth = () => {
        const p = left + up - corner;
        const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        return a <= b && a <= c ? left : b <= c ? up : corner;
      };
      const predictor = [0, left, up, (left + up) >> 1, filter === 4 ? paeth() : 0][filter];
      pixels[y * width + x] = (row[x] + predictor) & 0xff;
    }
  }
  return { width, height, palette, pixels };
}

function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), body.length + 4);
  return out;
}

function writeIndexed(path, size, palette, pixels) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 3, 0, 0, 0], 8);
  const raw = Buffer.alloc(size * (size + 1));
  for (let y = 0; y < size; ++y) raw.set(pixels.subarray(y * size, (y + 1) * size), y * (size + 1) + 1);
  writeFileSync(path, Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('PLTE', palette),
    chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0)),
  ]));
}

const frame = readIndexed(framePath);
// Shown at 4:3, the square in the middle spans three quarters of the picture's width.
const across = (frame.width * 3) / 4;
const left = (frame.width - across) / 2;
for (const size of sizes) {
  const icon = new Uint8Array(size * size);
  for (let y = 0; y < size; ++y) {
    const from = Math.floor(((y + 0.5) * frame.height) / size);
    for (let x = 0; x < size; ++x) {
      icon[y * size + x] = frame.pixels[from * frame.width + Math.floor(left + ((x + 0.5) * across) / size)];
    }
  }
  writeIndexed(join(siteDir, `icon-${size}.png`), size, frame.palette, icon);
}
