// SPDX-License-Identifier: MIT
// Reads the text on one of the page's pictures (colour indices), cell by cell, against the
// program's own glyphs: the 8x8 cells of the 320x200 mode, the 8x16 of the others.
export function screenRows(frame, font8, font16) {
  const height = frame.height === 200 ? 8 : 16;
  const font = height === 8 ? font8 : font16;
  const glyphs = new Map();
  glyphs.set(font.slice(32 * height, 33 * height).join(), ' ');
  for (let code = 0; code < 256; ++code) {
    const key = font.slice(code * height, (code + 1) * height).join();
    if (!glyphs.has(key)) glyphs.set(key, String.fromCharCode(code));
  }
  const rows = [];
  for (let row = 0; row < frame.height / height; ++row) {
    let text = '';
    for (let column = 0; column < frame.width / 8; ++column) {
      const bits = [];
      let uniform = true;
      let known = true;
      const first = frame.pixels[row * height * frame.width + column * 8];
      for (let y = 0; y < height; ++y) {
        let byte = 0;
        for (let x = 0; x < 8; ++x) {
          const pixel = frame.pixels[(row * height + y) * frame.width + column * 8 + x];
          uniform &&= pixel === first;
          if (pixel === 15) byte |= 0x80 >> x;
          else if (pixel !== 0) known = false;
        }
        bits.push(byte);
      }
      if (uniform && first !== 15) text += ' ';
      else text += known ? (glyphs.get(bits.join()) ?? '?') : '?';
    }
    rows.push(text.trimEnd());
  }
  return rows;
}
