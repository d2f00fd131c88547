// SPDX-License-Identifier: MIT
// Decodes the PNGs the tests look at: the browsers' screenshots (8-bit RGB or RGBA) and the
// node recorder's pictures (8-bit palette), none interlaced.
import { inflateSync } from 'node:zlib';

// Bytes a pixel of each colour type taken here: RGB, palette, RGBA.
const kChannels = { 2: 3, 3: 1, 6: 4 };

// The unfiltered rows of a PNG: { width, height, channels, rows } with `channels` bytes a
// pixel, row after row.
function pngRows(bytes) {
  const data = Buffer.from(bytes);
  let width = 0, height = 0, channels = 0;
  const compressed = [];
  for (let at = 8; at < data.length;) {
    const length = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      channels = kChannels[colour];
      if (depth !== 8 || !channels || interlace !== 0) {
        throw new Error(`a PNG of depth ${depth}, colour type ${colour}, interlace ${interlace}`);
      }
    } else if (type === 'IDAT') {
      compressed.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(compressed));
  const stride = width * channels;
  const rows = new Uint8Array(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const [a, b, c] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        predicted = a <= b && a <= c ? left : b <= c ? up : corner;
      }
      rows[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  return { width, height, channels, rows };
}

// An RGB or RGBA PNG as { width, height, rgba } with four bytes a pixel.
export function decodePng(bytes) {
  const { width, height, channels, rows } = pngRows(bytes);
  if (channels === 1) throw new Error('a palette PNG where colours were expected');
  const rgba = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    for (let c = 0; c < 3; ++c) rgba[i * 4 + c] = rows[i * channels + c];
    rgba[i * 4 + 3] = channels === 4 ? rows[i * channels + 3] : 255;
  }
  return { width, height, rgba };
}

// A palette PNG's indices: { width, height, pixels }.
export function palettePng(bytes) {
  const { width, height, channels, rows } = pngRows(bytes);
  if (channels !== 1) throw new Error('not an 8-bit palette PNG without interlace');
  return { width, height, pixels: Array.from(rows) };
}
